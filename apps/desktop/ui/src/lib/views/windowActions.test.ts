import { describe, expect, it } from 'vitest';
import {
  copyItems,
  deletePickedClips,
  libraryKeys,
  pasteAfter,
  pasteTime,
  pickedFaces,
  undoRedo,
  where,
  type LibraryKeyDeps,
  type WhereState,
} from './windowActions';

describe('undo and redo', () => {
  function program(answer: () => Promise<unknown>) {
    const shown: { message: string; action?: string }[] = [];
    const sent: string[] = [];
    let settle!: () => void;
    const settled = new Promise<void>((r) => (settle = r));
    const deps = {
      undo: () => (sent.push('undo'), answer()) as Promise<null>,
      redo: () => (sent.push('redo'), answer()) as Promise<null>,
      settled: () => settled,
      show: (message: string, action?: { label: string; run: () => void }) => {
        shown.push({ message, action: action?.label });
        if (action) (deps as { offered?: () => void }).offered = action.run;
      },
    };
    return { deps: deps as typeof deps & { offered?: () => void }, shown, sent, settle };
  }
  const view = { kind: 'vod' as const, id: 1 };

  it.each([
    [
      'undo',
      () => Promise.resolve({ label: 'Move the mark', doc: view }),
      { message: 'Undone: Move the mark', action: 'Redo' },
    ],
    ['redo', () => Promise.resolve({ label: 'Move the mark' }), { message: 'Redone: Move the mark', action: 'Undo' }],
    ['undo', () => Promise.resolve(null), { message: 'Nothing to undo', action: undefined }],
    ['redo', () => Promise.resolve(null), { message: 'Nothing to redo', action: undefined }],
    [
      'undo',
      () => Promise.reject('The library is busy.'),
      { message: "Couldn't undo: The library is busy.", action: undefined },
    ],
  ] as const)('%s answered %#', async (which, answer, want) => {
    const p = program(answer);
    p.settle();
    await undoRedo(p.deps, which, view);
    expect(p.shown).toEqual([want]);
  });

  it('waits for writes in flight, and its toast offers the other way', async () => {
    const p = program(() => Promise.resolve({ label: 'Split' }));
    const done = undoRedo(p.deps, 'undo', view);
    await Promise.resolve();
    expect(p.sent).toEqual([]);
    p.settle();
    await done;
    p.deps.offered!();
    await new Promise((r) => setTimeout(r, 0));
    expect(p.sent).toEqual(['undo', 'redo']);
  });

  it('does nothing without a view', async () => {
    const p = program(() => Promise.resolve(null));
    p.settle();
    await undoRedo(p.deps, 'undo', null);
    expect([p.sent, p.shown]).toEqual([[], []]);
  });
});

describe('where select all and paste go', () => {
  const base: WhereState = {
    pointer: null,
    library: { left: 0, top: 0, right: 300, bottom: 800 },
    clipBar: { left: 320, top: 400, right: 1000, bottom: 440 },
    timeline: true,
    inLibrary: false,
    inClipBar: false,
  };
  it.each([
    ['pointer over the library, focus in the clip bar', { pointer: { x: 100, y: 500 }, inClipBar: true }, 'library'],
    ['pointer on the clip bar', { pointer: { x: 320, y: 400 } }, 'clips'],
    ['pointer at the clip bar right edge', { pointer: { x: 1000, y: 420 } }, 'timeline'],
    ['no pointer, focus in the library', { inLibrary: true }, 'library'],
    ['no pointer, focus in the clip bar', { inClipBar: true }, 'clips'],
    ['focus in a missing clip bar', { inClipBar: true, clipBar: null }, 'timeline'],
    ['no timeline', { timeline: false }, null],
    ['library hidden', { library: null, pointer: { x: 100, y: 100 } }, 'timeline'],
  ] as const)('%s', (_name, over, want) => {
    expect(where({ ...base, ...over } as WhereState)).toBe(want);
  });

  it('pastes after the last picked clip in bar order, else at the end', () => {
    expect(pasteAfter([3, 7], [7, 3, 9])).toBe(3);
    expect(pasteAfter([], [7, 3, 9])).toBeNull();
  });

  it.each([
    [{ selected: { start: 1, end: 5 }, picked: [{ start: 0, end: 9 }], markTime: 2, playhead: 3 }, 5],
    [
      {
        selected: null,
        picked: [
          { start: 0, end: 9 },
          { start: 10, end: 12 },
        ],
        markTime: 2,
        playhead: 3,
      },
      12,
    ],
    [{ selected: null, picked: [], markTime: 2, playhead: 3 }, 2],
    [{ selected: null, picked: [], markTime: null, playhead: 3 }, 3],
  ])('pastes onto the timeline at %#', (s, want) => expect(pasteTime(s)).toBe(want));
});

describe('library keys', () => {
  const key = (k: string, over: Partial<KeyboardEvent> = {}) => ({
    key: k,
    ctrlKey: false,
    altKey: false,
    metaKey: false,
    shiftKey: false,
    repeat: false,
    ...over,
  });
  function deps(over: Partial<LibraryKeyDeps> = {}) {
    const did: string[] = [];
    const d: LibraryKeyDeps = {
      is: (e, id) =>
        (id === 'select.all' && e.key === 'a' && e.ctrlKey) || (id === 'library.remove' && e.key === 'Delete'),
      editingMark: () => false,
      dialogOpen: () => false,
      picking: () => ({ library: true, timeline: false }),
      clearBoth: () => did.push('clear'),
      where: () => 'library',
      pickAllRows: () => did.push('rows'),
      pickAllClips: () => did.push('clips'),
      selectWholeTimeline: () => did.push('timeline'),
      removePicked: () => did.push('remove'),
      ...over,
    };
    return { d, did };
  }
  it.each([
    ['Escape while picking', key('Escape'), {}, true, ['clear']],
    ['Escape with a popover open', key('Escape'), { dialogOpen: () => true }, false, []],
    ['Escape with nothing picked', key('Escape'), { picking: () => ({ library: false, timeline: false }) }, false, []],
    ['Ctrl+A over the library', key('a', { ctrlKey: true }), {}, true, ['rows']],
    ['Ctrl+A on the clip bar', key('a', { ctrlKey: true }), { where: () => 'clips' as const }, true, ['clips']],
    ['Ctrl+A with nowhere to go', key('a', { ctrlKey: true }), { where: () => null }, true, []],
    ['Delete while picking', key('Delete'), {}, true, ['remove']],
    ['Delete repeating', key('Delete', { repeat: true }), {}, true, []],
    ['Delete with nothing picked', key('Delete'), { picking: () => ({ library: false, timeline: true }) }, false, []],
    ['another key', key('x'), {}, false, []],
  ])('%s', (_name, e, over, handled, did) => {
    const t = deps(over as Partial<LibraryKeyDeps>);
    expect(libraryKeys(e, t.d)).toBe(handled);
    expect(t.did).toEqual(did);
  });
});

describe('what the picks stand for', () => {
  const shown = [
    { id: 4, vod_id: 1, start: 10, end: 20, title: 'Four' },
    { id: 5, vod_id: 1, start: 30, end: 35, title: 'Five' },
  ];
  const picked = [
    { kind: 'clip' as const, id: 5 },
    { kind: 'segment' as const, start: 1, end: 2 },
    { kind: 'clip' as const, id: 8 },
    { kind: 'clip' as const, id: 4 },
  ];

  it('copies the stretches, then the shown clips in pick order', () => {
    expect(copyItems({ kind: 'vod', id: 1 }, picked, shown)).toEqual([
      { kind: 'range', vodId: 1, start: 1, end: 2 },
      { kind: 'range', vodId: 1, start: 30, end: 35, title: 'Five' },
      { kind: 'range', vodId: 1, start: 10, end: 20, title: 'Four' },
    ]);
    expect(copyItems({ kind: 'edit', id: 9 }, picked, shown)).toEqual([
      { kind: 'span', clip: 9, from: 1, to: 2 },
      { kind: 'clip', id: 5 },
      { kind: 'clip', id: 4 },
    ]);
    expect(copyItems(null, picked, shown)).toEqual([]);
  });

  it("pictures an edit's stretch by its VOD's", () => {
    const pieces = [
      { vod_id: 3, start: 100, end: 110, struck: [] as [number, number][] },
      { vod_id: 6, start: 50, end: 90, struck: [] as [number, number][] },
    ];
    expect(pickedFaces({ kind: 'edit', id: 9 }, [{ kind: 'segment', start: 12, end: 14 }], shown, pieces)).toEqual([
      { vodId: 6, start: 52, end: 54 },
    ]);
  });

  it('deletes the picked clips with a toast that undoes it, or shows the failure', async () => {
    const log: unknown[] = [];
    const deps = (fail?: string) => ({
      deleteClips: async (ids: number[]) => {
        log.push(['delete_clips', ids]);
        if (fail) throw fail;
      },
      clearPicks: () => log.push('clear picks'),
      clearHovered: () => log.push('clear hovered'),
      show: (message: string, action: { label: string; run: () => void }) => (
        log.push([message, action.label]),
        action.run()
      ),
      failed: (text: string) => log.push(['failed', text]),
      undo: (doc: unknown) => log.push(['undo', doc]),
    });
    await deletePickedClips([4], { kind: 'vod', id: 1 }, deps());
    await deletePickedClips([4, 5], { kind: 'vod', id: 1 }, deps('That clip is gone.'));
    await deletePickedClips([], { kind: 'vod', id: 1 }, deps());
    expect(log).toEqual([
      'clear picks',
      'clear hovered',
      ['delete_clips', [4]],
      ['1 clip deleted', 'Undo'],
      ['undo', { kind: 'vod', id: 1 }],
      'clear picks',
      'clear hovered',
      ['delete_clips', [4, 5]],
      ['failed', 'That clip is gone.'],
    ]);
  });
});
