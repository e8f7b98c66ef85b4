// Dragging clips out of the real program onto real receiving programs (tests/support/drop-peer)
// on the program's own display: the page starts the drag with drag_clip while the button is
// held down by xdotool, the pointer is carried over the receiver and let go there.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { dirname, isAbsolute, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { Program, needDisplay, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';
import { carried, clipProgram, makeClip, moveTo, openVod, pills, press } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const PEER = join(dirname(fileURLToPath(import.meta.url)), '../../../../tests/support/drop-peer');

// The receiving program at (900, 100) or `at`, its JSON lines collected as they come.
async function startPeer(p, options, at = { x: 900, y: 100 }) {
  const child = spawn(PEER, ['--at', `${at.x},${at.y}`, ...options], { env: p.env, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  let rest = '';
  child.stdout.on('data', (d) => {
    rest += d;
    for (let nl; (nl = rest.indexOf('\n')) >= 0; rest = rest.slice(nl + 1)) lines.push(JSON.parse(rest.slice(0, nl)));
  });
  const peer = {
    lines,
    line: (key, timeout) => waitFor(() => lines.find((l) => key in l), `the receiver's "${key}"`, timeout),
    stop: () => child.kill('SIGTERM'),
  };
  await peer.line('ready');
  return peer;
}

const xdotool = (p, ...args) => execFileSync('/usr/bin/xdotool', args, { env: p.env });

// Until the receiver tells the drag is over it. On a busy machine the drag may begin only
// after the last move: a pixel's move away and back gives it a motion to pass on.
async function overPeer(p, peer) {
  for (let i = 0; i < 30; i++) {
    if (await peer.line('over', 2_000).catch(() => false)) return;
    xdotool(p, 'mousemove_relative', '1', '0', 'sleep', '0.02', 'mousemove_relative', '--', '-1', '0');
  }
  await peer.line('over', 2_000);
}

async function startProgram(seconds, size = '640x360') {
  let vod;
  const p = await Program.start({
    window: { width: 800, height: 600 },
    screen: { width: 1280, height: 800 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      const { media } = p.seedData({ media: { 'stream.mp4': { seconds, size } } });
      [vod] = p.seedLibrary({ vods: [{ title: 'Stream', duration: seconds, channel: 'ann' }] });
      p.exec(`UPDATE vods SET source_path = '${media['stream.mp4']}' WHERE id = ${vod}`);
    },
  });
  await p.waitFor('[role="listbox"][aria-label="Library"] [role="option"]', 120_000);
  // Every drag event the page hears, in order.
  await p.page(async (h) => {
    window.__drags = [];
    // The page's own mouse-ups: the release that ends a drag goes to the drag, so the only
    // one the page sees after a drag is the one the program hands it.
    window.__ups = 0;
    document.addEventListener('mouseup', () => window.__ups++, true);
    await h.listen('drag-making', (payload) => window.__drags.push(['making', payload]));
    await h.listen('drag-ended', (payload) => window.__drags.push(['ended', payload]));
  });
  return { p, vod };
}

const render = (p, clip) => p.query(`SELECT status, file_path, handed_out FROM renders WHERE clip_id = ${clip}`)[0];
const drags = (p) => p.page(() => window.__drags);

// Pressed on the page; drag_clip asked while the button is down; carried over the receiver
// once it shows the drag, and let go there. Answers drag_clip's answer.
async function dragOnto(p, peer, ids, number) {
  xdotool(p, 'mousemove', '--sync', '400', '300', 'mousedown', '1');
  const answer = await p.page((h, ids, number) => h.client.dragClips(ids, null, number), ids, number);
  xdotool(p, 'mousemove', '--sync', '700', '250');
  xdotool(p, 'mousemove', '--sync', '980', '180');
  await overPeer(p, peer);
  xdotool(p, 'mousemove', '--sync', '990', '190');
  // The receiver's answer to the position has to reach the program before the release.
  await new Promise((r) => setTimeout(r, 500));
  xdotool(p, 'mouseup', '1');
  return answer;
}

test('a made clip dropped on a GTK 3 program gets its hand-out, the render itself, and is recorded', OPTIONS, async () => {
  const { p, vod } = await startProgram(8);
  let peer;
  try {
    peer = await startPeer(p, ['--gtk', '3']);
    const clip = await p.page((h, vod) => h.client.addClip(vod, 2, 5).then((c) => c.id), vod);
    await waitFor(() => render(p, clip)?.[0] === 'ready', 'the clip is made', 120_000);
    const [, file] = render(p, clip);
    const made = isAbsolute(file) ? file : join(p.data, file);

    assert.equal(await dragOnto(p, peer, [clip], 7), true);
    const { uris } = await peer.line('uris');
    assert.equal(uris.length, 1);
    const handed = decodeURIComponent(new URL(uris[0]).pathname);
    assert.equal(dirname(handed), join(p.data, 'clips', String(clip)));
    assert.equal(statSync(handed).ino, statSync(made).ino, 'a second name of the render, not a copy');
    await waitFor(async () => (await drags(p)).length > 0, 'drag-ended');
    assert.deepEqual(await drags(p), [['ended', { drag: 7, delivered: true, failed: null, finished_only: false, receiver: null, resolve: null }]]);
    assert.equal(render(p, clip)[2], 1);
    await waitFor(() => p.page(() => window.__ups > 0), "the page's button released");
    await p.grabPng('drag-out-delivered');
  } finally {
    peer?.stop();
    await p.close();
  }
});

test('a clip not made yet is held for the receiver, told once as making, and delivered after its render', OPTIONS, async () => {
  // A long edit render runs first, so the clip still waits when it is dropped.
  const { p, vod } = await startProgram(40, '1280x720');
  let peer;
  try {
    peer = await startPeer(p, ['--gtk', '4']);
    const clip = await p.page(async (h, vod) => {
      const made = await h.client.createEdit();
      const edit = made.edit?.id ?? made.id;
      await h.client.addRangeToEdit(edit, vod, 0, 40, null, 0);
      await h.client.renderEdit(edit);
      return (await h.client.addClip(vod, 1, 3)).id;
    }, vod);
    assert.notEqual(render(p, clip)[0], 'ready');

    assert.equal(await dragOnto(p, peer, [clip], 8), true);
    await waitFor(async () => (await drags(p)).some(([k]) => k === 'making'), 'drag-making');
    const { uris } = await peer.line('uris', 240_000);
    await waitFor(async () => (await drags(p)).some(([k]) => k === 'ended'), 'drag-ended');
    assert.equal(render(p, clip)[0], 'ready');
    const handed = decodeURIComponent(new URL(uris[0]).pathname);
    assert.equal(dirname(handed), join(p.data, 'clips', String(clip)));
    assert.deepEqual(await drags(p), [
      ['making', { drag: 8, making: 1 }],
      ['ended', { drag: 8, delivered: true, failed: null, finished_only: false, receiver: null, resolve: null }],
    ]);
    assert.equal(render(p, clip)[2], 1);
  } finally {
    peer?.stop();
    await p.close();
  }
});

test('the button let go before the drag could begin answers false and holds nothing', OPTIONS, async () => {
  const { p, vod } = await startProgram(8);
  try {
    const clip = await p.page((h, vod) => h.client.addClip(vod, 2, 5).then((c) => c.id), vod);
    xdotool(p, 'mousemove', '--sync', '400', '300');
    assert.equal(await p.page((h, clip) => h.client.dragClips([clip], null, 9), clip), false);
    assert.equal(await p.page(() => window.__LARKSPOOL_SHELL__.invoke('drag_before_made')), true);
    // No drag is left holding the clip: another one starts at once.
    xdotool(p, 'mousedown', '1');
    const again = await p.page((h, clip) => h.client.dragClips([clip], null, 10), clip);
    xdotool(p, 'key', 'Escape');
    xdotool(p, 'mouseup', '1');
    assert.equal(again, true);
    await waitFor(async () => (await drags(p)).length > 0, 'drag-ended');
    assert.deepEqual(await drags(p), [['ended', { drag: 10, delivered: false, failed: null, finished_only: false, receiver: null, resolve: null }]]);
  } finally {
    await p.close();
  }
});

test("a clip carried off the page's edge lands on a program beside the window, and the release after it does nothing", OPTIONS, async () => {
  const { p } = await clipProgram({ theme: 'light', width: 800, height: 600 });
  // Everything after the start is inside the try: a failure closes the program rather than
  // leaving it running, which would hold the test runner open until its time-out.
  let peer;
  try {
    await openVod(p, 'Talk');
    const clip = await makeClip(p, 0, 5);
    await waitFor(async () => (await pills(p))[0]?.status === 'ready', 'the pill made', 120_000);
    // Measured once the page is laid out; the receiver goes just right of the window.
    const edge = await p.screenPoint('[data-page-root]', 799, 300);
    const at = { x: edge.x + 6, y: edge.y - 200 };
    peer = await startPeer(p, ['--gtk', '3'], at);
    // Every click the page gets, and those that reach its document past the page's own handling.
    await p.page(() => {
      window.__clicks = { made: 0, reached: 0 };
      window.addEventListener('click', () => window.__clicks.made++, true);
      document.addEventListener('click', () => window.__clicks.reached++);
      window.__drags = [];
    });
    await p.page((h) => h.listen('drag-ended', (payload) => window.__drags.push(payload)).then(() => true));
    p.clearSent();
    await press(p, `.clip-bar [data-clip="${clip.id}"] .time`);
    await waitFor(() => carried(p), 'the carry begun');
    await moveTo(p, edge);
    await waitFor(() => p.sent('drag_clip').length === 1, 'the drag begun');
    // The ghost's picture goes as the body; the ids and the drag's number as headers.
    assert.ok(p.sent('drag_clip')[0].args.bytes > 0, 'a drag picture');
    await p.mouse('mousemove', at.x + 80, at.y + 80);
    await overPeer(p, peer);
    await p.mouse('mousemove', at.x + 90, at.y + 90);
    // The receiver's answer to the position has to reach the program before the release.
    await new Promise((r) => setTimeout(r, 500));
    await p.mouse('mouseup', 1);
    const { uris } = await peer.line('uris');
    assert.equal(dirname(decodeURIComponent(new URL(uris[0]).pathname)), join(p.data, 'clips', String(clip.id)));
    await waitFor(async () => (await p.page(() => window.__drags)).length > 0, 'drag-ended');
    assert.equal((await p.page(() => window.__drags))[0].delivered, true);
    await waitFor(async () => (await p.page(() => window.__clicks.made)) > 0, 'the click the release makes');
    assert.equal(await p.page(() => window.__clicks.reached), 0);
    // The next click is the user's own.
    await p.mouse('mousemove', edge.x - 400, edge.y);
    await p.mouse('click', 1);
    await waitFor(async () => (await p.page(() => window.__clicks.reached)) === 1, 'a later click heard');
  } finally {
    peer?.stop();
    await p.close();
  }
});
