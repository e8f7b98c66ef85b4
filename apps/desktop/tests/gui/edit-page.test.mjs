// The edit page through the real program: an empty edit, renaming, rendering and stopping,
// removing and moving pieces, the start time an edit was left at, deleting the open edit,
// and that every command the page's client can send is built.
// The tests marked "(needs the real timeline)" drive the timeline's bands with the pointer;
// they pass once the timeline view is in the build (a stand-in draws nothing).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Origin, Program, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const NOT_BUILT = "isn't available in this build yet.";

let p;
let ids; // the VODs: a 100 s video, a 30 s video, one of a site that was never fetched, a 30 s video with a line

function write(prog, sql) {
  const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
  execFileSync('python3', ['-c', run, join(prog.data, 'library.sqlite'), sql]);
}

// Two local videos and a site VOD, ready for the main layout.
function prepareLibrary(prog, { theme = 'light', choices } = {}) {
  readyData(prog, { settings: { theme }, choices });
  const long = makeMedia(join(prog.home, 'media', 'long.mp4'), { seconds: 100 });
  const short = makeMedia(join(prog.home, 'media', 'short.mp4'), { seconds: 30 });
  const made = prog.seedLibrary({
    vods: [
      { title: 'Long take', duration: 100 },
      { title: 'Short one', duration: 30 },
      { title: 'Off site', duration: 600 },
      { title: 'Said', duration: 30, lines: [[12, 14, 'twelve seconds in']], stretches: [[0, null, 'done']] },
    ],
  });
  write(
    prog,
    `UPDATE vods SET platform = 'local', platform_id = 'long', url = '${long}', source_path = '${long}' WHERE id = ${made[0]};
     UPDATE vods SET platform = 'local', platform_id = 'short', url = '${short}', source_path = '${short}' WHERE id = ${made[1]};
     UPDATE vods SET platform = 'local', platform_id = 'said', url = '${short}', source_path = '${short}' WHERE id = ${made[3]};`,
  );
  return made;
}

before(async () => {
  p = await Program.start({
    window: { width: 1440, height: 900 },
    screen: { width: 1440, height: 900 },
    prepare: (prog) => (ids = prepareLibrary(prog)),
  });
  await p.waitFor('[role="option"] .title', FIRST_SCREEN);
});

after(() => p?.close());

// An edit made through the program, named, with the given ranges ([vod, start, end]) or
// clips ({clip}) in order.
async function makeEdit(prog, title, parts = []) {
  const made = await prog.call('create_edit');
  const id = (made.edit ?? made).id;
  await prog.call('rename_edit', { id, title });
  for (const part of parts) {
    if (part.clip !== undefined) await prog.call('add_to_edit', { editId: id, clipId: part.clip, index: null });
    else {
      const [vodId, start, end] = part;
      await prog.call('add_range_to_edit', { editId: id, vodId, start, end, title: null, index: null });
    }
  }
  return id;
}

async function openEdit(prog, title, id) {
  await (await titleArea(prog, title)).click();
  await prog.waitFor(`[data-slot="edit-page"][data-edit="${id}"]`);
}

const pieces = async (prog, id) => (await prog.call('get_edit', { id })).pieces;
const spans = async (prog, id) => (await pieces(prog, id)).map((x) => [x.vod_id, x.start, x.end]);
const editLength = async (prog, id) => (await prog.call('list_edits')).find((e) => e.id === id).length;
const blur = (prog) => prog.page(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
const playhead = (prog) => prog.page((h) => h.marks.now);
const toast = (prog) => prog.text('.toast .message');
const context = (prog) => prog.text('[data-context]');

// Puts the playhead at t through the page's own way to a time (the edit store's wanted time,
// paused), and waits until the program reports the picture at t. A paused seek's time shows
// the asked time only a moment before it falls back to the old picture's, and keys count from
// the time shown, so a step by key while a picture is still coming can land anywhere; a
// wanted time asked again lands in the same place.
async function seekTo(prog, t) {
  await blur(prog);
  await prog.page((h) => {
    if (window.__seekHeard) return true;
    window.__seekHeard = true;
    window.__seekReport = null;
    return h.events.playerTime((r) => (window.__seekReport = r)).then(() => true);
  });
  const near = (a, b) => typeof a === 'number' && Math.abs(a - b) < 0.05;
  const state = () => prog.page((h) => ({ now: h.marks.now, report: window.__seekReport }));
  const there = ({ now, report }) => near(now, t) && !!report && near(report.time, t) && near(report.shown, t) && !report.playing;
  let seen;
  for (let tries = 0; tries < 6; tries++) {
    await prog.page((h, t) => void (h.edits.wanted = { time: t, play: false }), t);
    const deadline = Date.now() + 20_000;
    while (Date.now() < deadline) {
      seen = await state();
      if (there(seen)) {
        await new Promise((r) => setTimeout(r, 300));
        seen = await state();
        if (there(seen)) return;
      } else await new Promise((r) => setTimeout(r, 100));
    }
  }
  assert.fail(`the picture at ${t} s never came: ${JSON.stringify(seen)}`);
}

test('an empty edit shows how to fill it and has no timeline or controls; its name field renames only real changes', OPTIONS, async () => {
  const id = await makeEdit(p, 'Nothing yet');
  await openEdit(p, 'Nothing yet', id);
  const hint = await waitFor(() => p.text('[data-hint]'), 'the empty text');
  assert.ok(hint.startsWith("Empty for now. Carry clips onto this edit's row"), hint);
  assert.match(hint, /or Alt-drag a stretch of a VOD's timeline\)\. What's put in an edit is its own copy\.$/);
  assert.equal(await p.page(() => document.querySelector('.edit-view [aria-label="Player controls"]')), null);
  assert.equal(await p.page(() => document.querySelector('.edit-view .timeline')), null);
  // No stretch to render.
  assert.equal(await p.page(() => document.querySelector('[data-render]').disabled), true);
  assert.equal(await p.label('[data-edit-name]'), 'Edit name');
  await shot(p, 'edit-empty-light');

  p.clearSent();
  const field = await p.$('[data-edit-name]');
  // Blanks put the old name back; the same name sends nothing.
  await field.click();
  await p.page(() => document.querySelector('[data-edit-name]').select());
  await field.sendKeys('   ', Key.ENTER);
  await settles(() => p.page(() => document.querySelector('[data-edit-name]').value), 'Nothing yet');
  assert.equal(await p.page(() => document.activeElement?.matches('[data-edit-name]')), false, 'Enter leaves the field');
  await field.click();
  await p.page(() => document.querySelector('[data-edit-name]').select());
  await field.sendKeys('Nothing yet', Key.ENTER);
  await blur(p);
  assert.deepEqual(p.sent('rename_edit'), []);
  // A real change is sent as typed.
  await field.click();
  await p.page(() => document.querySelector('[data-edit-name]').select());
  await field.sendKeys('Still nothing ', Key.ENTER);
  await waitFor(() => p.sent('rename_edit').length === 1, 'the rename');
  assert.deepEqual(p.sent('rename_edit')[0].args, { id, title: 'Still nothing ' });
  await waitFor(async () => (await p.call('list_edits')).some((e) => e.id === id && e.title.trim() === 'Still nothing'), 'the new name');
});

test('Render shows its progress and Stop, stopping sends stop_render, and a finished render reads Rendered', OPTIONS, async () => {
  const long = await makeEdit(p, 'Long render', [[ids[0], 0, 100], [ids[0], 0, 100], [ids[1], 0, 30]]);
  const queued = await makeEdit(p, 'Waits its turn', [[ids[1], 0, 30]]);
  await openEdit(p, 'Long render', long);
  await p.waitFor('[data-render]:not([disabled])');
  p.clearSent();
  await p.$('[data-render]').click();
  await waitFor(() => p.sent('render_edit_now').length === 1, 'render_edit_now');
  // The second render waits behind the first: it shows Rendering until it is stopped.
  await openEdit(p, 'Waits its turn', queued);
  await p.waitFor('[data-render]:not([disabled])');
  await p.$('[data-render]').click();
  const rendering = await waitFor(() => p.text('[data-rendering]'), 'Rendering');
  assert.match(rendering, /^ Rendering( \d+%|…)$/);
  assert.equal(await p.text('[data-stop]'), 'Stop');
  await shot(p, 'edit-rendering-light');
  await p.$('[data-stop]').click();
  await waitFor(() => p.sent('stop_render').length === 1, 'stop_render');
  assert.deepEqual(p.sent('stop_render')[0].args, { id: queued });
  await p.waitFor('[data-render]');

  await openEdit(p, 'Long render', long);
  const done = await waitFor(() => p.text('[data-rendered]'), 'the finished render', 200_000);
  assert.equal(done, ' Rendered');
  assert.equal(
    await p.page(() => document.querySelector('[data-rendered]').title),
    'Drag it into a video editor or a folder, or click to show it in its folder',
  );
});

test('Remove takes a piece without cuts or the stretch between cuts, and offers Undo', OPTIONS, async () => {
  const id = await makeEdit(p, 'Three pieces', [[ids[1], 0, 10], [ids[1], 10, 20], [ids[0], 50, 60]]);
  await openEdit(p, 'Three pieces', id);
  await p.waitFor('.edit-view [data-remove]');
  const before = await spans(p, id);

  await seekTo(p, 12);
  assert.match(await context(p), /^Piece 2 of 3 · .*Short one$/);
  await p.$('[data-remove]').click();
  await settles(() => toast(p), 'Piece removed');
  const removed = await spans(p, id);
  const undo = await p.$('.toast .action');
  assert.equal(await undo.getText(), 'Undo');
  await undo.click();
  assert.deepEqual(removed, [before[0], before[2]]);
  await waitFor(async () => (await spans(p, id)).length === 3, 'the piece back');
  assert.deepEqual(await spans(p, id), before);

  // A split inside the piece: only the stretch around the playhead goes.
  await seekTo(p, 14);
  p.clearSent();
  await p.keys('b');
  await waitFor(() => p.sent('add_edit_mark').length === 1, 'the split');
  await waitFor(() => p.page((h) => h.marks.list.length === 1), 'the cut');
  // The new cut is selected, and seek keys would move it: Escape lets it go.
  await p.keys(Key.ESCAPE);
  await seekTo(p, 16);
  await p.$('[data-remove]').click();
  await settles(() => toast(p), 'Stretch removed');
  // 14 s to 20 s went: the first and last pieces stay whole.
  const after = await spans(p, id);
  assert.deepEqual([after[0], after.at(-1)], [before[0], before[2]]);
  await waitFor(async () => Math.abs((await editLength(p, id)) - 24) < 0.01, 'the edit 6 s shorter');

  // A time selection from In to Out goes as one stretch.
  await seekTo(p, 2);
  await p.keys('i');
  await seekTo(p, 5);
  await p.keys('o');
  await waitFor(async () => {
    const { selection, now } = await p.page((h) => ({ selection: h.marks.selection ?? null, now: h.marks.now }));
    if (selection?.start === 2 && selection.end === 5) return true;
    throw new Error(JSON.stringify({ selection, now }));
  }, 'the selection');
  p.clearSent();
  await p.keys(Key.DELETE);
  await settles(() => toast(p), 'Lines removed');
  assert.deepEqual(p.sent('remove_stretch').map((c) => c.args), [{ id, from: 2, to: 5 }]);
  await waitFor(async () => Math.abs((await editLength(p, id)) - 21) < 0.01, 'the edit 3 s shorter');
  await shot(p, 'edit-pieces-light');
});

test('two stretches and a clip picked go with Delete in one change that Undo brings back', OPTIONS, async () => {
  const id = await makeEdit(p, 'Picked apart', [[ids[1], 0, 10], [ids[1], 10, 20], [ids[0], 0, 10]]);
  await openEdit(p, 'Picked apart', id);
  await p.waitFor('.edit-view [data-clip]');
  const before = await spans(p, id);
  // A clip of the stretch at the playhead, on the edit's clip bar.
  await seekTo(p, 22);
  p.clearSent();
  await p.$('[data-clip]').click();
  await waitFor(() => p.sent('add_edit_clip').length === 1, 'the clip');
  const clip = await waitFor(() => p.page((h) => h.clips.list[0]?.id ?? null), 'the clip on the bar');
  // Cuts at 2 s and 4 s make the stretch between them one that can be picked.
  for (const t of [2, 4]) {
    await seekTo(p, t);
    await p.keys('b');
    await waitFor(() => p.page((h, t) => h.marks.list.some((m) => Math.abs(m.start - t) < 0.05), t), `the cut at ${t} s`);
    await p.keys(Key.ESCAPE);
  }

  await p.page(
    (h, clip) =>
      h.selections.timeline.set([
        { kind: 'segment', start: 2, end: 4 },
        { kind: 'segment', start: 10, end: 20 },
        { kind: 'clip', id: clip },
      ]),
    clip,
  );
  p.clearSent();
  await blur(p);
  await p.keys(Key.DELETE);
  await settles(() => toast(p), '2 pieces and 1 clip removed');
  // The toast comes once the change is made: 2 s of the first piece and the whole second went.
  const shorter = await editLength(p, id);
  const undo = await p.$('.toast .action');
  assert.equal(await undo.getText(), 'Undo');
  await undo.click();
  assert.ok(Math.abs(shorter - 18) < 0.01, `${shorter} s long`);
  const [{ args }] = p.sent('remove_from_edit');
  assert.deepEqual([args.pieces.length, args.stretches, args.clips], [1, [[2, 4]], [clip]]);
  await waitFor(async () => (await spans(p, id)).length === 3, 'the pieces back');
  assert.deepEqual(await spans(p, id), before);
  assert.deepEqual((await pieces(p, id)).map((x) => x.struck.length), [0, 0, 0]);
});

test('Ctrl+ArrowRight moves the piece later with the playhead on the same frame of it; frame steps on an edge keep it 0.5 s long', OPTIONS, async () => {
  const id = await makeEdit(p, 'In order', [[ids[1], 0, 10], [ids[1], 10, 20], [ids[0], 0, 10]]);
  await openEdit(p, 'In order', id);
  await p.waitFor('.edit-view [data-split]');
  const [first, second, third] = await pieces(p, id);
  await seekTo(p, 3);
  p.clearSent();
  await p.keys('Ctrl', Key.ARROW_RIGHT);
  await waitFor(() => p.sent('move_piece').length === 1, 'move_piece');
  assert.deepEqual(p.sent('move_piece')[0].args, { id: first.id, index: 1 });
  await waitFor(async () => (await pieces(p, id))[1].id === first.id, 'the new order');
  assert.deepEqual((await pieces(p, id)).map((x) => x.id), [second.id, first.id, third.id]);
  // Until the picture there comes, the time shown may fall back to the old picture's.
  await waitFor(async () => Math.abs((await playhead(p)) - 13) < 0.05 && /^Piece 2 of 3/.test(await context(p)), 'the playhead 3 s into the moved piece');
  // The last piece goes no later.
  await seekTo(p, 25);
  p.clearSent();
  await p.keys('Ctrl', Key.ARROW_RIGHT);
  await blur(p);
  assert.deepEqual(p.sent('move_piece'), []);

  // The end edge of the first band, stepped back 5 s at a time, stops half a second after its
  // start; its start edge stepped back stops at 0.
  const trims = async (side, key, times) => {
    for (let i = 0; i < times; i++) {
      const now = p.sent('trim_piece').length;
      await p.keys(key);
      await waitFor(() => p.sent('trim_piece').length > now, 'the trim');
      await waitFor(() => p.page((h) => h.pendingWrites.size === 0), 'the trim to land');
    }
  };
  p.clearSent();
  await p.page((h, band) => h.marks.edgeHandled(band.id, { start: 0, end: 10 }, 'end'), second);
  await trims('end', Key.ARROW_LEFT, 3);
  const ends = p.sent('trim_piece').map((c) => c.args);
  assert.deepEqual(ends.map((a) => [a.start, a.end]), [[10, 15], [10, 10.5], [10, 10.5]]);
  p.clearSent();
  await p.page((h, band) => h.marks.edgeHandled(band.id, { start: 0, end: 0.5 }, 'start'), second);
  await trims('start', Key.ARROW_LEFT, 1);
  assert.deepEqual(p.sent('trim_piece').map((c) => [c.args.start, c.args.end]), [[5, 10.5]]);
  const trimmed = (await pieces(p, id)).find((x) => x.id === second.id);
  assert.ok(trimmed.end - trimmed.start >= 0.5 && trimmed.start >= 0, JSON.stringify(trimmed));
});

test('an edit left at 1:20 plays from 1:20 once its plan arrives; e renders it; Enter leaves its name field', OPTIONS, async () => {
  const id = await makeEdit(p, 'Left at 1:20', [[ids[0], 0, 100]]);
  await openEdit(p, 'Left at 1:20', id);
  await p.waitFor('.edit-view [data-split]');
  await waitFor(() => p.sent('player_plan').some((c) => c.args.id === id), 'the first plan');
  await seekTo(p, 80);
  await (await titleArea(p, 'Short one')).click();
  await p.waitFor('[data-slot="vod-page"]');
  p.clearSent();
  await p.$('button[aria-label="Back"]').click();
  await p.waitFor(`[data-slot="edit-page"][data-edit="${id}"]`);
  const opened = await waitFor(() => p.sent('player_open_edit').find((c) => c.args.id === id), 'the edit opened again');
  assert.equal(opened.args.at, 80);
  const seekAfterPlan = await waitFor(() => p.sent('player_seek').at(-1), 'the seek to the start time');
  assert.deepEqual(seekAfterPlan.args, { time: 80, play: false });
  const plan = p.sent('player_plan').find((c) => c.args.id === id);
  assert.ok(plan.at <= seekAfterPlan.at, 'the seek waits for the plan');
  await settles(() => p.text('[data-time] .now'), '1:20');
  await shot(p, 'edit-playing-light');
  // The program's own picture, drawn over the page.
  await p.grabPng('edit-playing-screen');
  await p.page((h) => h.theme.apply('dark'));
  await shot(p, 'edit-playing-dark');
  await p.page((h) => h.theme.apply('light'));

  p.clearSent();
  await blur(p);
  await p.keys('e');
  await waitFor(() => p.sent('render_edit_now').length === 1, 'e to render');
  assert.deepEqual(p.sent('render_edit_now')[0].args, { id });

  const field = await p.$('[data-edit-name]');
  await field.click();
  await field.sendKeys(Key.ENTER);
  assert.equal(await p.page(() => document.activeElement?.matches('[data-edit-name]')), false);
});

test("a click on a line of the edit's transcript takes the edit there", OPTIONS, async () => {
  const id = await makeEdit(p, 'Spoken', [[ids[3], 10, 30]]);
  await openEdit(p, 'Spoken', id);
  const line = `[data-slot="transcript"][data-edit="${id}"] .line[data-time="2"]`;
  await p.waitFor(line);
  await p.page((_h, s) => (document.querySelector(s).click(), true), line);
  // The line's time on the edit's timeline: its piece starts at 0:10 of the VOD.
  await waitFor(async () => {
    const t = await playhead(p);
    return t >= 1.9 && t < 10;
  }, 'the edit at 0:02', 60_000);
});

test('a clip opened as a snippet has a Clip name field, a way back and no Render or Delete', OPTIONS, async () => {
  const clip = await p.call('add_clip', { vodId: ids[1], start: 2, end: 6, shown: true });
  await p.page((h, id) => h.edits.openEdit(id), clip.id);
  await p.waitFor(`[data-slot="edit-page"][data-edit="${clip.id}"]`);
  assert.equal(await p.label('[data-edit-name]'), 'Clip name');
  assert.equal(await p.text('[data-crumb]'), 'Short one');
  assert.equal(await p.page(() => !!document.querySelector('[data-render], [data-delete-edit]')), false);
  assert.equal(await p.page(() => document.querySelector('[data-clip]')?.disabled ?? null), true);
  await shot(p, 'edit-snippet-light');
  await p.$('[data-crumb]').click();
  await p.waitFor(`[data-slot="vod-page"][data-vod="${ids[1]}"]`);
});

test('deleting the open edit empties the page and takes it out of Back and Forward', OPTIONS, async () => {
  const id = await makeEdit(p, 'Soon gone', [[ids[1], 0, 5]]);
  await (await titleArea(p, 'Long take')).click();
  await p.waitFor('[data-slot="vod-page"]');
  await openEdit(p, 'Soon gone', id);
  await (await titleArea(p, 'Short one')).click();
  await p.waitFor('[data-slot="vod-page"]');
  await p.$('button[aria-label="Back"]').click();
  await p.waitFor(`[data-slot="edit-page"][data-edit="${id}"]`);
  p.clearSent();
  await p.$('[data-delete-edit]').click();
  await waitFor(() => p.sent('plugin:dialog|message').length === 1, 'the question');
  assert.equal(p.sent('plugin:dialog|message')[0].args.message, 'Delete the edit “Soon gone”?');
  await p.pressInDialog('Return');
  await waitFor(() => p.sent('delete_edit').length === 1, 'delete_edit');
  await settles(() => p.page(() => !!document.querySelector('[data-slot="edit-page"]')), false);
  const titles = await p.page(() => ['Back', 'Forward'].map((l) => document.querySelector(`button[aria-label="${l}"]`).title));
  assert.ok(titles.every((t) => !t.includes('Soon gone')), JSON.stringify(titles));
  assert.match(titles[0], /^Back to “Long take”/);
  assert.match(titles[1], /^Forward to “Short one”/);
});

test('a failed render shows its error in the context line', OPTIONS, async () => {
  const id = await makeEdit(p, 'Never fetched', [[ids[2], 10, 20]]);
  await openEdit(p, 'Never fetched', id);
  await p.waitFor('[data-render]:not([disabled])');
  await p.$('[data-render]').click();
  const line = await waitFor(async () => {
    const t = await context(p);
    return t?.startsWith("Couldn't render: ") && t;
  }, 'the render error', 120_000);
  const edit = (await p.call('list_edits')).find((e) => e.id === id);
  assert.equal(line, `Couldn't render: ${edit.error}`);
  assert.ok(await p.page(() => document.querySelector('[data-context]').classList.contains('error-text')));
  await shot(p, 'edit-failed-light');
});

test('the page looks right narrow and dark', OPTIONS, async () => {
  let made;
  const narrow = await Program.start({
    window: { width: 520, height: 800 },
    screen: { width: 520, height: 800 },
    prepare: (prog) => (made = prepareLibrary(prog, { theme: 'dark', choices: { 'larkspool.library': 'hidden' } })),
  });
  try {
    await narrow.waitFor('button[aria-label="Back"]');
    const id = await makeEdit(narrow, 'Narrow one', [[made[1], 0, 10], [made[0], 20, 30]]);
    await narrow.page((h, id) => h.edits.openEdit(id), id);
    await narrow.waitFor('.edit-view [data-split]');
    await seekTo(narrow, 4);
    await shot(narrow, 'edit-narrow-dark');
    // Icons only: the actions keep their names for assistive technology.
    assert.equal(await narrow.page(() => document.querySelector('[data-split] kbd')), null);
    await narrow.page((h) => h.theme.apply('light'));
    await shot(narrow, 'edit-narrow-light');
    const empty = await makeEdit(narrow, 'Narrow and empty');
    await narrow.page((h, id) => h.edits.openEdit(id), empty);
    await narrow.waitFor('[data-hint]');
    await shot(narrow, 'edit-narrow-empty-light');
  } finally {
    await narrow.close();
  }
});

// Every command the page's client can send, each asked once; a command whose arguments are
// missing is refused before it runs. The ones that change the whole program go last, quitting
// at the very end.
test('every command the page can send is built', OPTIONS, async () => {
  // A call may name its answer's type: call<Clip[]>('list_clips', …).
  const source = readFileSync(new URL('../../ui/src/lib/client/commands.ts', import.meta.url), 'utf8');
  const names = [...new Set([...source.matchAll(/\b(?:call|bytes|invokeBytes|marksRefresh|send)(?:<[^()']*>)?\(\s*'([a-z_]+)'/g)].map((m) => m[1]))];
  assert.ok(names.length > 150, `only ${names.length} commands found`);
  const last = ['set_library_aside', 'show_library', 'reset_settings', 'clear_cache', 'clear_footage', 'delete_all_videos',
    'run_setup', 'cancel_setup', 'install_gpu_pack', 'cancel_gpu_install', 'remove_gpu_pack', 'update_yt_dlp', 'quit_app'];
  const order = [...names.filter((n) => !last.includes(n)), ...last.filter((n) => names.includes(n))];
  const own = await Program.start({ prepare: (prog) => readyData(prog) });
  const unbuilt = [];
  try {
    await own.waitFor('button[aria-label="Back"]');
    for (const name of order) {
      const answer = await own
        .page(
          (_h, name) =>
            Promise.race([
              fetch(`ipc://localhost/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }).then(
                (r) => r.text(),
                () => '',
              ),
              // A built command may take its time (or quit the program); one not built answers at once.
              new Promise((r) => setTimeout(() => r(''), 15_000)),
            ]),
          name,
        )
        .catch(() => '');
      if (typeof answer === 'string' && answer.includes(NOT_BUILT)) unbuilt.push(name);
    }
  } finally {
    await own.close();
  }
  assert.deepEqual(unbuilt, []);
});

// (needs the real timeline) The bands are the timeline's; a stand-in timeline draws none.
test('a clip of three pieces is one band; opening it shows three and Escape closes it (needs the real timeline)', OPTIONS, async () => {
  const inner = await makeEdit(p, 'Three in one', [[ids[1], 0, 3], [ids[1], 5, 8], [ids[0], 10, 13]]);
  const id = await makeEdit(p, 'Holds a clip', [[ids[1], 20, 25], { clip: inner }]);
  await openEdit(p, 'Holds a clip', id);
  const bands = () => p.page(() => document.querySelectorAll('.edit-view [data-piece]').length);
  await settles(bands, 2);
  const group = (await pieces(p, id))[1].group;
  assert.equal(group.title, 'Three in one');
  await seekTo(p, 7);
  assert.match(await context(p), /^Piece 2 of 4 · .* · in “Three in one”$/);
  // Through the X server: its events carry their own times, so a loaded machine cannot split
  // the double-click in two.
  const band = await p.screenPoint(`.edit-view [data-piece="${group.id}"]`);
  await p.mouse('mousemove', band.x, band.y, 'click', '--repeat', 2, '--delay', 60, 1);
  await settles(bands, 4);
  assert.match(await context(p), /\(open: Escape closes it\)$/);
  await blur(p);
  await p.keys(Key.ESCAPE);
  await settles(bands, 2);
});

// (needs the real timeline) A grip dragged past the band's start stops half a second after it.
test('a trim drag never leaves a piece under 0.5 s and shows the frame it ends on (needs the real timeline)', OPTIONS, async () => {
  const id = await makeEdit(p, 'Dragged short', [[ids[1], 0, 10], [ids[0], 0, 10]]);
  await openEdit(p, 'Dragged short', id);
  const [first] = await pieces(p, id);
  const grip = await p.waitFor(`.edit-view [data-piece="${first.id}"] [data-grip="end"]`);
  const at = await p.page((_h, s) => {
    const b = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };
  }, `.edit-view [data-piece="${first.id}"] [data-grip="end"]`);
  void grip;
  p.clearSent();
  await p.actions((a) => {
    a.move({ origin: Origin.VIEWPORT, ...at }).press();
    for (const dx of [10, 40, 200, 600, 1200]) a.move({ origin: Origin.VIEWPORT, x: Math.max(1, at.x - dx), y: at.y });
  });
  // Dragged past the start, the edge stops half a second after it: its last frame is there.
  const label = await waitFor(async () => {
    const l = await p.text('[data-edge-picture] .edge-label');
    return l?.startsWith('New last frame · 0:00.') && l;
  }, 'the edge picture at the shortest');
  assert.match(label, /^New last frame · 0:00\.[34]( · |$)/);
  await p.actions((a) => a.release());
  await waitFor(() => p.sent('trim_piece').length === 1, 'the trim');
  const { start, end } = p.sent('trim_piece')[0].args;
  assert.ok(end - start >= 0.5 - 1e-9, `${start}–${end}`);
  await settles(() => p.page(() => !!document.querySelector('[data-edge-picture]')), false);
});
