// Carrying picked library rows with the real pointer (xdotool on the test's own display): two
// picked VODs moved 4 px show "Make new edit" at the top of the list; dropped there they make
// one edit of both; over an edit's row the row says where they would go, and dropped there
// they go to its end.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key, Program, needDisplay, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { rowTitles, titleArea } from './library-support.mjs';
import { carried, moveTo, press } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const LIST = '[role="listbox"][aria-label="Library"]';

test('two picked VODs carried onto "Make new edit" make one edit of both, and onto an edit go to its end', OPTIONS, async () => {
  let ids;
  const p = await Program.start({
    window: { width: 1280, height: 800 },
    screen: { width: 1400, height: 900 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      ids = p.seedLibrary({ vods: ['One', 'Two', 'Three'].map((title, i) => ({ title, duration: 60 + i * 10, channel: 'ann' })) });
    },
  });
  try {
    const edit = await p.call('create_edit');
    await p.call('add_range_to_edit', { editId: edit.id, vodId: ids[2], start: 0, end: 5, title: null, index: null });
    await waitFor(async () => (await rowTitles(p)).length === 4, 'the rows');
    await (await titleArea(p, 'One')).click();
    await p.actions((a) => a.keyDown(Key.CONTROL).click(p.$(`${LIST} [data-key="${ids[1]}"] .title-area`)).keyUp(Key.CONTROL));
    await waitFor(() => p.page((_h, l) => document.querySelectorAll(`${l} [role="option"].picked`).length === 2, LIST), 'two picked');
    const picked = `${LIST} [data-key="${ids[1]}"] .title-area`;

    // Moved 4 px: the pick is carried, with "Make new edit" first in the list.
    await press(p, picked);
    await p.waitFor('[data-new-edit]');
    const first = await p.page((_h, l) => {
      const list = document.querySelector(l).getBoundingClientRect();
      const target = document.querySelector('[data-new-edit]').getBoundingClientRect();
      const rows = [...document.querySelectorAll(`${l} [role="option"]`)].map((r) => r.getBoundingClientRect().top);
      return target.top - list.top < 10 && rows.every((t) => t >= target.bottom);
    }, LIST);
    assert.ok(first, '"Make new edit" stands above every row');
    assert.equal((await carried(p))?.label, '2 VODs');
    assert.equal((await carried(p))?.width, 160);

    const drop = `[data-edit-drop="${edit.id}"]`;
    assert.equal(await p.page((_h, s) => document.querySelector(s).title, drop), `Drop to add them to the end of “${edit.title}”`);
    await moveTo(p, drop);
    await waitFor(() => p.page((_h, s) => document.querySelector(s).classList.contains('current'), drop), 'the edit row lit');
    await moveTo(p, '[data-new-edit]');
    await waitFor(() => p.page(() => document.querySelector('[data-new-edit]').classList.contains('current')), 'the target lit');
    await shot(p, 'carry-rows-light');
    await p.mouse('mouseup', 1);
    const made = await waitFor(async () => (await p.call('list_edits')).find((e) => e.id !== edit.id && e.pieces === 2), 'the new edit of both');
    const both = (await p.call('get_edit', { id: made.id })).pieces.map((x) => x.vod_id);
    assert.deepEqual(both, [ids[0], ids[1]]);
    await waitFor(async () => !(await p.page(() => !!document.querySelector('[data-new-edit]'))), 'the carry ended');

    // The pick again, onto the edit's row: they go after its piece.
    await waitFor(() => p.page((_h, l) => document.querySelectorAll(`${l} [role="option"].picked`).length === 2, LIST), 'still two picked');
    await press(p, picked);
    await p.waitFor(drop);
    await moveTo(p, drop);
    await waitFor(() => p.page((_h, s) => document.querySelector(s).classList.contains('current'), drop), 'the edit row lit');
    await p.mouse('mouseup', 1);
    await waitFor(async () => (await p.call('get_edit', { id: edit.id })).pieces.length === 3, 'the pieces at its end');
    assert.deepEqual((await p.call('get_edit', { id: edit.id })).pieces.map((x) => x.vod_id), [ids[2], ids[0], ids[1]]);
  } finally {
    await p.close();
  }
});
