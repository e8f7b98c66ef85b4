// The timeline of a 10-hour VOD with 2,000 marks and a whole waveform, in the real web view:
// each frame timed by the page's own animation frames while the wheel zooms in and out over
// the bar (one wheel step a frame), while the playhead jumps far every frame in a 10-minute
// window (the window follows it), while the pointer scrubs along the whole bar (the playhead
// under it), and while the playhead runs on with the window following it. Each step's own
// work is timed too: the page's script until the view has updated, then the layout it asks
// for. The floor, measured in the same run: the engine redrawing one moving line a frame
// (what any change costs this web view's drawing on this machine); and the same runs over a
// 10-minute VOD with 20 marks. Goal: for wheel steps, far jumps and scrubbing, the median
// frame and the count of frames over 50 ms within 1.2 times the floor's.
//   bench/timeline_frames.sh [BUILD_DIR]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Program, waitFor } from '../apps/desktop/tests/gui/program.mjs';
import { readyData } from '../apps/desktop/tests/gui/screens.mjs';

const HOURS = 10;
const MARKS = 2000;

// 2,000 marks of every kind: cuts, the user's chapters and highlights, imported chapters and
// highlights with categories (drawn as glyphs, grouped when close).
function marksOver(duration, count) {
  const at = (i, n) => ((i + 0.5) / n) * duration;
  const share = (f) => Math.round(count * f);
  const marks = [];
  for (let i = 0; i < share(0.7); i++) marks.push(['cut', at(i, share(0.7)), null]);
  for (let i = 0; i < share(0.05); i++) marks.push(['chapter', at(i, share(0.05)) + 7, `Chapter ${i}`]);
  for (let i = 0; i < share(0.05); i++) marks.push(['highlight', at(i, share(0.05)) + 13, `Moment ${i}`]);
  const chapters = Array.from({ length: share(0.05) }, (_, i) => [at(i, share(0.05)) + 3, `Imported ${i}`, i % 3 ? null : '🎮']);
  const kinds = ['funny', 'hype', 'clutch', 'fail', 'lore'];
  const highlights = Array.from({ length: share(0.15) }, (_, i) => {
    const s = at(i, share(0.15)) + 17;
    return [s, s + 12, `Highlight ${i}`, kinds[i % kinds.length], 'Why it matters', []];
  });
  return { marks, chapters, highlights };
}

// A waveform of speech-like bursts: one level a tenth of a second.
function peaksOver(duration) {
  const n = Math.ceil(duration * 10);
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i++) out[i] = Math.round(127 + 120 * Math.sin(i / 7) * Math.sin(i / 53));
  return out;
}

let ids;
const p = await Program.start({
  window: { width: 1280, height: 800 },
  prepare: (p) => {
    readyData(p);
    const long = HOURS * 3600;
    ids = p.seedLibrary({
      vods: [
        { title: 'Ten hours', duration: long, stretches: [[0, null, 'done']], ...marksOver(long, MARKS) },
        { title: 'Ten minutes', duration: 600, stretches: [[0, null, 'done']], ...marksOver(600, 20) },
      ],
    });
    const folder = join(p.data, 'peaks');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `${ids[0]}.peaks`), peaksOver(long));
    writeFileSync(join(folder, `${ids[1]}.peaks`), peaksOver(600));
  },
});

// In the page: 400 frames, each after one change (`kind`: a line moved, a wheel step, a far
// jump of the playhead, a scrub step, the playhead on), timed by the animation frames.
async function run(vodId, kind, total = 0) {
  if (vodId !== null) {
    await p.page((_h, id) => (window.__scene_vod = id), vodId);
    await p.scene('timeline');
    await waitFor(
      () => p.page((h, id) => h.marks.isOf({ kind: 'vod', id }) && h.marks.read && (Number(document.querySelector('.timeline canvas.marks')?.dataset.drawn) > 0 || !!document.querySelector('.timeline .cut')), vodId),
      'the timeline',
    );
  }
  return p.page(async (_h, kind, total) => {
    if (kind === 'line') document.body.innerHTML = '<span id="line" style="position:absolute;top:0;width:2px;height:48px;background:red"></span>';
    const line = document.getElementById('line');
    const bar = document.querySelector('.timeline .scrubber');
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const frames = [];
    const box = bar?.getBoundingClientRect();
    const wheel = (deltaY, fraction) =>
      bar.dispatchEvent(new WheelEvent('wheel', { deltaY, clientX: box.left + fraction * box.width, clientY: box.top + 20, bubbles: true, cancelable: true }));
    const span = () => Number(bar.dataset.span);
    const duration = total;
    // The window each run starts from: the whole VOD (the zoom memory brings back the last).
    while (bar && span() < duration) {
      wheel(600, 0.5);
      await frame();
    }
    if (kind === 'follow' || kind === 'jumps') {
      // A 5-minute window; the playhead runs 5 s a frame, so the window jumps every 50 frames.
      while (span() > 300) {
        wheel(-100, 0);
        await frame();
      }
    }
    let t = 0;
    let last = await frame();
    const work = [];
    for (let i = 0; i < 400; i++) {
      const a = performance.now();
      if (kind === 'line') line.style.left = `${(i * 5) % 1200}px`;
      if (kind === 'zoom') wheel(i % 80 < 40 ? -60 : 60, ((i * 37) % 100) / 100);
      if (kind === 'follow') window.__scene_timeline.at((t = Math.min(duration, t + 5)));
      if (kind === 'jumps') window.__scene_timeline.at((((i + 1) * 7919) % 997) / 997 * duration);
      if (kind === 'scrub') {
        // Along the whole bar and back, the playhead under the pointer as a scrub moves it.
        const f = Math.abs(((i * 0.01) % 2) - 1);
        bar.dispatchEvent(new PointerEvent('pointermove', { clientX: box.left + f * box.width, clientY: box.top + 30, bubbles: true, pointerType: 'mouse' }));
        window.__scene_timeline.at(f * duration);
      }
      await Promise.resolve(); // the view's update runs in this microtask
      const b = performance.now();
      (bar ?? line).getBoundingClientRect();
      work.push([b - a, performance.now() - b]);
      const now = await frame();
      frames.push(now - last);
      last = now;
    }
    const sorted = (list) => [...list].sort((a, b) => a - b);
    const q = (list, f) => list[Math.min(list.length - 1, Math.floor(f * list.length))];
    const f = sorted(frames);
    const script = sorted(work.map((w) => w[0]));
    const layout = sorted(work.map((w) => w[1]));
    // As text: the driver reads a plain string back most reliably.
    return JSON.stringify({
      frames: f.length, median: q(f, 0.5), p95: q(f, 0.95), max: f.at(-1), over50: f.filter((x) => x > 50).length,
      script: q(script, 0.5), scriptMax: script.at(-1), layout: q(layout, 0.5), layoutMax: layout.at(-1),
    });
  }, kind, total).then((text) => JSON.parse(text));
}

try {
  await waitFor(() => p.page((h) => !!h), 'the harness');
  await p.driver.manage().setTimeouts({ script: 600_000 });
  const floor = await run(null, 'line');
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  const ms = (x) => `${x.toFixed(1)} ms`;
  // Within 1.2 times the floor: its median frame, and its count of frames over 50 ms.
  const goal = (r) => r.median <= 1.2 * floor.median && r.over50 <= 1.2 * floor.over50;
  const line = (name, r, judged) =>
    console.log(
      `${name}: ${r.frames} frames, median ${ms(r.median)} (${(r.median / floor.median).toFixed(2)}× the floor), ` +
        `95th ${ms(r.p95)} (${(r.p95 / floor.p95).toFixed(2)}×), slowest ${ms(r.max)}, ${r.over50} over 50 ms (the floor ${floor.over50}); ` +
        `its own script ${ms(r.script)} (slowest ${ms(r.scriptMax)}), layout ${ms(r.layout)} (slowest ${ms(r.layoutMax)})` +
        (judged ? ` — goal ${goal(r) ? 'met' : 'NOT met'}` : ''),
    );
  line('the engine moving one line', floor, false);
  for (const [name, id, total] of [[`${HOURS} h, ${MARKS} marks`, ids[0], HOURS * 3600], ['10 min, 20 marks', ids[1], 600]]) {
    line(`wheel steps, ${name}`, await run(id, 'zoom', total), true);
    line(`far jumps, ${name}`, await run(id, 'jumps', total), true);
    line(`scrubbing, ${name}`, await run(id, 'scrub', total), true);
    line(`following, ${name}`, await run(id, 'follow', total), false);
  }
} finally {
  await p.close();
}
