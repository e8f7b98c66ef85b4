// Scrolling the library column of 10,000 VODs in the real program's window: wheel steps, far
// jumps and scrubbing the scroll bar (scroll_frames.mjs), each way beside the floor page
// scrolled the same way in the same run. Goals: each way's median frame and count of frames
// over 50 ms within 1.2 times the floor's.
//   bench/library_scroll.sh [BUILD_DIR]
import { Program, waitFor } from '../apps/desktop/tests/gui/program.mjs';
import { readyData } from '../apps/desktop/tests/gui/screens.mjs';
import { floorFrames, report, scrollFrames } from './scroll_frames.mjs';

const N = 10_000;
const LIST = '[role="listbox"][aria-label="Library"]';

const p = await Program.start({
  window: { width: 1280, height: 800 },
  prepare: (p) => {
    readyData(p, { settings: { theme: 'light' } });
    p.seedLibrary({ vods: Array.from({ length: N }, (_, i) => ({ title: `VOD ${i + 1}`, duration: 600 + i, channel: 'ann' })) });
  },
});

try {
  // The start's one pass over the VODs without a picture sends a `vod` event for each; the
  // frames are taken once it is over.
  await waitFor(() => p.query('SELECT count(*) FROM vods WHERE thumb IS NULL')[0][0] === 0, 'the pictures pass', 300_000);
  await waitFor(() => p.page((h) => !!h), 'the harness');
  await p.driver.manage().setTimeouts({ script: 600_000 });
  const floor = await floorFrames(p, waitFor);
  report('a plain page of 3000 static lines (the floor)', floor, floor);
  await p.waitFor(`${LIST} [role="option"]`, 120_000);
  const r = await p.page(scrollFrames, LIST, `${LIST} [role="option"]`);
  console.log(report(`the library column of ${N} VODs`, r, floor) ? 'every goal met' : 'a goal NOT met');
} finally {
  await p.close();
}
