import { describe, expect, it } from 'vitest';
import type { Mark } from '$lib/stores/marks.svelte';
import {
  addableEnd,
  categoryEmoji,
  chapterEntries,
  chapterIndex,
  copiedText,
  groupKey,
  groups,
  hasDetails,
  highlightEntries,
  highlightsNow,
  lengthText,
  openOrFocus,
  rows,
  rowStep,
  type Entry,
} from './outline';
import { copyChapters } from './copy';
import { paneLabel, paneMode, panePossible, tabLabel } from './paneLayout';
import { PointedMark } from './pointed.svelte';

let nextId = 1;
function mark(kind: Mark['kind'], start: number, more: Partial<Mark> = {}): Mark {
  return { id: nextId++, vod_id: 1, kind, start, text: null, end: null, source: 'annotations', ...more };
}

describe('entries', () => {
  it('titles, trims and ends chapters', () => {
    const marks = [
      mark('chapter', 60, { text: '  Second  ' }),
      mark('cut', 10),
      mark('chapter', 0, { text: '   ', icon: '🎮' }),
      mark('highlight', 5),
    ];
    const got = chapterEntries(marks, 100).map(({ start, end, title, icon }) => [start, end, title, icon]);
    expect(got).toEqual([
      [0, 60, 'Untitled chapter', '🎮'],
      [60, 100, 'Second', null],
    ]);
  });

  it.each([
    [0, null],
    [null, null],
    [90, 90],
  ])('the last chapter with duration %j ends at %j', (duration, end) => {
    expect(chapterEntries([mark('chapter', 5)], duration).at(-1)!.end).toBe(end);
  });

  it('defaults a highlight and drops blank notes', () => {
    const [h] = highlightEntries([mark('highlight', 3, { text: ' ', note: '   ', category: ' Hype ', cast: ['Ann'] })]);
    expect(h).toMatchObject({ title: 'Highlight', why: null, category: 'Hype', cast: ['Ann'], end: null });
  });

  it('orders by start, then end (none is the start), then id', () => {
    const a = mark('highlight', 5, { end: 9 });
    const b = mark('highlight', 5);
    const c = mark('highlight', 5, { end: 7 });
    const d = mark('highlight', 5);
    expect(highlightEntries([a, c, d, b]).map((h) => h.id)).toEqual([b.id, d.id, c.id, a.id]);
  });
});

describe('groups and rows', () => {
  const c1 = mark('chapter', 5, { text: 'One' });
  const c2 = mark('chapter', 20, { text: 'Two' });
  const early = mark('highlight', 3);
  const atStart = mark('highlight', 20 - 0.000001);
  const inside = mark('highlight', 10);
  const chapters = chapterEntries([c1, c2], 30);
  const highlights = highlightEntries([early, atStart, inside]);
  const g = groups(chapters, highlights);

  it('puts highlights before every chapter in a leading group, and a start within 0.000001 in the chapter', () => {
    expect(g.map((x) => [groupKey(x), x.highlights.map((h) => h.id)])).toEqual([
      [-1, [early.id]],
      [c1.id, [inside.id]],
      [c2.id, [atStart.id]],
    ]);
  });

  it('has no leading group when nothing comes before the first chapter', () => {
    expect(groups(chapters, highlightEntries([inside])).map(groupKey)).toEqual([c1.id, c2.id]);
  });

  it('flattens with folded groups left closed', () => {
    const ids = (collapsed: number[]) => rows(g, new Set(collapsed)).map((r) => r.id);
    expect(ids([])).toEqual([early.id, c1.id, inside.id, c2.id, atStart.id]);
    expect(ids([-1, c1.id])).toEqual([c1.id, c2.id, atStart.id]);
  });
});

describe('the playhead', () => {
  const chapters = [{ start: 5 }, { start: 10 }];
  it.each([
    [0, -1],
    [5 - 0.000001, 0],
    [9.99, 0],
    [10, 1],
    [500, 1],
  ])('at %j is in chapter %j', (t, want) => expect(chapterIndex(chapters, t)).toBe(want));

  it.each([
    [2, []],
    [3, [1, 2]],
    [4.5, [1]],
    [5, []],
  ])('at %j the highlights %j are playing', (t, want) => {
    const hs = highlightEntries([
      mark('highlight', 3, { id: 1, end: 5 }),
      mark('highlight', 3, { id: 2, end: 4 }),
      mark('highlight', 3, { id: 3 }),
    ]);
    expect(highlightsNow(hs, t).sort()).toEqual(want);
  });
});

describe('texts', () => {
  it.each([
    [0, 0.4, '1 s'],
    [10, 22, '12 s'],
    [0, 59.6, '1:00'],
    [0, 3725, '1:02:05'],
    [5, null, ''],
    [5, 5, ''],
    [5, 4, ''],
  ])('from %j to %j lasts %j', (start, end, want) => expect(lengthText(start, end)).toBe(want));

  it.each([
    [' Hype ', '🔥'],
    ['FUNNY', '😂'],
    ['visual', '👀'],
    ['toString', '⭐'],
    ['unknown', '⭐'],
    [null, '⭐'],
  ])('category %j shows %s', (category, want) => expect(categoryEmoji(category)).toBe(want));

  it.each([
    [[0.9, 10, 20], "Copied, for the video's description on YouTube."],
    [[1, 10, 20], 'Copied. YouTube shows chapters only when the first is at 0:00.'],
    [[1, 10], 'Copied. YouTube shows chapters only when the first is at 0:00.'],
    [[0, 10], 'Copied. YouTube shows chapters only when there are three or more.'],
    [[], 'Copied. YouTube shows chapters only when there are three or more.'],
  ])('chapters at %j answer %j', (starts, want) => expect(copiedText(starts.map((start) => ({ start })))).toBe(want));

  it.each([
    [{ why: null, cast: [], category: null }, false],
    [{ why: 'why', cast: [], category: null }, true],
    [{ why: null, cast: ['Ann'], category: null }, true],
    [{ why: null, cast: [], category: 'hype' }, true],
  ])('details of %j: %j', (h, want) =>
    expect(hasDetails({ ...highlightEntries([mark('highlight', 0)])[0], ...h })).toBe(want),
  );
});

describe('adding to an edit', () => {
  it.each([
    [{ start: 5, end: 8 }, undefined, 8],
    [{ start: 5, end: null }, 40, 40],
    [{ start: 5, end: null }, undefined, null],
    [{ start: 5, end: null }, 5, null],
  ])('%j with the range ending at %j ends at %j', (h, rangeEnd, want) =>
    expect(addableEnd(h, () => rangeEnd)).toBe(want),
  );
});

describe('row keys', () => {
  it.each([
    [2, 5, 'ArrowUp', 1],
    [0, 5, 'ArrowUp', 0],
    [2, 5, 'ArrowDown', 3],
    [4, 5, 'ArrowDown', 4],
    [2, 5, 'Home', 0],
    [2, 5, 'End', 4],
    [2, 5, 'PageDown', null],
    [0, 0, 'Home', null],
  ])('from %j of %j, %s goes to %j', (i, n, key, want) => expect(rowStep(i, n, key)).toBe(want));

  const [chapter] = chapterEntries([mark('chapter', 0)], 10);
  const [withDetails, plain] = highlightEntries([mark('highlight', 1, { note: 'why' }), mark('highlight', 2)]);
  const list: Entry[] = [chapter, withDetails, plain];
  const canOpen = (e: Entry) => e !== plain;
  it.each([
    ['ArrowRight on a closed chapter opens it', 0, 'ArrowRight', [], { toggle: chapter }],
    ['ArrowRight on an open chapter does nothing', 0, 'ArrowRight', [chapter], null],
    ['ArrowLeft on an open chapter closes it', 0, 'ArrowLeft', [chapter], { toggle: chapter }],
    ['ArrowLeft on a closed chapter does nothing', 0, 'ArrowLeft', [], null],
    ['ArrowLeft on an open highlight closes it', 1, 'ArrowLeft', [withDetails], { toggle: withDetails }],
    ['ArrowLeft on a closed highlight goes to its chapter', 1, 'ArrowLeft', [], { focus: 0 }],
    ['ArrowLeft on a plain highlight goes to its chapter', 2, 'ArrowLeft', [], { focus: 0 }],
    ['ArrowRight on a plain highlight does nothing', 2, 'ArrowRight', [], null],
  ])('%s', (_name, index, key, open, want) => {
    expect(openOrFocus(list, index, key, (e) => (open as Entry[]).includes(e), canOpen)).toEqual(want);
  });

  it('ArrowLeft on a highlight with no chapter above does nothing', () => {
    expect(
      openOrFocus(
        [plain],
        0,
        'ArrowLeft',
        () => false,
        () => false,
      ),
    ).toBeNull();
  });
});

describe('pointed mark', () => {
  it('lets the latest view win and clears only its own pointing', () => {
    const p = new PointedMark();
    p.point(1, 'timeline');
    p.point(2, 'column');
    expect([p.id, p.by]).toEqual([2, 'column']);
    p.point(null, 'timeline');
    expect(p.id).toBe(2);
    p.point(null, 'column');
    expect(p.id).toBeNull();
  });
});

describe('pane layout', () => {
  it.each([
    [2, 3, 'Chapters and highlights', 'Chapters & highlights'],
    [2, 0, 'Chapters', 'Chapters'],
    [0, 3, 'Highlights', 'Highlights'],
  ])('%j chapters and %j highlights: %j, tab %j', (c, h, pane, tab) => {
    expect([paneLabel(c, h), tabLabel(c, h)]).toEqual([pane, tab]);
  });

  it.each([
    [1439, false, true, true, 'tab'],
    [1440, false, true, true, 'column'],
    [1439, true, true, true, 'column'],
    [999, true, true, true, 'tab'],
    [1600, false, false, true, null],
    [1000, false, false, true, 'tab'],
    [0, false, true, true, null],
    [1000, false, true, false, null],
  ])('%j px, library hidden %j, possible %j, a document %j: %j', (width, libraryHidden, possible, hasDoc, want) => {
    expect(paneMode({ width, libraryHidden, possible, hasDoc })).toBe(want);
  });

  it.each([
    [false, { held: true, read: true, coming: false, count: 2 }, true],
    [true, { held: true, read: true, coming: false, count: 0 }, false],
    [true, { held: true, read: false, coming: false, count: 0 }, true],
    [true, { held: false, read: false, coming: true, count: 0 }, true],
    [true, { held: false, read: false, coming: false, count: 0 }, false],
  ])('before %j, %j: %j', (before, o, want) => expect(panePossible(before, o)).toBe(want));
});

describe('copying chapters', () => {
  it('writes the list and answers how YouTube takes it', async () => {
    const written: string[] = [];
    const answer = await copyChapters(
      [
        { start: 1, text: 'Intro  \n here' },
        { start: 75, text: null },
      ],
      async (t) => void written.push(t),
    );
    expect(written).toEqual(['0:01 Intro here\n1:15 Untitled chapter']);
    expect(answer).toEqual({ ok: true, text: 'Copied. YouTube shows chapters only when the first is at 0:00.' });
  });

  it('says why a write failed', async () => {
    const answer = await copyChapters([{ start: 0 }], () => Promise.reject('the clipboard is busy'));
    expect(answer).toEqual({ ok: false, text: "Couldn't copy them: the clipboard is busy" });
  });
});
