// Scrolling a long transcript in the real web view: 30,000 lines alone, then the same with
// 100,000 chat messages beside them. Each frame is timed by the page's own animation frames
// while the list is scrolled as a wheel would (steady steps) and as a dragged scroll bar
// would (far jumps), reported apart and together; the rows in the page are counted at every
// frame.
// A plain page of 3,000 static lines scrolled the same way first gives the engine's own floor
// on this machine. Goals: no frame over 50 ms, under 200 rows in the page.
//   bench/transcript_scroll.sh [BUILD_DIR]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Program, waitFor } from '../apps/desktop/tests/gui/program.mjs';
import { readyData } from '../apps/desktop/tests/gui/screens.mjs';

const LINES = 30_000;
const MESSAGES = 100_000;

const lines = Array.from({ length: LINES }, (_, i) => [i * 3, i * 3 + 2, `Line ${i} of the long stream, said at some length`]);
const chat = Array.from({ length: MESSAGES }, (_, i) => [i * 0.9, `viewer${i % 500}`, `message ${i} from the chat`]);

let ids;
const p = await Program.start({
  window: { width: 1280, height: 800 },
  prepare: (p) => {
    readyData(p);
    ids = p.seedLibrary({
      vods: [
        { title: 'Lines alone', duration: LINES * 3, lines, stretches: [[0, null, 'done']] },
        { title: 'Lines and chat', duration: LINES * 3, lines, chat, stretches: [[0, null, 'done']] },
      ],
    });
    const sql = `UPDATE vods SET chat = 'none' WHERE id = ${ids[0]}; UPDATE vods SET chat = 'done' WHERE id = ${ids[1]};`;
    const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
    execFileSync('python3', ['-c', run, join(p.data, 'library.sqlite'), sql]);
  },
});

// In the page: steady wheel-like steps, then far jumps, each timed frame by frame.
async function scrollRun(vodId, withChat) {
  if (vodId === null) {
    await p.page(() => {
      const rows = Array.from({ length: 3000 }, (_, i) => `<div style="padding:5px 12px">Line ${i} of a plain page</div>`);
      document.body.innerHTML = `<div class="transcript" style="height:100vh;overflow-y:auto">${rows.join('')}</div>`;
    });
  } else {
    await p.page((_h, id) => (window.__scene_vod = id), vodId);
    await p.scene('transcript');
    await p.waitFor(withChat ? '.row .message' : '.row .line');
  }
  return p.page(async () => {
    const s = document.querySelector('.scene .body') ?? document.querySelector('.transcript');
    const frames = { wheel: [], jumps: [] };
    let rows = 0;
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    let last = await frame();
    const step = async (kind, move) => {
      move();
      const now = await frame();
      frames[kind].push(now - last);
      last = now;
      rows = Math.max(rows, document.querySelectorAll('.transcript .row, .transcript > div').length);
    };
    for (let i = 0; i < 200; i++) await step('wheel', () => (s.scrollTop += 40));
    const span = s.scrollHeight - s.clientHeight;
    for (let j = 1; j <= 20; j++) {
      await step('jumps', () => (s.scrollTop = ((j * 7919) % 97) / 97 * span));
      for (let k = 0; k < 10; k++) await step('jumps', () => (s.scrollTop += 40));
    }
    const sum = (list) => {
      const f = [...list].sort((a, b) => a - b);
      const at = (q) => f[Math.min(f.length - 1, Math.floor(q * f.length))];
      return { frames: f.length, median: at(0.5), p95: at(0.95), max: f.at(-1), over50: f.filter((x) => x > 50).length };
    };
    return { all: sum([...frames.wheel, ...frames.jumps]), wheel: sum(frames.wheel), jumps: sum(frames.jumps), rows };
  });
}

try {
  await waitFor(() => p.page((h) => !!h), 'the harness');
  await p.driver.manage().setTimeouts({ script: 600_000 });
  for (const [name, id, withChat] of [
    ['a plain page of 3000 static lines', null, false],
    [`${LINES} lines`, ids[0], false],
    [`${LINES} lines beside ${MESSAGES} chat messages`, ids[1], true],
  ]) {
    const r = await scrollRun(id, withChat);
    if (id === null) {
      await p.driver.navigate().refresh();
      await waitFor(() => p.page((h) => !!h), 'the harness again');
    }
    const ms = (x) => `${x.toFixed(1)} ms`;
    const line = (f) => `${f.frames} frames, median ${ms(f.median)}, 95th ${ms(f.p95)}, slowest ${ms(f.max)}, ${f.over50} over 50 ms`;
    console.log(`${name}: ${line(r.all)}; at most ${r.rows} rows in the page`);
    console.log(`  wheel steps of 40 px: ${line(r.wheel)}`);
    console.log(`  far jumps, each with the 10 steps after it: ${line(r.jumps)}`);
  }
} finally {
  await p.close();
}
