// The VOD page's built-in player in the real program: the program draws a local VOD's picture
// in the stage (as x11grab sees the display), the player keys play, seek and step it, the time
// display keeps the requested time after a paused seek and never passes the length, a dialog
// over the picture shows the still in its place, a window that covered the paused picture leaves
// it whole when it goes (no compositor here), and a VOD whose file is gone says so. It also
// measures `set_screen` calls a second while playing in a still window.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Program, settles, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const LENGTH = 40;
const FPS = 30;
const SIZE = { width: 1280, height: 900 };
const NO_FILE = 'This VOD has no file here to play.';
const PAUSED_HOLD = 250; // ms the time holds a paused seek's requested time after its answer

let p;
let ids;
let origin; // the window's top-left corner on the display
let rect; // where the picture is placed, in page pixels

before(async () => {
  p = await Program.start({
    screen: SIZE,
    window: SIZE,
    prepare: (p) => {
      // The time button shows frame numbers, so the tests read the time to the frame.
      readyData(p, { choices: { 'larkspool.timeByFrame': '1' } });
      const video = makeMedia(join(p.home, 'media', 'picture.mp4'), { seconds: LENGTH, size: '320x180', rate: FPS });
      const gone = makeMedia(join(p.home, 'media', 'gone.mp4'), { seconds: 2 });
      rmSync(gone);
      ids = p.seedLibrary({ vods: [{ title: 'Test picture', duration: LENGTH }, { title: 'Gone file', duration: 2 }] });
      p.exec(
        `UPDATE vods SET platform = 'local', platform_id = 'picture', url = '${video}', source_path = '${video}' WHERE id = ${ids[0]};
         UPDATE vods SET platform = 'local', platform_id = 'gone', url = '${gone}', source_path = '${gone}' WHERE id = ${ids[1]};`,
      );
    },
  });
  await p.waitFor('[role="option"] .title', FIRST_SCREEN);
  origin = await p.page(() => [screenX, screenY]);
});

after(async () => {
  await p?.close();
});

async function openVod(title) {
  await (await titleArea(p, title)).click();
  await p.waitFor('[data-player-frame]');
  // The keys go to the page, not to the library's list.
  await p.page(() => document.activeElement?.blur());
}

// Every player-time report from now on, as the page hears them.
const hearTimes = () =>
  p.page(() => {
    const listening = !!window.__times;
    window.__times = [];
    return listening || window.__LARKSPOOL_SHELL__.listen('player-time', (e) => window.__times.push(e.payload)).then(() => true);
  });
const heardTimes = () => p.page(() => window.__times);

// The frame number the time button shows now, and the length's.
const shownFrames = () =>
  p.page(() => {
    const row = document.querySelector('[data-time] .row');
    return row ? [Number(row.querySelector('.now').textContent), Number(row.textContent.split('/')[1])] : null;
  });
const shownFrame = async () => (await shownFrames())?.[0] ?? null;

// The time button's frame numbers, the length's and the moment (ms since the epoch) at every
// animation frame from now until recordedFrames().
const recordFrames = () =>
  p.page(() => {
    window.__frames = [];
    const loop = () => {
      const row = document.querySelector('[data-time] .row');
      if (row) window.__frames.push([Number(row.querySelector('.now').textContent), Number(row.textContent.split('/')[1]), Date.now()]);
      window.__recording = requestAnimationFrame(loop);
    };
    loop();
    return true;
  });
const recordedFrames = () => p.page(() => (cancelAnimationFrame(window.__recording), window.__frames));

// A frame number that no longer changes.
async function restingFrame() {
  let last = await shownFrame();
  const [frame] = await waitFor(async () => {
    const now = await shownFrame();
    const still = now === last && now !== null;
    last = now;
    return still && [now];
  }, 'the time to rest');
  return frame;
}

// The rectangle the picture was placed at last, or null.
const placedAt = () => p.sent('set_screen').at(-1)?.args.rect ?? null;

// Points inside a box as fractions of it, off its edges.
const GRID = [0.1, 0.3, 0.5, 0.7, 0.9].flatMap((fy) => [0.06, 0.19, 0.31, 0.44, 0.56, 0.69, 0.81, 0.94].map((fx) => [fx, fy]));

// The colours of the picture the program shows now (its still) at those points.
const stillAt = (points) =>
  p.page(async (_h, points) => {
    const buf = await window.__LARKSPOOL_SHELL__.invoke('player_still');
    const v = new DataView(buf);
    const w = v.getUint32(0, true);
    const h = v.getUint32(4, true);
    const b = new Uint8Array(buf, 8);
    return points.map(([fx, fy]) => {
      const i = (Math.floor(fy * h) * w + Math.floor(fx * w)) * 3;
      return [b[i], b[i + 1], b[i + 2]];
    });
  }, points);

const near = (a, b, by) => a.every((v, k) => Math.abs(v - b[k]) <= by);

// Whether the display shows the program's picture in `rect` (page pixels), at `points` of it
// and darkened by `dim`: most points agree with the still, which is no flat colour.
async function pictureShown(rect, { points = GRID, dim = 1 } = {}) {
  const [still, g] = await Promise.all([stillAt(points), p.grab()]);
  const seen = points.map(([fx, fy]) => g.rgb(Math.round(origin[0] + rect.x + fx * rect.width), Math.round(origin[1] + rect.y + fy * rect.height)));
  const agree = seen.filter((c, i) => near(c, still[i].map((v) => v * dim), 48)).length;
  const colours = new Set(still.map((c) => c.map((v) => v >> 5).join())).size;
  return agree >= points.length * 0.8 && colours >= 4;
}

test('a local VOD opens paused with its picture in the stage', OPTIONS, async () => {
  p.clearSent();
  await openVod('Test picture');
  const [open] = await waitFor(() => p.sent('player_open').length > 0 && p.sent('player_open'), 'player_open');
  assert.deepEqual(open.args, { id: ids[0], at: 0, play: false });
  await p.waitFor('[data-builtin] [data-screen="over"]');
  await waitFor(() => p.page(() => !document.querySelector('[data-builtin] .poster')), 'the thumbnail giving way to the picture');
  rect = await waitFor(placedAt, 'the picture placed');
  const box = await p.page(() => {
    const r = document.querySelector('[data-builtin]').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  assert.deepEqual(rect, box);
  await waitFor(() => pictureShown(rect), 'the picture in the stage');
  assert.equal(await shownFrame(), 0);
  await p.grabPng('player-builtin');
});

test('Space plays, every player-time seq is above the last, and a still window sends no placements', OPTIONS, async () => {
  await hearTimes();
  p.clearSent();
  await p.keys(' ');
  const running = await waitFor(async () => (await heardTimes()).find((r) => r.running), 'the player running');
  const from = Date.now();
  // The bench: placements sent while 4 s play in a window that does not move.
  await waitFor(async () => (await heardTimes()).some((r) => r.time >= running.time + 4), '4 s played', 60_000);
  const seconds = (Date.now() - from) / 1000;
  const placed = p.sent('set_screen').filter((c) => c.at >= from);
  console.log(`bench: ${(placed.length / seconds).toFixed(2)} set_screen calls a second while playing (${placed.length} in ${seconds.toFixed(1)} s)`);
  assert.equal(placed.length, 0, JSON.stringify(placed));
  const reports = await heardTimes();
  assert.ok(reports.length >= 10, `${reports.length} reports`);
  for (let i = 1; i < reports.length; i += 1) assert.ok(reports[i].seq > reports[i - 1].seq, `seq ${reports[i].seq} after ${reports[i - 1].seq}`);
  assert.ok(reports.at(-1).playing, JSON.stringify(reports.slice(-3)));
  // The picture follows the reported time by a frame or two on a busy machine.
  await waitFor(async () => (await shownFrame()) >= 4 * FPS, 'the picture 4 s on');
});

test('"." pauses and steps a frame; ArrowRight seeks 5 s and l 10 s, the time holding the requested time', OPTIONS, async () => {
  // Paused on a frame once the picture of the report's time is shown.
  const pictureOfTime = async () => {
    const last = (await heardTimes()).at(-1);
    const frame = (t) => Math.floor(t * FPS + 0.001);
    return last && !last.playing && last.shown !== null && frame(last.shown) === frame(last.time) && frame(last.time);
  };
  await p.keys('.');
  const paused = await waitFor(pictureOfTime, 'paused on a frame');
  await settles(shownFrame, paused);
  await p.keys('.');
  await settles(pictureOfTime, paused + 1);
  await settles(shownFrame, paused + 1);

  for (const [key, seconds] of [[Key.ARROW_RIGHT, 5], ['l', 10]]) {
    const before = await restingFrame();
    const target = before + seconds * FPS;
    await recordFrames();
    await p.keys(key);
    // The time shows the requested frame at once and keeps it until the picture changes,
    // which it does once the program has decoded that frame.
    await waitFor(async () => Math.abs((await heardTimes()).at(-1)?.shown * FPS - target) < 1, `the picture at frame ${target}`);
    await settles(shownFrame, target);
    const rows = await recordedFrames();
    const seekAt = p.sent('player_seek').at(-1).at;
    const seen = rows.map(([f]) => f).join(' ');
    const first = rows.findIndex(([f]) => f !== before);
    assert.equal(rows[first]?.[0], target, `the time goes to the requested frame at once: ${seen}`);
    // Only once the hold is over (250 ms after the seek's answer) may it show the picture's
    // own time, while the picture has not changed yet.
    for (const [f, , at] of rows.slice(first)) {
      if (f === target) continue;
      assert.equal(f, before, seen);
      assert.ok(at - seekAt >= PAUSED_HOLD, `back at ${f} ${at - seekAt} ms after the seek: ${seen}`);
    }
    await waitFor(() => pictureShown(rect), 'the new picture in the stage');
  }
});

test('a dialog over the picture shows the still in its place, never an empty stage', OPTIONS, async () => {
  const [w, h] = await p.page(() => [innerWidth, innerHeight]);
  // The Settings window's panel is centred; the strip of the stage above it stays in view.
  const panelTop = Math.round((h - Math.min(560, h - 32)) / 2);
  const strip = { x: Math.round(rect.x), y: Math.round(rect.y) + 4, width: Math.round(rect.width), height: Math.min(16, panelTop - Math.round(rect.y) - 8) };
  assert.ok(strip.height >= 8, `a strip of the stage above the panel: ${JSON.stringify(strip)} in ${w}x${h}`);
  const xs = Array.from({ length: Math.floor(strip.width / 6) }, (_, i) => i * 6 + 3);
  const inStrip = GRID.filter(([, fy]) => fy === 0.1).map(([fx]) => [fx, (strip.y + strip.height / 2 - rect.y) / rect.height]);
  // A frame whose strip is one colour shows no picture.
  const flat = (frame) => {
    const row = xs.map((x) => frame(x, Math.floor(strip.height / 2)));
    return [0, 1, 2].every((k) => Math.max(...row.map((c) => c[k])) - Math.min(...row.map((c) => c[k])) <= 24);
  };

  for (let round = 0; round < 3; round += 1) {
    await waitFor(() => pictureShown(rect), 'the picture in the stage');
    const watch = p.watch({ x: origin[0] + strip.x, y: origin[1] + strip.y, width: strip.width, height: strip.height });
    await watch.started;
    p.clearSent();
    const clicked = Date.now();
    await p.$('button[aria-label="Settings"]').click();
    const panel = await p.waitFor('[role="dialog"][aria-label="Settings"]');
    assert.ok((await panel.getRect()).y >= strip.y + strip.height, 'the strip is outside the panel');
    await waitFor(() => p.sent('set_screen').length > 0, 'the picture hidden');
    // The still under the dialog's backdrop (black at 40 %).
    await waitFor(() => pictureShown(rect, { points: inStrip, dim: 0.6 }), 'the still under the backdrop');
    if (round === 0) await p.grabPng('player-builtin-dialog');
    const closed = Date.now();
    await p.keys(Key.ESCAPE);
    await waitFor(() => p.sent('set_screen').length > 1, 'the picture shown again');
    await p.page(() => document.activeElement?.blur()); // the keys go to the page again
    await waitFor(() => pictureShown(rect), 'the picture back in the stage');
    const frames = watch.frames.length;
    await waitFor(() => watch.frames.length > frames + 3, 'frames after the picture came back');
    await watch.stop();

    const sent = p.sent().filter((c) => c.command === 'player_still' || c.command === 'set_screen').map((c) => [c.command, c.args.rect]);
    // The page's still, then the picture hidden, and shown again on closing (the test's own
    // stills come in between).
    assert.deepEqual(sent.slice(0, 2), [['player_still', undefined], ['set_screen', null]]);
    assert.deepEqual(sent.filter(([c]) => c === 'set_screen').map(([, r]) => r), [null, rect]);
    const empty = watch.frames.map((f, i) => (flat(f) ? i : -1)).filter((i) => i >= 0);
    const screens = p.sent('set_screen').map(({ at }) => at - clicked);
    const when = empty.map((i) => `${watch.times[i] - clicked} ms after the click, ${watch.times[i] - closed} ms after Escape, rgb ${watch.frames[i](xs[0], Math.floor(strip.height / 2))}`);
    when.push(`the click (at ${clicked}), Escape and set_screen at 0, ${closed - clicked}, ${screens.join(', ')} ms`);
    assert.deepEqual(empty, [], `round ${round}: ${empty.length} of ${watch.frames.length} frames show an empty stage: ${when.join('; ')}`);
  }
});

// A plain red X window at x y w h on the display, until its standard input closes.
const COVER = `
import ctypes, sys
x, y, w, h = map(int, sys.argv[1:5])
X = ctypes.cdll.LoadLibrary('libX11.so.6')
X.XOpenDisplay.restype = ctypes.c_void_p
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
X.XCreateSimpleWindow.restype = ctypes.c_ulong
for f in (X.XMapWindow, X.XDestroyWindow):
    f.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = X.XOpenDisplay(None)
win = X.XCreateSimpleWindow(d, X.XDefaultRootWindow(d), x, y, w, h, 0, 0, 0xff0000)
X.XMapWindow(d, win)
X.XSync(d, 0)
print('mapped', flush=True)
sys.stdin.read()
X.XDestroyWindow(d, win)
X.XSync(d, 0)
`;

test('a window over the paused picture leaves it whole when it goes', OPTIONS, async () => {
  await waitFor(() => pictureShown(rect), 'the picture in the stage');
  assert.equal((await heardTimes()).at(-1)?.playing, false);
  const at = { x: Math.round(origin[0] + rect.x + rect.width / 4), y: Math.round(origin[1] + rect.y + rect.height / 4) };
  const size = { width: Math.round(rect.width / 2), height: Math.round(rect.height / 2) };
  const cover = spawn('python3', ['-c', COVER, at.x, at.y, size.width, size.height].map(String), { env: p.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((r) => cover.once('exit', r));
  try {
    await new Promise((resolve, reject) => {
      cover.stdout.on('data', (d) => String(d).includes('mapped') && resolve());
      cover.once('exit', (code) => reject(new Error(`the covering window ended with ${code}`)));
    });
    const red = async () => near((await p.grab()).rgb(at.x + size.width / 2, at.y + size.height / 2), [255, 0, 0], 16);
    await waitFor(red, 'the window over the picture');
  } finally {
    cover.stdin.end();
    await ended;
  }
  await waitFor(() => pictureShown(rect), 'the picture whole again');
  await p.grabPng('player-builtin-uncovered');
});

test('the time never passes the length', OPTIONS, async () => {
  // Played through the end from 10 s or less before it.
  while ((await restingFrame()) < (LENGTH - 10) * FPS) await p.keys('l');
  await hearTimes();
  await recordFrames();
  await p.keys(' ');
  await waitFor(async () => {
    const last = (await heardTimes()).at(-1);
    return last && !last.playing && last.time >= LENGTH - 1;
  }, 'the end', 60_000);
  // The time button takes the last report at its next animation frame, which a loaded
  // machine may not have drawn yet: it is waited for, not taken as the time at rest.
  const [end, total] = await waitFor(async () => {
    const [end, total] = await shownFrames();
    if (end >= total - 1) return [end, total];
    throw new Error(`ends at ${end} of ${total}; last reports ${JSON.stringify((await heardTimes()).slice(-3))}`);
  }, 'the time button on the last frame');
  const frames = await recordedFrames();
  assert.ok(frames.length > 0);
  for (const [now, total] of frames) assert.ok(now <= total, `frame ${now} of ${total}`);
  assert.ok(end <= total);
  assert.ok(Math.abs(total - LENGTH * FPS) <= 2, `${total} frames`);
});

test('a local VOD whose file was removed says it has no file to play', OPTIONS, async () => {
  await openVod('Gone file');
  await settles(() => p.text('[data-player-error]'), NO_FILE);
});
