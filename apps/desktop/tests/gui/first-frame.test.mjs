// The window's first frames on the X display: with the theme "dark" kept, every frame from the
// one that first shows the window is dark, however long the page takes to start; and no grab
// of the window itself, taken as often as the X server answers from its mapping on, is of the
// other shade than the kept theme's.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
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

// The window's own grabs, in either kept theme: none from its mapping until the page is drawn
// is of the other shade (nor the black of a window not yet filled, for the light theme).
const GRABBED = [
  { theme: 'dark', wrong: 'light', surface: SURFACE },
  { theme: 'light', wrong: 'dark', surface: [255, 255, 255] },
];
for (const { theme, wrong, surface } of GRABBED) {
  test(`with the theme "${theme}" kept, no grab of the window from its mapping until the page is drawn is ${wrong}`, OPTIONS, async () => {
    let grabber;
    let out = '';
    const p = await Program.start({
      prepare: async (p) => {
        readyData(p, { settings: { theme } });
        p.seedLibrary({ vods: [{ title: 'First' }, { title: 'Second' }] });
        const script = join(dirname(fileURLToPath(import.meta.url)), 'first_frames.py');
        // Debian's Python, which has python3-xlib, whatever python3 comes first on the PATH.
        grabber = spawn('/usr/bin/python3', [script, 'Larkspool', '100', '700', surface.join(','), wrong], { env: p.env, stdio: ['ignore', 'pipe', 'inherit'] });
        grabber.stdout.on('data', (d) => (out += d));
        await waitFor(() => out.startsWith('ready\n'), 'the grabber listening', 60_000);
      },
    });
    try {
      await waitFor(() => grabber.exitCode !== null, 'the first frames grabbed', 180_000);
      const r = JSON.parse(out.split('\n')[1]);
      assert.equal(r.error, undefined);
      assert.ok(r.drawn, `the library column drawn within the grabs: ${JSON.stringify(r.shares)}`);
      assert.ok(r.grabs >= 10, `${r.grabs} grabs`);
      const at = r.shares.indexOf(r.worst);
      assert.ok(r.worst <= 0.5, `grab ${at} of ${r.grabs} is ${wrong} (${r.worst} of its points): ${JSON.stringify(r.worstPoints.slice(0, 40))}`);
    } finally {
      if (grabber.exitCode === null) grabber.kill();
      await p.close();
    }
  });
}

function eq(a, b) {
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}
