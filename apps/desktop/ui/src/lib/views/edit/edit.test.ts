import { describe, expect, it } from 'vitest';
import type { Piece } from '$lib/client/records';
import { KeyBindings } from '$lib/keys/bindings.svelte';
import type { KeyStroke } from '$lib/keys/keymap';
import type { Settings } from '$lib/stores/settings.svelte';
import { editKeys, type EditKeyActions, type EditKeyFacts } from './keyOrder';
import {
  bandLoading,
  bandIdOf,
  insertionAt,
  joinedPeaks,
  layBands,
  missingFootage,
  moveTarget,
  shownAt,
  shownStretches,
  stepTarget,
  stretchIn,
  topItems,
} from './pieces';
import { contextLine, edgePicture, renderingText, renderTitle, sourcesOf, type PieceContext } from './texts';

let nextId = 1;
function piece(vod: number, start: number, end: number, more: Partial<Piece> = {}): Piece {
  return {
    id: nextId++,
    edit_id: 1,
    vod_id: vod,
    start,
    end,
    title: null,
    struck: [],
    vod_title: `VOD ${vod}`,
    hole: false,
    group: null,
    ...more,
  };
}
const group = (id: number, title: string | null = 'Clip') => ({ group: { id, title } });
const facts = (openGroup: number | null = null, litVod: number | null = null) => ({
  openGroup,
  litVod,
  duration: () => 600,
});

describe('bands from pieces', () => {
  // A 10 s piece, a clip of three pieces (2 s, 3 s and a 5 s one with 1 s struck), a 4 s piece.
  const a = piece(1, 100, 110, { title: 'Intro' });
  const g1 = piece(2, 0, 2, group(90, 'The clip'));
  const g2 = piece(2, 10, 13, group(90, 'The clip'));
  const g3 = piece(3, 20, 25, { ...group(90, 'The clip'), struck: [[21, 22]], hole: true });
  const b = piece(1, 50, 54, { hole: true });
  const pieces = [a, g1, g2, g3, b];

  it('places each kept part after the ones before it', () => {
    expect(shownStretches(pieces).map((s) => [s.piece.id, s.at, s.vodStart, s.length])).toEqual([
      [a.id, 0, 100, 10],
      [g1.id, 10, 0, 2],
      [g2.id, 12, 10, 3],
      [g3.id, 15, 20, 1],
      [g3.id, 16, 22, 3],
      [b.id, 19, 50, 4],
    ]);
  });

  it('shows a closed clip of three pieces as one band that cannot be trimmed', () => {
    const { bands, members } = layBands(pieces, facts(null, 2));
    expect(bands.map((x) => [x.id, x.start, x.end, x.label, x.group, !!x.range, x.lit, x.hole])).toEqual([
      [a.id, 0, 10, 'Intro', false, true, false, false],
      [90, 10, 19, 'The clip', true, false, true, false],
      [b.id, 19, 23, '', false, true, false, true],
    ]);
    expect(members.get(90)?.map((p) => p.id)).toEqual([g1.id, g2.id, g3.id]);
    expect(bands[0].range).toEqual({ start: 100, end: 110, max: 600 });
  });

  it('shows the open clip piece by piece', () => {
    const { bands, bandOf } = layBands(pieces, facts(90));
    expect(bands.map((x) => [x.id, x.start, x.end, x.inGroup, x.group, x.hole])).toEqual([
      [a.id, 0, 10, false, false, false],
      [g1.id, 10, 12, true, false, false],
      [g2.id, 12, 15, true, false, false],
      [g3.id, 15, 19, true, false, true],
      [b.id, 19, 23, false, false, true],
    ]);
    expect(bandOf.get(g2.id)).toBe(g2.id);
    expect(bandIdOf(g2, null)).toBe(90);
    // The edit keeps the open clip as one item all the same.
    expect(topItems(bands, 90)).toEqual([
      { id: a.id, start: 0, end: 10 },
      { id: 90, start: 10, end: 19 },
      { id: b.id, start: 19, end: 23 },
    ]);
  });

  it.each([
    [0, a.id],
    [9.99, a.id],
    [9.9999995, g1.id],
    [10, g1.id],
    [15.5, g3.id],
    [16, g3.id],
    [30, b.id],
  ])('at %s s the piece is %i', (t, want) => expect(shownAt(shownStretches(pieces), t)?.piece.id).toBe(want));

  it.each([
    ['no cut inside: the whole band', [3, 20], 5, { start: 10, end: 20, whole: true }],
    ['between two cuts', [12, 15, 18], 16, { start: 15, end: 18, whole: false }],
    ['after the last cut', [12], 19.5, { start: 12, end: 20, whole: false }],
    ['at the very end', [12], 20, { start: 12, end: 20, whole: false }],
    ['a cut on the band edge is not inside', [10, 20], 15, { start: 10, end: 20, whole: true }],
  ])('stretch at the playhead, %s', (_, cuts, t, want) =>
    expect(stretchIn({ start: 10, end: 20 }, cuts, t)).toEqual(want),
  );
});

describe('moving pieces', () => {
  const p1 = piece(1, 0, 10);
  const g1 = piece(2, 0, 2, group(91));
  const g2 = piece(2, 5, 7, group(91));
  const g3 = piece(2, 9, 11, group(91));
  const p2 = piece(1, 20, 30);
  const closed = layBands([p1, g1, g2, g3, p2], facts()).bands;
  const open = layBands([p1, g1, g2, g3, p2], facts(91)).bands;

  it.each([
    ['the first band earlier', closed, null, p1.id, -1, null],
    ['the last band later', closed, null, p2.id, 1, null],
    ['a piece later past a closed clip', closed, null, p1.id, 1, { id: p1.id, index: 1 }],
    ['the closed clip earlier', closed, null, 91, -1, { id: 91, index: 0 }],
    ['a piece later past the open clip, which counts once', open, 91, p1.id, 1, { id: p1.id, index: 1 }],
    ['a piece of the open clip later, within it', open, 91, g1.id, 1, { id: g1.id, index: 1 }],
    ['the open clip last piece later', open, 91, g3.id, 1, null],
  ] as const)('by keys: %s', (_, bands, openGroup, id, by, want) =>
    expect(stepTarget(bands, openGroup, id, by)).toEqual(want),
  );

  it.each([
    ['a piece dropped at the end', open, 91, p1.id, 4, { id: p1.id, index: 2 }],
    ['a piece dropped between the open clip and the last piece', open, 91, p2.id, 4, { id: p2.id, index: 2 }],
    [
      'a piece dropped into the middle of the open clip goes before or after it',
      open,
      91,
      p2.id,
      2,
      { id: p2.id, index: 2 },
    ],
    ['a piece of the open clip dropped before it stays first in it', open, 91, g2.id, 0, { id: g2.id, index: 0 }],
    ['a piece of the open clip dropped past it stays last in it', open, 91, g1.id, 4, { id: g1.id, index: 2 }],
  ] as const)('by dragging: %s', (_, bands, openGroup, id, index, want) =>
    expect(moveTarget(bands, openGroup, id, index)).toEqual(want),
  );
});

describe('footage still to come', () => {
  const p = piece(7, 100, 130);
  const q = piece(8, 0, 10, { hole: true });
  const shown = shownStretches([p, q]);
  const plan = [
    { at: 0, length: 10, piece_id: p.id, footage: true },
    { at: 10, length: 10, piece_id: p.id, footage: false },
    { at: 20, length: 10, piece_id: p.id, footage: false },
    { at: 30, length: 10, piece_id: q.id, footage: false },
  ];

  it('counts what the fetch made usable, merges touching entries of a piece and leaves holes out', () => {
    const missing = missingFootage(plan, shown, (vod) => (vod === 7 ? { from: 110, to: 130, usable: 125 } : undefined));
    expect(missing).toEqual([{ pieceId: p.id, start: 10, end: 30, done: 15 }]);
    expect(bandLoading(missing, () => 44)).toEqual(new Map([[44, 0.75]]));
  });

  it('counts nothing for a fetch that does not cover the entry', () => {
    const missing = missingFootage(plan, shown, () => ({ from: 115, to: 130, usable: 129 }));
    expect(missing).toEqual([{ pieceId: p.id, start: 10, end: 30, done: 9 }]);
  });
});

describe('where carried things go in', () => {
  const items = [
    { id: 1, start: 0, end: 10 },
    { id: 2, start: 10, end: 30 },
    { id: 3, start: 30, end: 34 },
  ];
  const bar = { left: 100, width: 400, viewStart: 0, span: 40 };
  it.each([
    ['at the left edge', 100, { index: 0, time: 0 }],
    ['before the first middle', 149, { index: 0, time: 0 }],
    ['past the first middle', 151, { index: 1, time: 10 }],
    ['inside the long item, before its middle', 290, { index: 1, time: 10 }],
    ['past the long item middle', 310, { index: 2, time: 30 }],
    ['past every middle', 450, { index: 3, time: 34 }],
  ])('%s', (_, x, want) => expect(insertionAt(x, bar, items, 34)).toEqual(want));

  it('reads a zoomed bar, and takes time 0 without a width', () => {
    expect(insertionAt(150, { left: 100, width: 400, viewStart: 20, span: 10 }, items, 34)).toEqual({
      index: 2,
      time: 30,
    });
    expect(insertionAt(450, { ...bar, width: 0 }, items, 34)).toEqual({ index: 0, time: 0 });
    expect(insertionAt(450, bar, [], 0)).toEqual({ index: 0, time: 0 });
  });
});

describe('the edit page texts', () => {
  const at = (more: Partial<PieceContext> = {}): PieceContext => ({
    index: 1,
    count: 3,
    label: 'Intro',
    vodTitle: 'Stream',
    group: null,
    open: false,
    hole: false,
    ...more,
  });
  const ok = { status: 'ready', error: null };
  it.each([
    ['a piece', ok, at(), 'Piece 2 of 3 · Intro · Stream'],
    ['a piece of a closed clip', ok, at({ group: 'Best bits' }), 'Piece 2 of 3 · Intro · Stream · in “Best bits”'],
    [
      'a piece of the open clip',
      ok,
      at({ group: 'Best bits', open: true }),
      'Piece 2 of 3 · Intro · Stream · in “Best bits” (open: Escape closes it)',
    ],
    ['a piece without a label', ok, at({ label: '' }), 'Piece 2 of 3 · Stream'],
    [
      'a hole',
      ok,
      at({ hole: true }),
      'Piece 2 of 3 · Intro · Stream · its video was deleted: it plays as black and silence',
    ],
    ['no piece at the playhead', ok, null, ''],
    ['a failed render', { status: 'error', error: 'ffmpeg gave up.' }, at(), "Couldn't render: ffmpeg gave up."],
  ])('context line: %s', (_, edit, piece, want) => expect(contextLine(edit, piece).text).toBe(want));

  it('marks a failed render as an error', () => {
    expect(contextLine({ status: 'error', error: 'x' }, null).error).toBe(true);
    expect(contextLine({ status: 'error', error: null }, at()).error).toBe(false);
  });

  it.each([
    ['start', 12.34, false, 12.34, 'New first frame · 0:12.3'],
    ['end', 12.5, false, 12.466666666666667, 'New last frame · 0:12.4'],
    ['end', 0.01, true, 0, "New last frame · 0:00.0 · not downloaded yet; it's fetched once you let go"],
  ] as const)('edge picture of the %s edge at %s s', (side, t, missing, time, label) => {
    const got = edgePicture(side, t, 30, missing);
    expect(got.time).toBeCloseTo(time, 9);
    expect(got.label).toBe(label);
  });

  it.each([
    [0.42, ' Rendering 42%'],
    [0, ' Rendering…'],
    [undefined, ' Rendering…'],
  ])('render progress %s reads %j', (p, want) => expect(renderingText(p)).toBe(want));

  it('titles the Render button with its key', () => {
    expect(renderTitle(false, 'E')).toBe('Render the edit into one video (E: export)');
    expect(renderTitle(true, '')).toBe('Render the edit again into one video');
  });

  it('lists each source VOD once, in the order of its first piece', () => {
    const pieces = [piece(2, 30, 40), piece(1, 5, 9), piece(2, 0, 3)];
    expect(sourcesOf(pieces, (id) => (id === 1 ? 'One' : undefined))).toEqual([
      { vodId: 2, title: 'VOD 2', pieces: 2, start: 30 },
      { vodId: 1, title: 'One', pieces: 1, start: 5 },
    ]);
  });

  it('joins the pieces peaks in edit time, padding short peaks, and drops an all-silent waveform', () => {
    const shown = shownStretches([piece(1, 0.2, 0.5), piece(2, 1, 1.3)]);
    const peaks = new Map([[1, new Uint8Array([0, 0, 7, 8, 9, 0])]]);
    expect([...joinedPeaks(shown, (id) => peaks.get(id) ?? null)!]).toEqual([7, 8, 9, 0, 0, 0]);
    expect(joinedPeaks(shown, () => null)).toBeUndefined();
  });
});

describe('the edit page keys, in order', () => {
  const keys = new KeyBindings({ value: undefined as Settings | undefined, update: async () => {} });
  const key = (k: string, mods = '', repeat = false): KeyStroke & { repeat: boolean } => ({
    key: k,
    ctrlKey: mods.includes('c'),
    altKey: mods.includes('a'),
    shiftKey: mods.includes('s'),
    metaKey: mods.includes('m'),
    repeat,
  });
  const base: EditKeyFacts = {
    player: true,
    snippet: false,
    shown: true,
    groupOpen: false,
    picked: false,
    trimming: false,
    fps: 30,
  };
  function run(e: ReturnType<typeof key>, more: Partial<EditKeyFacts> = {}, markKeys = false, playKeys = true) {
    const done: string[] = [];
    const note = (name: string) => () => void done.push(name);
    const act: EditKeyActions = {
      render: note('render'),
      captions: note('captions'),
      mute: note('mute'),
      split: note('split'),
      move: (by) => void done.push(`move ${by}`),
      inOut: (w) => void done.push(w),
      clip: note('clip'),
      mark: (k) => void done.push(k),
      trim: (n) => void done.push(`trim ${n}`),
      markKeys: () => (markKeys && done.push('mark keys'), markKeys),
      closeGroup: note('close group'),
      removePicked: note('remove picked'),
      remove: note('remove'),
      playKeys: () => (playKeys && done.push('play keys'), playKeys),
    };
    const used = editKeys(e, { ...base, ...more }, keys, act);
    return [used, done.join(', ')];
  }

  it.each([
    ['e without a player renders', key('e'), { player: false }, false, [true, 'render']],
    ['a held e without a player renders once', key('e', '', true), { player: false }, false, [true, '']],
    ['Space without a player is left alone', key(' '), { player: false }, false, [false, '']],
    ['Shift+C toggles captions', key('C', 's'), {}, false, [true, 'captions']],
    ['b splits', key('b'), {}, false, [true, 'split']],
    ['a held b splits nothing more', key('b', '', true), {}, false, [true, '']],
    ['e renders', key('e'), {}, false, [true, 'render']],
    ['Ctrl+ArrowRight moves the piece later', key('ArrowRight', 'c'), {}, false, [true, 'move 1']],
    ['Ctrl+ArrowLeft moves it earlier', key('ArrowLeft', 'c'), {}, false, [true, 'move -1']],
    ['i starts the selection', key('i'), {}, false, [true, 'in']],
    ['c clips', key('c'), {}, false, [true, 'clip']],
    ['c on a snippet is used but clips nothing', key('c'), { snippet: true }, false, [true, '']],
    ['m adds a highlight', key('m'), {}, false, [true, 'highlight']],
    ['n without shown stretches adds nothing', key('n'), { shown: false }, false, [true, '']],
    ['a frame key on a selected edge trims by a frame', key('.'), { trimming: true }, false, [true, 'trim 1']],
    [
      'a 5 s seek key on a selected edge trims by 150 frames',
      key('ArrowLeft'),
      { trimming: true },
      false,
      [true, 'trim -150'],
    ],
    [
      'the mark keys come before Escape closing the group',
      key('Escape'),
      { groupOpen: true },
      true,
      [true, 'mark keys'],
    ],
    ['Escape closes the open group', key('Escape'), { groupOpen: true }, false, [true, 'close group']],
    ['Delete with picks removes them', key('Delete'), { picked: true }, false, [true, 'remove picked']],
    ['Delete removes the stretch here', key('Delete'), {}, false, [true, 'remove']],
    ['a held Delete removes nothing more', key('Delete', '', true), {}, false, [true, '']],
    ['ArrowLeft seeks', key('ArrowLeft'), {}, false, [true, 'play keys']],
  ] as const)('%s', (_, e, more, markKeys, want) => expect(run(e, more, markKeys)).toEqual(want));

  it('leaves a key nothing takes alone', () => expect(run(key('q'), {}, false, false)).toEqual([false, '']));
});
