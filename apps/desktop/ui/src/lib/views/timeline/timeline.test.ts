import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Mark } from '$lib/stores/marks.svelte';
import { tickStep, ticks } from '$lib/timeline/math';
import { formatTime } from '$lib/util/text';
import { barBox, liveBand, resized, slotFor, slotTime, type Band } from './bands';
import { ExactFrames, REST_MS } from './scrub.svelte';
import {
  at,
  dragView,
  followView,
  glyphGroups,
  panView,
  place,
  setView,
  shownChapters,
  viewForDuration,
  zoomView,
} from './view';
import { chapterHitAt, LabelFits, layoutChapters } from './chaptersLayer';
import { cutBoxes, hitAt, layoutMarks, notchOutlines } from './marksLayer';

const near = (got: { start: number; span: number }, want: { start: number; span: number }) => {
  expect(got.start).toBeCloseTo(want.start, 9);
  expect(got.span).toBeCloseTo(want.span, 9);
};

describe('the window', () => {
  it.each([
    // start, span, duration → start, span
    [0, 100, 600, 0, 100],
    [-5, 100, 600, 0, 100], // not before 0
    [550, 100, 600, 500, 100], // not past the end
    [10, 3, 600, 10, 10], // never under 10 s
    [0, 900, 600, 0, 600], // never over the whole
    [2, 3, 9, 0, 9], // a document under 10 s is always whole
  ])('setView(%s, %s) of %s s is %s + %s', (a, b, d, start, span) => near(setView(a, b, d), { start, span }));

  it('keeps a growing document whole while it was shown whole', () => {
    near(viewForDuration({ start: 0, span: 100 }, 100, 160), { start: 0, span: 160 });
    near(viewForDuration({ start: 20, span: 50 }, 100, 160), { start: 20, span: 50 });
    near(viewForDuration({ start: 40, span: 50 }, 100, 60), { start: 10, span: 50 }); // clamped to the shorter end
  });

  it.each([
    // window, time → new start (null: it stays)
    [{ start: 100, span: 100 }, 150, null],
    [{ start: 100, span: 100 }, 192, null], // 92 % is still inside
    [{ start: 100, span: 100 }, 193, 185], // past 92 %: the playhead at 8 %
    [{ start: 100, span: 100 }, 50, 42], // before the window
    [{ start: 0, span: 600 }, 599, null], // the whole shown: nothing to follow
  ])('following %o at %s moves to %s', (v, t, start) => {
    const got = followView(v, t, 600);
    if (start === null) expect(got).toBeNull();
    else near(got!, { start, span: v.span });
  });

  it('zooms by e per 300 of wheel around the pointer, never beyond the whole', () => {
    const out = zoomView({ start: 100, span: 100 }, 0.25, 300, 3600);
    near(out, { start: 125 - 25 * Math.E, span: 100 * Math.E });
    const r = (v: { start: number; span: number }) => v.start + 0.25 * v.span;
    expect(r(out)).toBeCloseTo(125, 9); // the time under the pointer kept its place
    near(zoomView({ start: 0, span: 500 }, 0.5, 300, 600), { start: 0, span: 600 });
    near(zoomView({ start: 0, span: 9 }, 0.5, -300, 9), { start: 0, span: 9 }); // 9 s cannot zoom
    near(zoomView({ start: 0, span: 12 }, 0, -3000, 600), { start: 0, span: 10 });
  });

  it('drags the middle button: 120 px up zooms in by e, the press time stays under the pointer', () => {
    near(dragView(300, 100 * Math.E, -120, 0.5, 3600), { start: 250, span: 100 });
    near(dragView(300, 100, 0, 0.5, 3600), { start: 250, span: 100 }); // sideways only pans
    near(panView({ start: 100, span: 100 }, 50, 500, 3600), { start: 110, span: 100 });
  });
});

describe('what the window shows', () => {
  const h = (id: number, start: number) => ({ id, start });

  it.each([
    // starts (s) on a 1000 px bar over 100 s (10 px a second) → groups of ids
    [[10, 10.5, 11.3], [[1, 2, 3]]], // within 14 px of the first
    [
      [10, 10.5, 11.3, 11.45],
      [[1, 2, 3], [4]],
    ], // 14.5 px from the first, though close to the third
    [
      [10, 11.4],
      [[1], [2]],
    ], // exactly 14 px starts a new group
    [
      [30, 10],
      [[2], [1]],
    ], // sorted by place
  ])('glyph groups of %o are %o', (starts, want) => {
    const items = starts.map((s, i) => h(i + 1, s));
    const groups = glyphGroups(items, (t) => t * 10, 1000);
    expect(groups.map((g) => g.map((x) => x.id))).toEqual(want);
  });

  it('groups nothing without a bar width', () => {
    expect(glyphGroups([h(1, 1), h(2, 1.01)], (t) => t, 0).length).toBe(2);
  });

  it.each([
    // span, width → the labels
    [60, 640, ['0:00', '0:10', '0:20', '0:30', '0:40', '0:50', '1:00']],
    [36_000, 300, ['0:00', '4:00:00', '8:00:00']],
    [10, 1000, ['0:00', '0:01', '0:02', '0:03', '0:04', '0:05', '0:06', '0:07', '0:08', '0:09', '0:10']],
  ])('a %s s window on %s px is labelled %o', (span, width, want) => {
    expect(ticks(0, span, tickStep(span, width)).map(formatTime)).toEqual(want);
  });

  const mark = (id: number, start: number, source = 'user'): Mark => ({
    id,
    vod_id: 1,
    kind: 'chapter',
    start,
    text: null,
    end: null,
    source,
  });

  it('lays chapters out by display start, ending at the next, imported ones alternating', () => {
    const list = [mark(1, 0, 'annotations'), mark(2, 60, 'annotations'), mark(3, 100), mark(4, 200, 'annotations')];
    const got = shownChapters(list, 300);
    expect(got.map((c) => [c.mark.id, c.start, c.end, c.parity])).toEqual([
      [1, 0, 60, 0],
      [2, 60, 100, 1],
      [3, 100, 200, 0],
      [4, 200, 300, 0],
    ]);
    // Dragged past the next one, a chapter takes its new place in the order.
    expect(shownChapters(list, 300, { id: 2, at: 150 }).map((c) => [c.mark.id, c.end])).toEqual([
      [1, 100],
      [3, 150],
      [2, 200],
      [4, 300],
    ]);
  });
});

describe('bands', () => {
  const band = (id: number, start: number, end: number): Band => ({ id, start, end, label: `b${id}` });
  const bands = [band(1, 0, 10), band(2, 10, 30), band(3, 30, 40)];

  it.each([
    // dragged id, time → slot among the others, insertion line
    [1, 0, 0, 10], // before the middle of band 2 (at 20)
    [1, 25, 1, 30],
    [1, 39, 2, 40], // after every other band: the end of the last
    [3, 4, 0, 0],
    [3, 12, 1, 10], // band 2's middle (20) is after 12
    [2, 36, 2, 40],
  ])('band %s dragged to %s s lands in slot %s, the line at %s s', (id, t, slot, line) => {
    expect(slotFor(bands, id, t)).toBe(slot);
    expect(slotTime(bands, id, slot)).toBe(line);
  });

  it('puts the insertion line at 0 with no other band', () => {
    expect(slotTime([band(1, 0, 5)], 1, 0)).toBe(0);
  });

  it.each([
    // range, side, delta → start, end
    [{ start: 10, end: 20, max: 100 }, 'end', -9.8, 10, 10.5], // the 0.5 s floor
    [{ start: 10, end: 20, max: 100 }, 'start', 9.8, 19.5, 20],
    [{ start: 10, end: 20, max: 100 }, 'start', -11, 0, 20], // not before 0
    [{ start: 10, end: 95, max: 100 }, 'end', 20, 10, 100], // not past the VOD's end
    [{ start: 10, end: 95, max: null }, 'end', 20, 10, 115], // no end known: no bound
    [{ start: 10, end: 20, max: 100 }, 'end', 0.01, 10, 20], // snapped to the frame
    [{ start: 10, end: 20, max: 100 }, 'end', 0.02, 10, 20 + 1 / 30],
  ] as const)('resizing %o at its %s by %s gives %s–%s', (from, side, delta, start, end) => {
    const got = resized(from, side, delta, 30);
    expect(got.start).toBeCloseTo(start, 9);
    expect(got.end).toBeCloseTo(end, 9);
  });

  it('slides the other bands with the moving edge while a band is resized', () => {
    const live = { index: 1, ds: 0, de: 2 }; // band 2's end moved 2 s later
    expect(liveBand(bands[1], 1, live, 10)).toEqual({ start: 10, end: 32, shift: 0 });
    expect(liveBand(bands[2], 2, live, 10)).toEqual({ start: 30, end: 40, shift: 20 });
    expect(liveBand(bands[0], 0, live, 10)).toEqual({ start: 0, end: 10, shift: 0 });
    expect(liveBand(bands[0], 0, { index: 1, ds: -1, de: 0 }, 10).shift).toBe(-10);
  });

  it('starts a carry from the band on the bar, at least 4 px wide', () => {
    const bar = { left: 100, top: 50, width: 1000 };
    expect(barBox(10, 30, { start: 0, span: 100 }, bar)).toEqual({ left: 200, top: 50, width: 200, height: 48 });
    expect(barBox(-10, 0.1, { start: 0, span: 100 }, bar)).toEqual({ left: 100, top: 50, width: 4, height: 48 });
    expect(barBox(90, 200, { start: 0, span: 100 }, bar).width).toBe(100);
  });
});

describe('the exact frame', () => {
  afterEach(() => vi.useRealTimers());

  function fetcher(answers: ({ exact: boolean; time: number } | null)[]) {
    const asked: number[] = [];
    const closed: number[] = [];
    const frames = new ExactFrames({
      preview: async (_doc, time, width, height) => {
        asked.push(time);
        expect([width, height]).toEqual([4 * 88, 88]);
        const a = answers.shift() ?? null;
        return a && { time: a.time, exact: a.exact, pixels: {} as ImageData };
      },
      bitmap: async () => {
        const id = asked.length;
        return { close: () => closed.push(id) } as unknown as ImageBitmap;
      },
      dpr: () => 2,
    });
    return { frames, asked, closed };
  }
  const doc = { kind: 'vod' as const, id: 1 };

  it('asks only once the pointer rests, and keeps the last exact frame over inexact answers', async () => {
    vi.useFakeTimers();
    const { frames, asked, closed } = fetcher([
      { exact: true, time: 5 },
      { exact: false, time: 6 },
    ]);
    frames.want(doc, 4);
    frames.want(doc, 5); // moved on before resting
    await vi.advanceTimersByTimeAsync(REST_MS - 1);
    expect(asked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(asked).toEqual([5]);
    expect(frames.frame?.time).toBe(5);
    frames.want(doc, 5); // the same want changes nothing
    await vi.advanceTimersByTimeAsync(REST_MS);
    expect(asked).toEqual([5]);
    // Moving on drops the frame and releases its picture.
    frames.want(doc, 6);
    expect(frames.frame).toBeNull();
    expect(closed).toEqual([1]);
    await vi.advanceTimersByTimeAsync(REST_MS);
    expect(asked).toEqual([5, 6]);
    expect(frames.frame).toBeNull(); // not exact: nothing
    frames.clear();
  });
});

describe('the marks canvas', () => {
  const m = (id: number, kind: Mark['kind'], start: number, category: string | null = null): Mark =>
    ({ id, vod_id: 1, kind, start, text: null, end: null, source: 'user', category }) as Mark;
  const cuts = [m(1, 'cut', 5), m(2, 'cut', 10), m(3, 'cut', 20), m(4, 'cut', 30), m(5, 'cut', 31)];
  const stars = [m(10, 'highlight', 20), m(11, 'highlight', 90)];
  const glyph = (id: number, start: number) => ({ h: m(id, 'highlight', start, 'hype'), start });
  const base = {
    view: { start: 10, span: 20 }, // 10 px a second on a 200 px bar
    width: 200,
    height: 46,
    cuts,
    stars,
    glyphs: [[glyph(20, 25), glyph(21, 25.5)]],
    startOf: (x: Mark) => x.start,
    left: () => false,
    hovered: (id: number) => id === 10,
    emoji: () => 'E',
    measure: (text: string) => text.length * 8,
  };

  it('lays out only the marks in the window, its ends included, and none kept as elements', () => {
    const drawn = layoutMarks(base);
    expect(drawn.map((d) => [d.kind, d.id, d.x])).toEqual([
      ['cut', 2, 0],
      ['cut', 3, 100],
      ['cut', 4, 200],
      ['emoji', 20, 150],
      ['star', 10, 100],
    ]);
    expect(drawn.find((d) => d.id === 10)).toMatchObject({
      hovered: true,
      box: { left: 94, top: 0, width: 12, height: 12 },
    });
    const group = drawn.find((d) => d.id === 20);
    expect(group).toMatchObject({
      count: 2,
      box: { left: 145, top: 11, width: 10, height: 16 },
      badge: { left: 149, top: 7, width: 14, height: 12 },
    });
    expect(layoutMarks({ ...base, left: (id) => id === 3 || id === 21 }).map((d) => d.id)).toEqual([2, 4, 10]);
    expect(layoutMarks({ ...base, width: 0 })).toEqual([]);
  });

  it.each([
    // bar x, y → the mark hit (null: none)
    [100, 5, 10], // the star lies over the cut at the same time
    [100, 30, 3], // below the star: the cut
    [94, 30, 3], // a cut's hit area reaches 6 px before its line
    [106.9, 30, 3], // and 7 px after it
    [107, 30, null],
    [150, 20, 20], // the glyph
    [160, 8, 20], // its badge
    [150, 40, null],
    [195, 40, 4], // the last cut, drawn on the window's end
  ])('at (%s, %s) the pointer is on %s', (x, y, id) => {
    expect(hitAt(layoutMarks(base), x, y)?.id ?? null).toBe(id);
  });
});

describe('the chapters canvas', () => {
  const chapter = (id: number, start: number, text: string | null, source = 'user'): Mark =>
    ({ id, vod_id: 1, kind: 'chapter', start, text, end: null, source, category: null }) as Mark;
  // A 100 s window from 100 s on a 200 px lane: 2 px a second.
  const view = { start: 100, span: 100 };
  const shown = shownChapters(
    [
      chapter(1, 50, 'Before'),
      chapter(2, 110, '  '),
      chapter(3, 120, 'Long one'),
      chapter(4, 190, 'Imported', 'annotations'),
      chapter(5, 195, 'Next', 'annotations'),
    ],
    400,
  ).flatMap((c) => {
    const box = place(c.start, c.end, view);
    return box ? [{ c, box }] : [];
  });
  const base = { shown, handleAt: (t: number) => at(t, view), laneWidth: 200, live: () => false };

  it('draws the chapters narrower than their icon needs, each with its shade and its start when in the window', () => {
    expect(layoutChapters(base).map((d) => [d.id, d.left, d.width, d.handle, d.shade, d.text, d.untitled])).toEqual([
      [1, 0, 20, null, 'own', 'Before', false], // begun before the window: no start
      [2, 20, 20, 20, 'own', 'Untitled chapter', true],
      [4, 180, 10, 180, 'imported', 'Imported', false],
      [5, 190, 10, 190, 'other', 'Next', false],
    ]); // chapter 3, 140 px wide, is an element
    expect(layoutChapters({ ...base, live: (id) => id === 2 }).map((d) => d.id)).toEqual([1, 4, 5]);
    expect(layoutChapters({ ...base, laneWidth: 0 })).toEqual([]);
    // Narrower in all: every chapter drawn.
    expect(layoutChapters({ ...base, laneWidth: 40 }).map((d) => d.id)).toEqual([1, 2, 3, 4, 5]);
  });

  it.each([
    // lane x, y → what is hit (null: nothing)
    [10, 10, 1, 'band'],
    [16, 10, 2, 'start'], // a start's handle reaches 4 px before it
    [24.9, 10, 2, 'start'], // and 5 px after
    [25, 10, 2, 'band'],
    [186, 10, 5, 'start'], // the later start lies over the earlier one
    [184.9, 10, 4, 'start'],
    [10, 20, null, null], // below the lane
    [100, 10, null, null], // the element's place
  ])('at (%s, %s) the pointer is on %s (%s)', (x, y, id, part) => {
    const hit = chapterHitAt(layoutChapters(base), x, y);
    expect(hit ? [hit.id, hit.part] : [null, null]).toEqual([id, part]);
  });

  it.each([
    // room → label (every code point 5 px, the ellipsis 4)
    [100, 'Chapter 🎮', false], // fits whole
    [45, 'Chapter 🎮', false], // exactly
    [43, 'Chapter…', false], // cut on whole code points
    [13.9, 'C…', false],
    [8.9, '…', false],
    [3.9, 'Chapter 🎮', true], // narrower than the ellipsis: cut by the box
  ])('in %s px a label shows %s', (room, text, cut) => {
    const fits = new LabelFits();
    const measure = (s: string) => (s === '…' ? 4 : Array.from(s).length * 5);
    expect(fits.fit('Chapter 🎮', room, '11px f', measure)).toEqual({ text, cut });
  });
});

describe('the cuts drawn', () => {
  it.each([
    { why: 'none', lefts: [], line: 1, boxes: [] },
    { why: 'side by side', lefts: [3, 4, 5], line: 1, boxes: [[3, 6]] },
    {
      why: 'a pixel apart',
      lefts: [3, 5],
      line: 1,
      boxes: [
        [3, 4],
        [5, 6],
      ],
    },
    { why: 'on one pixel, and overlapping', lefts: [3, 3, 4], line: 2, boxes: [[3, 6]] },
    {
      why: 'out of order',
      lefts: [5, 3],
      line: 1,
      boxes: [
        [5, 6],
        [3, 4],
      ],
    },
  ])('lines $why are the boxes $boxes', ({ lefts, line, boxes }) => {
    expect(cutBoxes(lefts, line)).toEqual(boxes);
  });

  // Whether a point is inside any of the outlines, by their winding.
  const inside = (outlines: [number, number][][], x: number, y: number) =>
    outlines.some((o) => {
      let winding = 0;
      for (let k = 0; k < o.length; k++) {
        const [ax, ay] = o[k];
        const [bx, by] = o[(k + 1) % o.length];
        const side = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
        if (ay <= y && by > y && side > 0) winding++;
        else if (ay > y && by <= y && side < 0) winding--;
      }
      return winding !== 0;
    });

  it.each([
    ['far apart', [10.5, 40.5, 80.5]],
    ['side by side', [10.5, 11.5, 12.5, 13.5, 30.5]],
    ['some on one pixel, some just touching', [10.5, 10.5, 12.5, 19.5, 28.5, 28.5, 33.5]],
    ['out of order', [40.5, 10.5, 12.5]],
  ])('notches %s hold exactly what their triangles hold', (_name, tips) => {
    const half = 4.5;
    const deep = 6;
    const outlines = notchOutlines(tips, half, deep);
    const inTriangle = (x: number, y: number) =>
      y > 0 && y < deep && tips.some((t) => Math.abs(x - t) < half * (1 - y / deep));
    const wrong: string[] = [];
    let inked = 0;
    for (let x = 0; x < 90; x += 0.173)
      for (let y = 0.031; y < deep; y += 0.137) {
        if (inTriangle(x, y)) inked++;
        if (inside(outlines, x, y) !== inTriangle(x, y)) wrong.push(`(${x.toFixed(3)}, ${y.toFixed(3)})`);
      }
    expect(wrong.slice(0, 5)).toEqual([]);
    expect(inked).toBeGreaterThan(500);
  });
});
