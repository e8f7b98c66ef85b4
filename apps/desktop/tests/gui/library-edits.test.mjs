// Edits from the library column through the real program: putting VODs into an edit from
// the row menu and undoing it, and removing a VOD an edit uses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { needDisplay, settles, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { TITLES, rowTitles, startWithFiveVods, titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };


// The row menu's "Add to edit…" into a new edit at the end of its timeline, or into `edit`.
async function addToEdit(p, title, edit) {
  const row = await titleArea(p, title);
  await p.actions((a) => a.contextClick(row));
  await p.waitFor('[role="menu"] [role="menuitem"]');
  await p.page(() =>
    [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === 'Add to edit…').click(),
  );
  const picker = '[role="dialog"][aria-label="Add to an edit"]';
  await p.waitFor(picker);
  await p.page(
    (_h, picker, edit) =>
      [...document.querySelectorAll(`${picker} button`)].find((b) => b.textContent.trim() === (edit ?? 'New edit')).click(),
    picker,
    edit,
  );
  await waitFor(
    () => p.page((_h, picker) => [...document.querySelectorAll(`${picker} button`)].find((b) => b.textContent.trim() === 'Timeline, at the end'), picker),
    'the place in the edit',
  );
  await p.page(
    (_h, picker) => [...document.querySelectorAll(`${picker} button`)].find((b) => b.textContent.trim() === 'Timeline, at the end').click(),
    picker,
  );
}

const pieceVods = async (p, id) => (await p.call('get_edit', { id })).pieces.map((x) => x.vod_id);

test('putting two VODs into an edit from the row menu undoes with a toast; removing a VOD the edit uses keeps its pieces', OPTIONS, async () => {
  const { p, ids } = await startWithFiveVods('light', { width: 1280, height: 800 });
  try {
    const order = await rowTitles(p);
    const idOf = (title) => ids[TITLES.indexOf(title)];
    const [a, b, c] = order;
    await (await titleArea(p, b)).click();
    await p.waitFor(`[data-slot="transcript"][data-vod="${idOf(b)}"]`);

    await addToEdit(p, a);
    await settles(() => p.text('.toast .message'), 'Added to “Edit 1”');
    const [edit] = await p.call('list_edits');
    assert.deepEqual(await pieceVods(p, edit.id), [idOf(a)]);
    await addToEdit(p, b, 'Edit 1');
    await waitFor(async () => (await pieceVods(p, edit.id)).length === 2, 'the second piece');
    assert.deepEqual(await pieceVods(p, edit.id), [idOf(a), idOf(b)]);

    // Ctrl+Z with that VOD open takes the last addition back, and offers it again.
    await p.page(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await p.keys('Ctrl', 'z');
    await waitFor(async () => /^Undone: /.test(await p.text('.toast .message')), 'the undo toast');
    assert.equal(await p.text('.toast .action'), 'Redo');
    await waitFor(async () => (await pieceVods(p, edit.id)).length === 1, 'the edit as before');
    assert.deepEqual(await pieceVods(p, edit.id), [idOf(a)]);
    await shot(p, 'library-undone-light');

    // Removing the VOD the edit uses asks three ways; "Remove from the library" clears its page
    // and its Back place and leaves the edit's piece of it.
    await (await titleArea(p, c)).click();
    await (await titleArea(p, a)).click();
    await p.waitFor(`[data-slot="transcript"][data-vod="${idOf(a)}"]`);
    p.clearSent();
    await p.page(() => document.querySelector('[role="option"].open button[aria-label="Remove"]').click());
    await waitFor(() => p.sent('plugin:dialog|message').length === 1, 'the question');
    const [{ args }] = p.sent('plugin:dialog|message');
    assert.ok(args.message.startsWith(`Remove “${a}”?`), args.message);
    assert.match(args.message, /Its pieces in the edit “Edit 1” stay/);
    assert.deepEqual(args.buttons, { YesNoCancelCustom: ['Remove from the library', 'Remove and delete the video', 'Keep'] });
    await p.pressInDialog('Return');
    await waitFor(() => p.sent('delete_vod').length === 1, 'delete_vod');
    assert.equal(p.sent('delete_vod')[0].args.deleteVideo, false);
    await settles(() => rowTitles(p).then((t) => t.includes(a)), false);
    await settles(() => p.page(() => !!document.querySelector('[data-slot="transcript"]')), false);
    const back = await p.page(() => document.querySelector('button[aria-label="Back"]').title);
    assert.ok(!back.includes(a), back);
    assert.deepEqual(await pieceVods(p, edit.id), [idOf(a)]);
  } finally {
    await p.close();
  }
});
