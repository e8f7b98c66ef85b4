// Carrying picked clips and stretches to the window's edge with the real pointer (xdotool on
// each test's own display), where the carry turns into a drag of their files once they are
// made, when the program's drags wait for files: let go while they are still being made, there
// is no drag and the hidden clips made for it are deleted; a clip that can't be made (its VOD's
// file is gone) says why.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { needDisplay, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { carried, clipProgram, makeClip, moveTo, openVod, pills, press } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };

// The picked stretch and pill, carried out at the window's right edge.
async function carryOut(p, clipId, stretch, { making = true } = {}) {
  await p.page(
    (h, clipId, s) =>
      h.selections.timeline.set([
        { kind: 'segment', start: s[0], end: s[1] },
        { kind: 'clip', id: clipId },
      ]),
    clipId,
    stretch,
  );
  await waitFor(async () => (await pills(p)).every((x) => x.picked), 'the pill picked');
  await press(p, `.clip-bar [data-clip="${clipId}"] .time`);
  await waitFor(async () => (await carried(p))?.label === '1 stretch and 1 clip', 'the ghost');
  const width = await p.page(() => window.innerWidth);
  await moveTo(p, await p.screenPoint('[data-page-root]', width - 1, 300));
  if (making) await waitFor(async () => (await carried(p))?.making, 'the ghost making the files');
}

test('let go while the files are made: no drag, and the hidden clips made for it are deleted', OPTIONS, async () => {
  // Drags that wait for their files, and a long stretch at 640x360, so its cut outlasts the carry.
  const { p, ids } = await clipProgram({ theme: 'light', width: 1280, seconds: 90, size: '640x360', env: { LARKSPOOL_DRAG_WAITS: '1' } });
  try {
    await openVod(p, 'Talk');
    const clip = await makeClip(p, 0, 5);
    await waitFor(async () => (await pills(p))[0]?.status === 'ready', 'the pill made', 120_000);
    p.clearSent();
    await carryOut(p, clip.id, [10, 90]);
    const [made] = p.sent('add_piece_clip');
    assert.deepEqual([made.args.start, made.args.end, made.args.shown], [10, 90, false]);
    await shot(p, 'carry-out-making-light');
    assert.equal(p.sent('drag_clip').length, 0, 'still making when let go');
    await p.mouse('mouseup', 1);
    await waitFor(() => p.sent('delete_clip').length === 1, 'the hidden clip deleted');
    assert.equal(p.sent('drag_clip').length, 0);
    const listed = await p.call('list_clips', { vodId: ids[0] });
    assert.deepEqual(listed.map((c) => [c.id, c.start, c.end, c.shown]), [[clip.id, 0, 5, true]]);
    assert.equal(await carried(p), null);
  } finally {
    await p.close();
  }
});

test("a clip whose VOD's file is gone says it couldn't be made, and nothing is dragged", OPTIONS, async () => {
  // Drags that wait for their files: the failure is known before any drag.
  const { p } = await clipProgram({ theme: 'dark', width: 1280, env: { LARKSPOOL_DRAG_WAITS: '1' } });
  try {
    await openVod(p, 'Gone file');
    const clip = await makeClip(p, 0, 3);
    await waitFor(async () => (await pills(p))[0]?.status === 'error', 'the pill failing', 120_000);
    // The clips the program reports, the hidden one with its failure among them.
    await p.page((h) => {
      window.__clips = [];
      return h.listen('clip', (c) => window.__clips.push(c)).then(() => true);
    });
    // A clip of a VOD without its file fails at once: the carry may be over before a look.
    await carryOut(p, clip.id, [3, 6], { making: false });
    const message = await waitFor(
      () => p.page(() => document.querySelector('.toast.error .message')?.textContent ?? null),
      'the error toast',
      120_000,
    );
    const failed = await p.page(() => window.__clips.find((c) => c.start === 3 && c.status === 'error'));
    assert.equal(failed.shown, false);
    assert.equal(message, `Couldn't make the clip: ${failed.error}`);
    await shot(p, 'carry-out-failed-dark');
    await p.mouse('mouseup', 1);
    await waitFor(() => p.sent('delete_clip').some((c) => c.args.id === failed.id), 'the hidden clip deleted');
    assert.equal(p.sent('drag_clip').length, 0);
  } finally {
    await p.close();
  }
});
