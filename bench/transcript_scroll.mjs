// Scrolling a long transcript in the real web view: 30,000 lines alone, then the same with
// 100,000 chat messages beside them, by wheel steps, far jumps and scrubbing the scroll bar
// (scroll_frames.mjs), each way beside the floor page scrolled the same way in the same run;
// the rows in the page are counted at every frame. Goals: each way's median frame and count
// of frames over 50 ms within 1.2 times the floor's, under 200 rows in the page.
//   bench/transcript_scroll.sh [BUILD_DIR]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Program, waitFor } from '../apps/desktop/tests/gui/program.mjs';
import { readyData } from '../apps/desktop/tests/gui/screens.mjs';
import { floorFrames, report, scrollFrames } from './scroll_frames.mjs';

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

try {
  await waitFor(() => p.page((h) => !!h), 'the harness');
  await p.driver.manage().setTimeouts({ script: 600_000 });
  const floor = await floorFrames(p, waitFor);
  report('a plain page of 3000 static lines (the floor)', floor, floor);
  let met = true;
  for (const [name, id, withChat] of [
    [`${LINES} lines`, ids[0], false],
    [`${LINES} lines beside ${MESSAGES} chat messages`, ids[1], true],
  ]) {
    await p.page((_h, id) => (window.__scene_vod = id), id);
    await p.scene('transcript');
    await p.waitFor(withChat ? '.row .message' : '.row .line');
    const r = await p.page(scrollFrames, '.scene .body', '.transcript .row');
    met = report(name, r, floor) && met && r.rows < 200;
  }
  console.log(met ? 'every goal met' : 'a goal NOT met');
} finally {
  await p.close();
}
