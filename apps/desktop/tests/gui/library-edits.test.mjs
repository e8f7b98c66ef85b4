// Edits from the library column through the real program: putting VODs into an edit from
// the row menu and undoing it, removing a VOD an edit uses, a row refreshing its details, the
// delete-video question about the edits that use it, the rows' button names and where the
// rows' buttons sit.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { Program, makeMedia, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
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

test("a row says it is refreshing its details; deleting a video an edit uses says that edit's clips can't grow", OPTIONS, async () => {
  let ids;
  const p = await Program.start({
    prepare: (p) => {
      readyData(p);
      ids = p.seedLibrary({ vods: [{ title: 'Kept video', duration: 600, channel: 'ann' }, { title: 'Other', duration: 60 }] });
      // Start-up forgets a kept video whose file is gone, so the video is really there.
      const kept = makeMedia(join(p.data, 'media', `${ids[0]}.mp4`), { seconds: 2 });
      p.exec(`UPDATE vods SET platform = 'youtube', platform_id = 'aBcDeFgHiJk', video_ext = 'mp4', media_path = '${kept}' WHERE id = ${ids[0]};`);
    },
  });
  try {
    const row = `[role="option"] .row-card[data-vod="${ids[0]}"]`;
    await p.waitFor(`${row} button[aria-label="Delete video"]`);
    // The refresh is held in the page until the test lets it answer.
    await p.page(() => {
      const fetch = window.fetch.bind(window);
      window.fetch = (url, init) => {
        if (String(url) !== 'ipc://localhost/refresh_details') return fetch(url, init);
        return new Promise((r) => (window.__letRefresh = () => r(fetch(url, init))));
      };
    });
    const refreshingLine = () =>
      p.page((_h, s) => [...document.querySelectorAll(`${s} .status span`)].some((e) => e.textContent.trim() === 'Refreshing details…'), row);
    await p.actions((a) => a.contextClick(p.$(`${row} .title-area`)));
    await p.waitFor('[role="menu"] [role="menuitem"]');
    await p.page(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === 'Refresh details').click());
    await waitFor(() => p.page(() => !!window.__letRefresh), 'the refresh asked');
    await settles(refreshingLine, true);
    await shot(p, 'library-refreshing-light');
    await p.page(() => window.__letRefresh());
    await settles(refreshingLine, false);

    const question = async () => {
      p.clearSent();
      await (await p.$(`${row} button[aria-label="Delete video"]`)).click();
      const [{ args }] = await waitFor(() => p.sent('plugin:dialog|message').length === 1 && p.sent('plugin:dialog|message'), 'the question');
      await p.pressInDialog('Escape');
      await waitFor(() => p.page(() => true), 'the page after the question');
      return args.message;
    };
    const plain = 'Delete the video of “Kept video” to free up space? The transcript stays, and the video plays on YouTube instead.';
    assert.equal(await question(), plain);
    // Two edits hold pieces of it, one edit holds the other VOD only.
    const made = [];
    for (const vod of [ids[0], ids[1], ids[0]]) {
      const { id } = await p.call('create_edit');
      await p.call('add_range_to_edit', { editId: id, vodId: vod, start: 10, end: 20, title: null, index: null });
      made.push(id);
    }
    const titles = (await p.call('list_edits')).filter((e) => e.vod_ids.includes(ids[0])).map((e) => `“${e.title}”`);
    assert.equal(titles.length, 2);
    await waitFor(() => p.page(() => document.querySelectorAll('.row-card[data-edit]').length === 3), 'the edit rows');
    // The edits are named in either order.
    const asked = await question();
    const said = (names) => `${plain} Its clips in the edits ${names.join(' and ')} stay as they are, but can't be made longer without downloading again.`;
    assert.ok([said(titles), said([...titles].reverse())].includes(asked), asked);
    assert.equal(p.sent('delete_video').length, 0);
    // The rows' buttons say which row they act on.
    assert.equal(await p.label(`${row} button[aria-label="Delete video"]`), 'Delete video Kept video');
    assert.equal(await p.label(`${row} button[aria-label="Remove"]`), 'Remove Kept video');
    const other = await p.page((_h, id) => {
      const b = [...document.querySelectorAll(`.row-card[data-vod="${id}"] .actions button`)].find((b) => b.textContent.trim() === 'Transcribe');
      b.dataset.probe = '1';
      return b.textContent.trim();
    }, ids[1]);
    assert.equal(other, 'Transcribe');
    assert.equal(await p.label('button[data-probe="1"]'), 'Transcribe Other');
    const editTitle = await p.text(`.row-card[data-edit="${made[0]}"] .title`);
    assert.equal(await p.label(`.row-card[data-edit="${made[0]}"] button[aria-label="Delete edit"]`), `Delete edit ${editTitle}`);
  } finally {
    await p.close();
  }
});

// Rows of every shape: done (no status), not transcribed (a one-line status beside the
// buttons), failed with a long reason (the buttons under it), with a kept video, one with more
// buttons than one line holds (a Wrenfeed, the rest, again, the download, the folder), and an
// edit.
test("the rows' buttons sit at the row's right edge, lined up from row to row", OPTIONS, async () => {
  for (const size of [{ width: 900, height: 700 }, { width: 1400, height: 900 }]) {
    let ids;
    const p = await Program.start({
      screen: size,
      window: size,
      prepare: (p) => {
        readyData(p);
        ids = p.seedLibrary({
          vods: [
            { title: 'Done', duration: 600, channel: 'ann', stretches: [[0, null, 'done']] },
            { title: 'Not yet', duration: 60 },
            { title: 'Failed', duration: 60, stretches: [[0, null, 'error']] },
            { title: 'Kept', duration: 60, stretches: [[0, null, 'done']] },
            { title: 'Crowded', duration: 600, lines: [[0, 4, 'Hello']], stretches: [[0, 30, 'done']] },
          ],
        });
        const kept = makeMedia(join(p.data, 'media', `${ids[3]}.mp4`), { seconds: 2 });
        p.exec(
          `UPDATE stretches SET error = 'The audio could not be read: the file ended early, before any sound came.' WHERE vod_id = ${ids[2]};
           UPDATE vods SET platform = 'youtube', platform_id = 'aBcDeFgHiJk', video_ext = 'mp4', media_path = '${kept}' WHERE id = ${ids[3]};
           UPDATE stretches SET model = 'an-older-model' WHERE vod_id = ${ids[4]};
           UPDATE vods SET platform = 'youtube', platform_id = 'cRoWdEdViD1', annotations = 'available', source_path = '/tmp/crowded.mp4' WHERE id = ${ids[4]};`,
        );
      },
    });
    try {
      const { id } = await p.call('create_edit');
      await p.call('add_range_to_edit', { editId: id, vodId: ids[0], start: 10, end: 20, title: null, index: null });
      await waitFor(() => p.page(() => document.querySelectorAll('[role="option"] .row-card').length === 6), 'the six rows');
      await waitFor(() => p.page(() => !!document.querySelector('.row-card .note.failed') && !!document.querySelector('.row-card .gift')), 'the failed and the crowded rows');
      // Each line of a row's buttons ends at the row's right edge (inside its padding).
      const rows = () =>
        p.page(() =>
          [...document.querySelectorAll('[role="option"] .row-card')].map((card) => {
            const c = card.getBoundingClientRect();
            const edge = c.right - parseFloat(getComputedStyle(card).paddingRight);
            const lines = new Map();
            for (const b of card.querySelectorAll('.actions button')) {
              const r = b.getBoundingClientRect();
              const y = Math.round(r.top + r.height / 2);
              lines.set(y, Math.max(lines.get(y) ?? -Infinity, r.right));
            }
            return { title: card.querySelector('.title').textContent, ends: [...lines.values()].map((right) => Math.round(right - edge)), edge: Math.round(edge) };
          }),
        );
      const seen = await rows();
      assert.equal(new Set(seen.map((r) => r.edge)).size, 1, JSON.stringify(seen));
      for (const r of seen) assert.ok(r.ends.length > 0 && r.ends.every((e) => e === 0), JSON.stringify(r));
      for (const theme of ['light', 'dark']) {
        await p.page((h, t) => h.theme.apply(t), theme);
        await shot(p, `library-rows-${size.width}-${theme}`);
      }
    } finally {
      await p.close();
    }
  }
});
