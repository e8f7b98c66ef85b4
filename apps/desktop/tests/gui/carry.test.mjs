// Carrying a clip bar's pill with the real pointer (xdotool on each test's own display) onto
// the library: onto "Make new edit", which makes an edit of that one piece, and onto an edit's
// row, which puts it at the edit's end. (The timeline's Alt-drag of a stretch carries the same
// way; the pill is the stretch's source here.)
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { needDisplay, settles, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { carried, clipProgram, makeClip, moveTo, openVod, pills, press } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };

async function withPill(theme) {
  const { p, ids } = await clipProgram({ theme, width: 1280 });
  await openVod(p, 'Talk');
  const clip = await makeClip(p, 5, 10);
  await waitFor(async () => (await pills(p)).length === 1, 'the pill');
  return { p, ids, clip };
}

test('a pill dropped on "Make new edit" makes an edit of that one piece', OPTIONS, async () => {
  const { p, ids, clip } = await withPill('light');
  try {
    await press(p, `.clip-bar [data-clip="${clip.id}"] .time`);
    await p.waitFor('[data-new-edit]');
    assert.deepEqual(await carried(p), { width: 160, label: '0:05  0:05–0:10', making: false });
    assert.equal(await p.page((h) => JSON.stringify(h.clips.carrying)), JSON.stringify({ start: 5, end: 10 }));
    await moveTo(p, '[data-new-edit]');
    await waitFor(() => p.page(() => document.querySelector('[data-new-edit]').classList.contains('current')), 'the target lit');
    await shot(p, 'carry-new-edit-light');
    await p.mouse('mouseup', 1);
    const [edit] = await waitFor(async () => {
      const list = await p.call('list_edits');
      return list.length === 1 && list[0].pieces === 1 && list;
    }, 'the new edit');
    const { pieces } = await p.call('get_edit', { id: edit.id });
    assert.deepEqual(pieces.map((x) => [x.vod_id, x.start, x.end]), [[ids[0], 5, 10]]);
    // The carry is over: no ghost, no target, the bar's clip stays shown.
    await waitFor(async () => (await carried(p)) === null && !(await p.page(() => !!document.querySelector('[data-new-edit]'))), 'the carry ended');
    assert.deepEqual((await p.call('list_clips', { vodId: ids[0] })).map((c) => [c.id, c.shown]), [[clip.id, true]]);
  } finally {
    await p.close();
  }
});

test("a pill dropped on an edit's row goes to its end", OPTIONS, async () => {
  const { p, ids, clip } = await withPill('dark');
  try {
    const edit = await p.call('create_edit');
    await p.call('add_range_to_edit', { editId: edit.id, vodId: ids[0], start: 12, end: 15, title: null, index: null });
    await p.waitFor(`[role="option"] [data-edit="${edit.id}"]`);
    await press(p, `.clip-bar [data-clip="${clip.id}"] .time`);
    const drop = `[data-edit-drop="${edit.id}"]`;
    await p.waitFor(drop);
    assert.equal(await p.page((_h, s) => document.querySelector(s).title, drop), `Drop to add it to the end of “${edit.title}”`);
    await moveTo(p, drop);
    await waitFor(() => p.page((_h, s) => document.querySelector(s).classList.contains('current'), drop), 'the row lit');
    await shot(p, 'carry-edit-row-dark');
    await p.mouse('mouseup', 1);
    await waitFor(async () => (await p.call('get_edit', { id: edit.id })).pieces.length === 2, 'the second piece');
    const { pieces } = await p.call('get_edit', { id: edit.id });
    assert.deepEqual(pieces.map((x) => [x.start, x.end]), [[12, 15], [5, 10]]);
    await settles(async () => (await p.call('list_edits')).length, 1);
  } finally {
    await p.close();
  }
});
