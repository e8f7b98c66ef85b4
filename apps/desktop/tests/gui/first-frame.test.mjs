// The window's first frames on the X display: with the theme "dark" kept, every frame from the
// one that first shows the window is dark, however long the page takes to start.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Program, needDisplay, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const BLACK = [0, 0, 0]; // the display's root: no window there yet
const BG = [20, 20, 19];
const SURFACE = [28, 28, 27];

test('with the theme "dark" kept, the first frame that shows the window is dark, and so is every one after', OPTIONS, async () => {
  let watch;
  const p = await Program.start({
    prepare: async (p) => {
      readyData(p, { settings: { theme: 'dark' } });
      p.seedLibrary({ vods: [{ title: 'First' }, { title: 'Second' }] });
      // A strip near the bottom: the library column at x 100, the main column at x 1100.
      watch = p.watch({ x: 0, y: 700, width: 1280, height: 1 });
      await watch.started;
    },
  });
  try {
    await waitFor(() => p.page(() => !document.documentElement.classList.contains('starting')), 'the page started', 120_000);
    await p.waitFor('.home h2');
    // Until the display shows the page's own drawing: the library column's surface.
    await waitFor(() => watch.frames.some((f) => eq(f(100, 0), SURFACE)), 'the library column drawn', 60_000);
    await watch.stop();
    const points = watch.frames.map((f) => [f(100, 0), f(1100, 0)]);
    const first = points.findIndex(([a, b]) => !eq(a, BLACK) || !eq(b, BLACK));
    assert.ok(first >= 0, `a frame that shows the window among ${points.length}`);
    points.slice(first).forEach(([library, main], i) => {
      assert.ok(eq(main, BG), `frame ${first + i}: the main column is ${main}`);
      assert.ok(eq(library, BG) || eq(library, SURFACE), `frame ${first + i}: the library column is ${library}`);
    });
  } finally {
    await p.close();
  }
});

function eq(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}
