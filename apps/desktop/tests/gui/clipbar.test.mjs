// The clip bar under the VOD page's player through the real program: a clip made with the
// Clip key turns ready through the real clip lane, F2 renames it, Delete takes picked clips
// away with an undo, a wheel turn scrolls the bar sideways, and a clip of a VOD whose file
// went says why it can't be made. Looked at light and narrow, dark and wide.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key, needDisplay, settles, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { clipProgram, makeClip, openVod, pills, toast } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

let p;
let ids;

before(async () => {
  ({ p, ids } = await clipProgram({ theme: 'light', width: 520 }));
});

after(async () => {
  await p?.close();
});

test('the Clip key makes a pill of the stretch between cuts that turns ready through the clip lane', OPTIONS, async () => {
  await openVod(p, 'Talk');
  assert.equal(await p.page(() => document.querySelector('.clip-bar')), null, 'nothing to show, no bar');
  // A picked stretch shows the bar, empty but for its hint.
  await p.page((h) => h.selections.timeline.set([{ kind: 'segment', start: 0, end: 5 }]));
  await waitFor(async () => (await p.page(() => document.querySelector('.clip-bar .hint')?.textContent)) === 'Drop clips here to make them', 'the hint');
  await p.page((h) => h.selections.clearAll());
  await p.keys('c');
  await waitFor(async () => (await pills(p)).length === 1, 'the pill');
  const [{ args }] = p.sent('add_clip');
  assert.deepEqual([args.vodId, args.start, args.end, args.shown], [ids[0], 0, 5, true]);
  await waitFor(async () => (await pills(p))[0].status === 'ready', 'the clip made', 120_000);
  const [made] = await p.call('list_clips', { vodId: ids[0] });
  assert.equal(made.status, 'ready');
  assert.match(made.file_path, /\.mp4$/);
  const box = await p.page(() => {
    const pill = document.querySelector('.clip-bar .pill.clip').getBoundingClientRect();
    const bar = document.querySelector('.clip-bar').getBoundingClientRect();
    return { pill: pill.height, bar: bar.height };
  });
  assert.equal(box.pill, 28);
  assert.ok(box.bar >= 40, JSON.stringify(box));
  await shot(p, 'clipbar-ready-light-narrow');
});

test('F2 renames a pill; the same title or blanks send nothing', OPTIONS, async () => {
  const [pill] = await pills(p);
  const name = `.clip-bar [data-clip="${pill.id}"] .name`;
  await p.$(name).click();
  await p.keys(Key.F2);
  const field = await p.waitFor(`.clip-bar [data-clip="${pill.id}"] input[aria-label="Clip name"]`);
  const selected = await p.page(() => {
    const f = document.activeElement;
    return [f.getAttribute('aria-label'), f.selectionStart, f.selectionEnd, f.value.length];
  });
  assert.deepEqual(selected, ['Clip name', 0, pill.name.length, pill.name.length]);
  await field.sendKeys('Intro', Key.ENTER);
  await waitFor(async () => (await pills(p))[0].name === 'Intro', 'the new name');
  assert.deepEqual(
    p.sent('rename_clip').map((c) => c.args),
    [{ id: pill.id, title: 'Intro' }],
  );

  for (const typed of [null, '   ']) {
    await p.$(name).click();
    await p.keys(Key.F2);
    const again = await p.waitFor(`.clip-bar [data-clip="${pill.id}"] input`);
    if (typed) await again.sendKeys(typed);
    await again.sendKeys(Key.ENTER);
    await waitFor(async () => (await p.driver.findElements({ css: '.clip-bar input' })).length === 0, 'the field gone');
  }
  // Whatever the page sent before this call is in the log ahead of it.
  await p.call('list_clips', { vodId: ids[0] });
  assert.equal(p.sent('rename_clip').length, 1);
  assert.equal((await pills(p))[0].name, 'Intro');
});

test('Delete takes the picked clip away with "1 clip deleted", and Undo brings it back', OPTIONS, async () => {
  const [pill] = await pills(p);
  await p.$(`.clip-bar [data-clip="${pill.id}"] .time`).click();
  await waitFor(async () => (await pills(p))[0].picked, 'the pill picked');
  await p.page(() => document.activeElement?.blur());
  await p.keys(Key.DELETE);
  await settles(() => toast(p), { message: '1 clip deleted', action: 'Undo' });
  assert.deepEqual(p.sent('delete_clips').map((c) => c.args), [{ ids: [pill.id] }]);
  await waitFor(async () => (await pills(p)).length === 0, 'the pill gone');
  await p.$('.toast .action').click();
  // Undo brings the clip back as it was (under a new id).
  await waitFor(async () => (await pills(p)).map((x) => x.name).join() === 'Intro', 'the pill back');
  await settles(() => toast(p), { message: 'Undone: Clip deleted', action: 'Redo' });
  const listed = await p.call('list_clips', { vodId: ids[0] });
  assert.deepEqual(listed.map((c) => [c.start, c.end, c.title, c.shown]), [[0, 5, 'Intro', true]]);
});

test('a wheel turn over the bar scrolls it sideways', OPTIONS, async () => {
  for (let i = 0; i < 6; i++) await makeClip(p, 10 + i, 11 + i);
  await waitFor(async () => (await pills(p)).length === 7, 'seven pills');
  const overflow = await p.page(() => {
    const bar = document.querySelector('.clip-bar');
    return bar.scrollWidth > bar.clientWidth && bar.scrollLeft === 0;
  });
  assert.ok(overflow, 'the pills overflow the narrow bar');
  const at = await p.screenPoint('.clip-bar .hint, .clip-bar .pill.clip');
  await p.mouse('mousemove', at.x, at.y);
  await p.mouse('click', 5);
  await waitFor(() => p.page(() => document.querySelector('.clip-bar').scrollLeft > 0), 'the bar scrolled');
  assert.equal(await p.page(() => document.querySelector('.app .body')?.scrollTop ?? 0), 0);
  await shot(p, 'clipbar-scrolled-light-narrow');
});

test("a clip of a VOD whose file went shows why it can't be made", OPTIONS, async () => {
  await openVod(p, 'Gone file');
  await waitFor(async () => (await pills(p)).length === 0, 'the bar of that VOD');
  await p.page(() => document.activeElement?.blur());
  await p.keys('c');
  await waitFor(async () => (await pills(p))[0]?.status === 'error', 'the clip failing', 120_000);
  const tip = await p.page(() => document.querySelector('.clip-bar .pill.clip').title);
  assert.match(tip, /^0:00–0:06 · Couldn't make this clip: .+\. Clip the stretch again \(C\) to retry\. · double-click to open it in the editor$/);
  const [clip] = await p.call('list_clips', { vodId: ids[1] });
  assert.ok(tip.includes(clip.error), `${tip} names ${clip.error}`);
  await shot(p, 'clipbar-error-light-narrow');
});

test('looks: dark and wide', OPTIONS, async () => {
  const { p: q } = await clipProgram({ theme: 'dark', width: 1440, height: 900 });
  try {
    await openVod(q, 'Talk');
    await makeClip(q, 0, 5);
    await makeClip(q, 5, 10);
    await waitFor(async () => (await pills(q)).length === 2, 'two pills');
    await q.$('.clip-bar .pill.clip .time').click();
    await waitFor(async () => (await pills(q))[0].picked, 'one picked');
    await shot(q, 'clipbar-dark-wide');
  } finally {
    await q.close();
  }
});
