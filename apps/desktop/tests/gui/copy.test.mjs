// Copy, cut and paste through the real program: a selected stretch copied into the program's
// clipboard and, as text, the X clipboard; pasted onto the clip bar once and then found there;
// nothing to copy; transcript text copied as text; a paste into the search box left to it;
// cuts of a stretch and of a picked pill, the latter undone.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key, needDisplay, settles, waitFor } from './program.mjs';
import { shot } from './screens.mjs';
import { clipProgram, makeClip, openVod, pills, toast } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

let p;
let ids;
let first;

// A clip on the bar from the start: the bar shows only when it has something.
before(async () => {
  ({ p, ids } = await clipProgram({ theme: 'light', width: 1280 }));
  await openVod(p, 'Talk');
  first = await makeClip(p, 12, 14);
  await waitFor(async () => (await pills(p)).length === 1, 'the first pill');
});

after(async () => {
  await p?.close();
});

const select = (start, end) => p.page((h, start, end) => void (h.marks.selection = { start, end }), start, end);
const overBar = () => p.actions((a) => a.move({ origin: p.$('.clip-bar'), x: 0, y: 0 }));
const blur = () => p.page(() => document.activeElement?.blur());

test('Ctrl+C copies the selected stretch into both clipboards; Ctrl+V over the bar pastes it once', OPTIONS, async () => {
  await blur();
  await select(5, 10);
  await p.keys('Ctrl', 'c');
  await settles(() => toast(p), { message: 'Copied 0:05 of “Talk”', action: null });
  const [{ args }] = p.sent('copy_items');
  assert.deepEqual(args.items, [{ kind: 'range', vodId: ids[0], start: 5, end: 10 }]);
  const text = await waitFor(async () => (await p.clipboard()) || null, 'the X clipboard');
  assert.match(text, /^.+ \[0:05–0:10\] — “Talk”$/);
  assert.deepEqual(p.sent('copied_text').map((c) => c.args.text), [text]);

  await p.page((h) => h.marks.clearSelection());
  await overBar();
  await p.keys('Ctrl', 'v');
  await settles(() => toast(p), { message: 'Pasted 1 clip', action: 'Undo' });
  const [paste] = p.sent('paste_items');
  assert.deepEqual(paste.args, { target: { kind: 'vod', id: ids[0] }, bar: true, at: null, after: null, text });
  const pasted = (await pills(p)).filter((x) => x.picked);
  assert.equal(pasted.length, 1);
  const listed = await p.call('list_clips', { vodId: ids[0] });
  assert.equal(listed.find((c) => c.id === pasted[0].id)?.start, 5);
  await shot(p, 'copy-pasted-light');

  await p.keys('Ctrl', 'v');
  await settles(() => toast(p), { message: 'Already on the clip bar.', action: null });
  assert.equal(p.sent('paste_items').length, 2);
  assert.equal((await pills(p)).length, 2);
});

test('with nothing selected or picked, copy asks for a selection', OPTIONS, async () => {
  await p.page((h) => (h.selections.clearAll(), h.marks.clearSelection()));
  p.clearSent();
  await blur();
  await p.keys('Ctrl', 'c');
  await settles(() => toast(p), { message: 'Select a stretch (I and O) or clips to copy', action: null });
  assert.equal(p.sent('copy_items').length, 0);
});

test('text selected in the transcript copies as text', OPTIONS, async () => {
  await select(5, 10);
  p.clearSent();
  await p.page(() => {
    const line = [...document.querySelectorAll('[data-slot="transcript"] .line .text')].find((t) => t.textContent === 'four five six');
    window.getSelection().selectAllChildren(line);
  });
  await p.keys('Ctrl', 'c');
  await waitFor(async () => (await p.clipboard()) === 'four five six', 'the words on the X clipboard');
  assert.equal(p.sent('copy_items').length, 0);
  await p.page(() => window.getSelection().removeAllRanges());
});

test('a paste into the search box is the box’s own', OPTIONS, async () => {
  const box = p.$('input[type="search"]');
  await box.click();
  p.clearSent();
  await p.keys('Ctrl', 'v');
  await waitFor(async () => (await box.getAttribute('value')) === 'four five six' || (await p.page(() => document.querySelector('input[type="search"]').value)) === 'four five six', 'the text in the box');
  await p.call('list_vods');
  assert.equal(p.sent('paste_items').length, 0);
  await p.page(() => {
    const b = document.querySelector('input[type="search"]');
    b.value = '';
    b.dispatchEvent(new Event('input', { bubbles: true }));
    b.blur();
  });
});

test("Ctrl+X on a stretch copies it, and on a picked pill cuts it off the bar until Undo", OPTIONS, async () => {
  await blur();
  await select(5, 10);
  await p.keys('Ctrl', 'x');
  await settles(() => toast(p), { message: "Copied 0:05 of “Talk” (a VOD's stretch stays)", action: null });

  const pill = (await pills(p)).find((x) => x.id !== first.id);
  await p.page((h) => h.marks.clearSelection());
  await p.$(`.clip-bar [data-clip="${pill.id}"] .time`).click();
  await waitFor(async () => (await pills(p)).find((x) => x.id === pill.id)?.picked, 'the pill picked');
  p.clearSent();
  await blur();
  await p.keys('Ctrl', 'x');
  await settles(() => toast(p), { message: 'Cut 1 clip', action: 'Undo' });
  assert.deepEqual(p.sent('cut_clips').map((c) => c.args), [{ ids: [pill.id] }]);
  await waitFor(async () => (await pills(p)).every((x) => x.id !== pill.id), 'the pill cut off');
  await p.$('.toast .action').click();
  await waitFor(async () => (await pills(p)).some((x) => x.id === pill.id), 'the pill back');
  assert.equal(p.sent('undo').length, 1);
});
