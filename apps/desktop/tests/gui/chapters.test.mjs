// The chapters and highlights pane through the real program, over a VOD whose chapters and
// highlights came in as an import: the outline's groups, copying the chapters for a video
// description onto the X clipboard, the row keys, adding a highlight to an edit, and the pane
// as a column or, on a narrow window, a tab beside the transcript.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key, Program, needDisplay, settles, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { rowTitles, titleArea } from './library-support.mjs';
import { moveTo, press as pressAndMove } from './clips-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const PANE = 'aside[aria-label="Chapters and highlights"]';
const VOD = {
  title: 'Chaptered',
  duration: 600,
  channel: 'ann',
  lines: [[2, 4, 'Hello and welcome']],
  stretches: [[0, null, 'done']],
  // The first chapter at 0:01, so YouTube would not take the list as it is.
  chapters: [[1, 'Intro', null], [60, '  Middle  ', '🎮'], [300, '', null]],
  highlights: [
    [0.2, 0.6, 'Early laugh', 'funny', '', []],
    [70, 82, 'Big play', ' Hype ', 'Chat went wild', ['Ann', 'Bo', 'Cy', 'Di', 'Ed']],
    [320, 330, 'Quiet end', '', '', []],
  ],
};

let vodId;

async function start(theme, width) {
  const p = await Program.start({
    window: { width, height: 860 },
    screen: { width, height: 860 },
    prepare: (p) => {
      readyData(p, { settings: { theme } });
      [vodId] = p.seedLibrary({ vods: [VOD] });
    },
  });
  await waitFor(async () => (await rowTitles(p)).length === 1, 'the VOD row');
  await (await titleArea(p, VOD.title)).click();
  await p.waitFor('[data-slot="transcript"]');
  return p;
}

// The pane's rows as short texts: "before", "chapter Title" or "highlight Title", with the
// highlight rows' indent.
const outline = (p) =>
  p.page((_h, pane) =>
    [...document.querySelectorAll(`${pane} .entry`)].map((e) =>
      e.classList.contains('before')
        ? 'before'
        : `${e.classList.contains('chapter') ? 'chapter' : 'highlight'} ${e.querySelector('.title').textContent}${e.classList.contains('indent') ? ' (under)' : ''}`,
    ),
  PANE);
const KEYS = { ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, Home: Key.HOME, End: Key.END };
const press = (p, name) => p.keys(KEYS[name] ?? name);
const focused = (p) =>
  p.page(() => {
    const el = document.activeElement;
    return el?.dataset?.main ? el.closest('.entry').querySelector('.title').textContent : null;
  });
const focusMain = (p, title) =>
  p.page((_h, t) => {
    const entry = [...document.querySelectorAll('.entry')].find((e) => e.querySelector('.title')?.textContent === t);
    entry.querySelector('[data-main]').focus();
    return true;
  }, title);

test('a wide window shows the outline as a column: groups, copying, keys and adding to an edit', OPTIONS, async () => {
  const p = await start('light', 1600);
  try {
    await p.waitFor(`.pane-column ${PANE}`);
    await settles(() => outline(p), [
      'before',
      'highlight Early laugh (under)',
      'chapter Intro',
      'chapter Middle',
      'highlight Big play (under)',
      'chapter Untitled chapter',
      'highlight Quiet end (under)',
    ]);
    assert.match(await p.text(`${PANE} .before`), /Before the first chapter\s*1/);
    assert.match(await p.text(`${PANE} .head`), /Chapters 3 · Highlights 3\s*Copy chapters/);
    assert.equal(await p.page(() => document.querySelectorAll('[role="tablist"]').length), 0);
    // " Hype " is hype; five people show four faces and +1; the length of 0.4 s is 1 s.
    const big = await p.page((_h, pane) => {
      const e = [...document.querySelectorAll(`${pane} .highlight`)].find((x) => x.textContent.includes('Big play'));
      return { emoji: e.querySelector('.emoji').textContent, faces: e.querySelectorAll('.faces .avatar').length, more: e.querySelector('.more')?.textContent };
    }, PANE);
    assert.deepEqual(big, { emoji: '🔥', faces: 4, more: '+1' });
    assert.match(await p.text(`${PANE} .highlight .line`), /^0:00 · 1 s/);
    await shot(p, 'chapters-column-light');

    // Copying: the toast says why YouTube would not take it, the clipboard holds the list.
    await p.$(`${PANE} .head button.link`).click();
    await settles(() => p.text('.toast .message'), 'Copied. YouTube shows chapters only when the first is at 0:00.');
    await settles(() => p.clipboard(), '0:01 Intro\n1:00 Middle\n5:00 Untitled chapter');

    // The keys walk the rows; ArrowLeft and ArrowRight fold and unfold a chapter.
    await focusMain(p, 'Early laugh');
    const walk = [
      ['ArrowDown', 'Intro'],
      ['ArrowDown', 'Middle'],
      ['End', 'Quiet end'],
      ['ArrowDown', 'Quiet end'],
      ['ArrowLeft', 'Untitled chapter'],
      ['Home', 'Early laugh'],
      ['ArrowUp', 'Early laugh'],
    ];
    for (const [key, want] of walk) {
      await press(p, key);
      await settles(() => focused(p), want);
    }
    await focusMain(p, 'Middle');
    await press(p, 'ArrowLeft');
    await settles(async () => (await outline(p)).includes('highlight Big play (under)'), false);
    assert.equal(await p.page(() => document.activeElement.closest('.entry').querySelector('.fold').getAttribute('aria-expanded')), 'false');
    await press(p, 'ArrowRight');
    await settles(async () => (await outline(p)).includes('highlight Big play (under)'), true);
    // A highlight opens with ArrowRight to show why and who; ArrowLeft closes it again.
    await press(p, 'ArrowDown');
    await settles(() => focused(p), 'Big play');
    await press(p, 'ArrowRight');
    await settles(() => p.page(() => document.querySelector('.details .why')?.textContent ?? null), 'Chat went wild');
    assert.equal(await p.page(() => document.querySelectorAll('.details .chip').length), 5);
    await shot(p, 'chapters-details-light');
    await press(p, 'ArrowLeft');
    await settles(() => p.page(() => document.querySelectorAll('.details').length), 0);
    assert.equal(await focused(p), 'Big play');

    // A right click opens the highlight's menu; Escape gives the row its focus back.
    const main = await p.page(() => document.activeElement);
    await p.actions((a) => a.contextClick(main));
    await settles(
      () => p.page(() => [...document.querySelectorAll('[role="menu"][aria-label="Highlight menu"] [role="menuitem"]')].map((b) => b.textContent.trim())),
      ['Play from 1:10', 'Add to edit… A'],
    );
    await p.keys(Key.ESCAPE);
    await settles(() => focused(p), 'Big play');

    // A: add it to a new edit, on its timeline.
    p.clearSent();
    await p.keys('a');
    await p.waitFor('[aria-label="Add to an edit"] button');
    const choose = (text) =>
      p.page((_h, t) => {
        const b = [...document.querySelectorAll('[aria-label="Add to an edit"] button')].find((x) => x.textContent.includes(t));
        b?.click();
        return !!b;
      }, text);
    await waitFor(() => choose('New edit'), 'New edit');
    await waitFor(() => choose('Timeline, at the end'), 'the timeline');
    await waitFor(() => p.sent('put_in_edit').length === 1, 'the put');
    assert.deepEqual(p.sent('put_in_edit')[0].args.items, [{ kind: 'highlight', vodId, start: 70, end: 82, title: 'Big play' }]);
    await settles(() => focused(p), 'Big play');
  } finally {
    await p.close();
  }
});

test("a highlight's button dragged onto an edit's row puts it there", OPTIONS, async () => {
  const p = await start('dark', 1600);
  try {
    const edit = await p.call('create_edit');
    await p.call('add_range_to_edit', { editId: edit.id, vodId, start: 2, end: 4, title: null, index: null });
    await p.waitFor(`[role="option"] [data-edit="${edit.id}"]`);
    const main = await p.waitFor(`${PANE} [data-main^="highlight:"][title^="Play from 1:10"]`);
    assert.match(await main.getAttribute('title'), /drag it into an edit/);
    p.clearSent();
    await pressAndMove(p, `${PANE} [data-main^="highlight:"][title^="Play from 1:10"]`);
    const drop = `[data-edit-drop="${edit.id}"]`;
    await p.waitFor(drop);
    assert.equal(await p.page((h) => JSON.stringify(h.clips.carrying)), JSON.stringify({ start: 70, end: 82 }));
    await moveTo(p, drop);
    await waitFor(() => p.page((_h, s) => document.querySelector(s).classList.contains('current'), drop), 'the row lit');
    await shot(p, 'chapters-highlight-carried-dark');
    await p.mouse('mouseup', 1);
    await waitFor(() => p.sent('put_in_edit').length === 1, 'the put');
    assert.deepEqual(p.sent('put_in_edit')[0].args.items, [{ kind: 'highlight', vodId, start: 70, end: 82, title: 'Big play' }]);
    await waitFor(async () => (await p.call('get_edit', { id: edit.id })).pieces.length === 2, 'the highlight in the edit');
    // The release after the carry plays nothing.
    assert.equal(p.sent('twitch_clip_video').length, 0);
    assert.equal(await p.page(() => !!document.querySelector('[data-video], [data-site]')), false);
  } finally {
    await p.close();
  }
});

test('at 1439 px with the library shown the pane is a tab; hiding the library makes it a column', OPTIONS, async () => {
  const p = await start('dark', 1439);
  try {
    await p.waitFor('[role="tablist"]');
    assert.equal(await p.label('[role="tablist"]'), 'Transcript, or chapters & highlights');
    assert.deepEqual(
      await p.page(() => [...document.querySelectorAll('[role="tab"]')].map((t) => [t.textContent, t.getAttribute('aria-selected')])),
      [
        ['Transcript', 'true'],
        ['Chapters & highlights', 'false'],
      ],
    );
    assert.equal(await p.page((_h, pane) => !!document.querySelector(`.pane-column ${pane}`), PANE), false);

    await p.$('[role="tab"]:nth-child(2)').click();
    await settles(() => p.page((_h, pane) => !!document.querySelector(`.tab-pane ${pane}:not([hidden]) .entry`), PANE), true);
    assert.equal(await p.page(() => document.activeElement?.textContent), 'Chapters & highlights');
    // The transcript folds to its heading.
    const lineShown = () =>
      p.page(() => {
        const line = [...document.querySelectorAll('.transcript .row .line')].find((l) => l.textContent.includes('Hello and welcome'));
        return !!line && line.getBoundingClientRect().height > 0 && getComputedStyle(line).visibility === 'visible';
      });
    assert.equal(await p.page(() => document.querySelector('.transcript .columns').getBoundingClientRect().height), 0);
    assert.equal(await lineShown(), false);
    await shot(p, 'chapters-tab-dark');
    // ArrowLeft goes back to the transcript.
    await press(p, 'ArrowLeft');
    await settles(() => p.page(() => document.querySelector('[role="tab"][aria-selected="true"]').textContent), 'Transcript');
    await settles(lineShown, true);

    await p.$('.library-edge').click();
    await p.waitFor(`.pane-column ${PANE} .entry`);
    assert.equal(await p.page(() => document.querySelectorAll('[role="tablist"]').length), 0);
    assert.equal(await p.label('.pane-edge'), 'Hide chapters and highlights');
    await shot(p, 'chapters-column-dark');
  } finally {
    await p.close();
  }
});
