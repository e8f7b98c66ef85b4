// Drops from other programs onto the window, dragged as a user would (xdotool on the
// program's own display, in 20 px steps) from a GTK drag source beside the window: files the
// web view takes and the shell reports, and a direct save the program receives itself.
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { FIRST_SCREEN, needDisplay, Program, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { watchRows } from './library-support.mjs';

needDisplay();

const run = promisify(execFile);
const OPTIONS = { timeout: 280_000 };
const LIST = '[role="listbox"][aria-label="Library"]';
const SOURCE = process.env.LARKSPOOL_DRAG_SOURCE;
const OVERLAY = 'Drop video files or VOD links to add them';

// The drag source at (x, y) of the display, unscaled whatever the program is; resolves once
// its window shows.
function startSource(p, args, { x, y }) {
  const env = { ...p.env, GDK_SCALE: '1' };
  const child = spawn(SOURCE, ['--at', `${x},${y}`, '--size', '200,200', ...args], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  let rest = '';
  child.stdout.on('data', (d) => {
    rest += d;
    const parts = rest.split('\n');
    rest = parts.pop();
    lines.push(...parts);
  });
  return waitFor(() => lines.includes('ready') && { child, lines }, 'the drag source', 60_000);
}

// The pointer pressed at `from` and moved to `to` in 20 px steps 20 ms apart, still held.
async function dragTo(p, from, to) {
  const args = ['mousemove', String(from.x), String(from.y), 'mousedown', '1'];
  let { x, y } = from;
  while (x !== to.x || y !== to.y) {
    x += Math.max(-20, Math.min(20, to.x - x));
    y += Math.max(-20, Math.min(20, to.y - y));
    args.push('sleep', '0.02', 'mousemove', String(x), String(y));
  }
  await run('/usr/bin/xdotool', args, { env: p.env });
}
const release = (p) => run('/usr/bin/xdotool', ['sleep', '0.1', 'mouseup', '1'], { env: p.env });
// Waits until the page heard the pointer over `at` (physical pixels): the source passes
// positions on when it can, so a release right after the last move may drop short of it. On
// a busy machine the source may begin its drag only after the last move: a pixel's move away
// and back gives it a motion to pass on.
async function overAt(p, at) {
  const heard = () =>
    p.page((_h, at) => window.__drops.some((d) => (d.type === 'over' || d.type === 'enter') && d.position.x === at.x && d.position.y === at.y), at);
  for (let i = 0; i < 30; i++) {
    if (await waitFor(heard, `the pointer over ${at.x},${at.y}`, 2_000).catch(() => false)) return;
    await run('/usr/bin/xdotool', ['mousemove_relative', '1', '0', 'sleep', '0.02', 'mousemove_relative', '--', '-1', '0'], { env: p.env });
  }
  await waitFor(heard, `the pointer over ${at.x},${at.y}`, 2_000);
}

// Every drag-drop event the page hears, kept in the page.
const recordDrops = (p) =>
  p.page(() => {
    window.__drops = [];
    return window.__LARKSPOOL_SHELL__.listen('larkspool://drag-drop', (e) => window.__drops.push(e.payload)).then(() => true);
  });

test('three files dragged onto the window: the overlay while over, rows in turn, the first VOD opens, one error line', OPTIONS, async () => {
  let media;
  const p = await Program.start({
    screen: { width: 1500, height: 800 },
    window: { width: 1100, height: 800 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      media = p.seedData({ media: { 'one.m4a': { seconds: 2 }, 'two.m4a': { seconds: 2 } } }).media;
      media['notes.txt'] = join(p.home, 'media', 'notes.txt');
      writeFileSync(media['notes.txt'], 'a shopping list, not a recording\n');
    },
  });
  let source;
  try {
    await p.waitFor('input[aria-label="VOD link"]', FIRST_SCREEN);
    await recordDrops(p);
    await watchRows(p);
    source = await startSource(p, ['--files', media['one.m4a'], media['two.m4a'], media['notes.txt']], { x: 1250, y: 100 });
    p.clearSent();

    await dragTo(p, { x: 1350, y: 200 }, { x: 500, y: 400 });
    await settles(() => p.text('.drop-overlay'), OVERLAY, 60_000);
    assert.equal(await p.page(() => document.body.classList.contains('dropping')), true);
    await shot(p, 'drops-overlay-light');
    await release(p);

    await waitFor(() => p.sent('add_files').length === 3, 'three files added, one at a time', 120_000);
    assert.deepEqual(
      p.sent('add_files').map(({ args }) => args.paths),
      [[media['one.m4a']], [media['two.m4a']], [media['notes.txt']]],
    );
    await settles(() => p.text('.drop-overlay'), null);
    await settles(() => p.page((_h, list) => document.querySelectorAll(`${list} .row.pending`).length, LIST), 0, 60_000);
    const states = await p.page(() => window.__pending);
    assert.deepEqual(states.find((s) => s.length === 3 && s.some(([, line]) => line === 'Adding…')), [
      ['Adding notes.txt', 'Waiting…'],
      ['Adding two.m4a', 'Waiting…'],
      ['Adding one.m4a', 'Adding…'],
    ]);
    const error = await waitFor(() => p.text('.paste .error-line'), 'the error line', 60_000);
    assert.match(error, /^\S*notes\.txt isn't a video or audio file Larkspool can use\.$/);
    await settles(() => p.page(() => window.__opened), ['one']);
    // The web view took the drop without leaving the page.
    assert.match(await p.url(), /^http:\/\/localhost:/);
    const drops = await p.page(() => window.__drops);
    assert.deepEqual(drops.map((d) => d.type).filter((t, i, a) => t !== 'over' || a[i - 1] !== 'over'), ['enter', 'over', 'drop']);
    assert.deepEqual(drops.at(-1).paths, [media['one.m4a'], media['two.m4a'], media['notes.txt']]);
    await shot(p, 'drops-added-light');
  } finally {
    source?.child.kill();
    await p.close();
  }
});

test('at GDK_SCALE=2 the page gets physical pixels, and a direct save arrives as a received VOD that opens', OPTIONS, async () => {
  let media;
  const p = await Program.start({
    env: { GDK_SCALE: '2' },
    screen: { width: 1800, height: 1000 },
    window: { width: 640, height: 480 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'dark' } });
      media = p.seedData({ media: { 'take.m4a': { seconds: 2 } } }).media;
    },
  });
  let source;
  try {
    await p.waitFor('input[aria-label="VOD link"]', FIRST_SCREEN);
    await recordDrops(p);
    await watchRows(p);
    // A file list, as the shell reports it.
    const files = await startSource(p, ['--files', media['take.m4a']], { x: 1500, y: 100 });
    await dragTo(p, { x: 1600, y: 200 }, { x: 400, y: 300 });
    await overAt(p, { x: 400, y: 300 });
    await release(p);
    await waitFor(() => p.sent('add_files').length === 1, 'the file added', 60_000);
    files.child.kill();
    const listed = await p.page(() => window.__drops.splice(0));
    assert.deepEqual(listed.find((d) => d.type === 'drop'), { type: 'drop', paths: [media['take.m4a']], position: { x: 400, y: 300 } });

    source = await startSource(p, ['--direct-save', 'dir/Saved take.m4a', '--content-file', media['take.m4a']], { x: 1500, y: 100 });

    // Over the page at physical (600, 500): 300 by 250 of the web view's own pixels.
    await dragTo(p, { x: 1600, y: 200 }, { x: 600, y: 500 });
    await settles(() => p.text('.drop-overlay'), OVERLAY, 60_000);
    await overAt(p, { x: 600, y: 500 });
    await shot(p, 'drops-overlay-dark-narrow');
    await release(p);

    // The VOD is listed as soon as it is added, and marked received once its file is moved in.
    await waitFor(async () => (await p.call('list_vods')).find((v) => v.title === 'Saved take')?.received, 'the received VOD', 120_000);
    await settles(async () => (await p.page(() => window.__opened)).at(-1), 'Saved take', 60_000);
    const drops = await p.page(() => window.__drops);
    assert.deepEqual(drops[0], { type: 'enter', paths: ['Saved take.m4a'], position: drops[0].position });
    assert.deepEqual(drops.find((d) => d.type === 'drop'), { type: 'drop', paths: [], position: { x: 600, y: 500 } });
    assert.equal(drops.filter((d) => d.type === 'leave').length, 0);
    assert.deepEqual(await p.call('list_jobs'), []);
    await settles(() => p.text('.drop-overlay'), null);
    await shot(p, 'drops-received-dark-narrow');
  } finally {
    source?.child.kill();
    await p.close();
  }
});

// The program's sentence and the system's cause read as one plain text, with no ".:" and no
// "(os error 2)".
test("a dropped file that isn't there says so in plain words", OPTIONS, async () => {
  let gone;
  const p = await Program.start({
    screen: { width: 1500, height: 800 },
    window: { width: 1100, height: 800 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'dark' } });
      gone = join(p.home, 'media', 'gone.mp4');
    },
  });
  let source;
  try {
    await p.waitFor('input[aria-label="VOD link"]', 120_000);
    await recordDrops(p);
    source = await startSource(p, ['--files', gone], { x: 1250, y: 100 });
    p.clearSent();
    await dragTo(p, { x: 1350, y: 200 }, { x: 500, y: 400 });
    await overAt(p, { x: 500, y: 400 });
    await release(p);
    await waitFor(() => p.sent('add_files').length === 1, 'the file added', 60_000);
    const error = await waitFor(() => p.text('.paste .error-line'), 'the error line', 60_000);
    assert.match(error, /^\S*gone\.mp4 can't be opened\. No such file or directory\.$/);
    await shot(p, 'drops-gone-dark');
  } finally {
    source?.child.kill();
    await p.close();
  }
});
