import { describe, expect, it } from 'vitest';
import {
  copied,
  copiedText,
  copy,
  copyKeys,
  copyToast,
  paste,
  pasteToast,
  type Copied,
  type CopyDeps,
  type PasteDeps,
  type Picks,
} from './copyPaste';

const vods = new Map([
  [
    1,
    {
      id: 1,
      title: 'Late stream',
      platform: 'twitch',
      platform_id: 'v123',
      url: 'https://www.twitch.tv/videos/123',
      source_path: null,
    },
  ],
  [
    2,
    {
      id: 2,
      title: 'Home video',
      platform: 'local',
      platform_id: 'home',
      url: '/m/home.mp4',
      source_path: '/m/home.mp4',
    },
  ],
]);
const vod = (id: number) => vods.get(id);

const piece = (vodId: number, start: number, end: number, vodTitle = 'Old title') => ({ vodId, vodTitle, start, end });
const item = (kind: string, title: string, length: number, pieces = 1, first: Copied['first'] = null): Copied => ({
  kind,
  title,
  length,
  pieces,
  first,
});

describe('the text form of copied items', () => {
  it.each([
    [
      [item('range', 'Stretch', 15, 1, piece(1, 10, 25))],
      'Stretch [0:10–0:25] https://www.twitch.tv/videos/123?t=0h0m10s',
    ],
    [[item('clip', 'Intro', 15, 1, piece(2, 3725, 3740))], 'Intro [1:02:05–1:02:20] — “Home video”'],
    [[item('clip', 'Gone', 5, 1, piece(7, 0, 5))], 'Gone [0:00–0:05] — “Old title”'],
    [[item('clip', 'Edit 1', 60, 2, piece(2, 0, 30))], 'Edit 1 [0:00–0:30] — “Home video” + 1 more piece'],
    [[item('clip', 'Edit 2', 60, 4, piece(2, 0, 30))], 'Edit 2 [0:00–0:30] — “Home video” + 3 more pieces'],
    [[item('clip', 'Empty edit', 0, 0)], 'Empty edit'],
    [
      [item('clip', 'A', 1, 1, piece(2, 0, 1)), item('vod', 'Late stream', 600, 1, piece(1, 0, 600))],
      'A [0:00–0:01] — “Home video”\nLate stream [0:00–10:00] https://www.twitch.tv/videos/123?t=0h0m0s',
    ],
  ])('%#', (items, want) => expect(copiedText(items, vod)).toBe(want));
});

describe('toasts', () => {
  it.each([
    [[item('clip', 'Intro', 15, 1, piece(2, 0, 15))], 'Copied “Intro”'],
    [[item('range', 'Stretch', 15, 1, piece(1, 0, 15))], 'Copied 0:15 of “Late stream”'],
    [[item('span', 'Span', 75, 1, piece(7, 0, 75, 'Gone VOD'))], 'Copied 1:15 of “Gone VOD”'],
    [[item('span', 'Span', 75, 0)], 'Copied 1:15'],
    [[item('clip', 'A', 1), item('clip', 'B', 1)], 'Copied 2 clips'],
    [[item('clip', 'A', 1), item('range', 'B', 1), item('range', 'C', 1)], 'Copied 1 clip and 2 stretches'],
    [[item('range', 'A', 1), item('vod', 'B', 1)], 'Copied 2 stretches'],
  ])('copy %#', (items, want) => expect(copyToast(items, vod)).toBe(want));

  it.each([
    [{ clips: [{ id: 1 }] }, 'Pasted 1 clip'],
    [{ clips: [{ id: 1 }, { id: 2 }], dropped: 1 }, 'Pasted 2 clips, less 1 piece whose VOD is gone'],
    [
      { clips: [{ id: 1 }], dropped: [{}, {}], refused: 3 },
      'Pasted 1 clip, less 2 pieces whose VOD is gone; 3 of another VOD left out (those go in an edit)',
    ],
    [{ span: [10, 95] as [number, number], clips: [] }, 'Pasted 1:25'],
    [
      { span: [0, 4] as [number, number], refused: [{}] },
      'Pasted 0:04; 1 of another VOD left out (those go in an edit)',
    ],
  ])('paste %#', (answer, want) => expect(pasteToast(answer)).toBe(want));
});

const none: Picks = { doc: null, selection: null, bar: null, stretches: [], clips: [], rows: [] };
const onVod = { kind: 'vod' as const, id: 1 };
const onEdit = { kind: 'edit' as const, id: 9 };

describe('what is copied', () => {
  it.each([
    [
      { ...none, doc: onVod, selection: { start: 1, end: 2 }, bar: onVod, clips: [4] },
      [{ kind: 'range', vodId: 1, start: 1, end: 2 }],
    ],
    [{ ...none, doc: onEdit, selection: { start: 1, end: 2 } }, [{ kind: 'span', clip: 9, from: 1, to: 2 }]],
    [
      { ...none, bar: onVod, clips: [4], stretches: [{ start: 5, end: 6 }], rows: [{ kind: 'vod' as const, id: 3 }] },
      [
        { kind: 'clip', id: 4 },
        { kind: 'range', vodId: 1, start: 5, end: 6 },
      ],
    ],
    [{ ...none, bar: onEdit, stretches: [{ start: 5, end: 6 }] }, [{ kind: 'span', clip: 9, from: 5, to: 6 }]],
    [
      {
        ...none,
        bar: onVod,
        rows: [
          { kind: 'vod' as const, id: 3 },
          { kind: 'edit' as const, id: 8 },
        ],
      },
      [
        { kind: 'vod', id: 3 },
        { kind: 'clip', id: 8 },
      ],
    ],
    [none, []],
  ])('%#', (p, want) => expect(copied(p)).toEqual(want));
});

function copying(p: Picks, o: { text?: boolean; mark?: boolean; openEdit?: number; fail?: string } = {}) {
  const log: unknown[][] = [];
  const deps: CopyDeps = {
    is: (e, id) => ({ c: 'edit.copy', x: 'edit.cut', v: 'edit.paste' })[e.key] === id && e.ctrlKey,
    inDialog: (e) => (e.target as { dialog?: boolean } | null)?.dialog === true,
    textSelected: () => !!o.text,
    markPicked: () => !!o.mark,
    picks: () => p,
    vod,
    openEdit: () => o.openEdit ?? null,
    copyItems: async (items) => {
      log.push(['copy_items', items]);
      if (o.fail) throw o.fail;
      return items.map((i) =>
        i.kind === 'clip' ? item('clip', `Clip ${i.id}`, 5) : item('range', 'Stretch', 15, 1, piece(1, 0, 15)),
      );
    },
    copiedText: async (text) => log.push(['copied_text', text]),
    write: async (text) => log.push(['write', text]),
    toast: (message, action) => log.push(['toast', message, action?.label]),
    errorToast: (message) => log.push(['error', message]),
    undo: (doc) => log.push(['undo', doc]),
    clearPicks: () => log.push(['clear picks']),
    clearSelection: () => log.push(['clear selection']),
    clearHovered: () => log.push(['clear hovered']),
    removeFromEdit: async (stretches, clips) => (log.push(['remove_from_edit', stretches, clips]), true),
    cutClips: async (ids) => log.push(['cut_clips', ids]),
    clipError: (text) => log.push(['clip error', text]),
  };
  return { deps, log };
}

const key = (k: string, more: Partial<KeyboardEvent> = {}) =>
  ({ key: k, ctrlKey: true, repeat: false, target: null, ...more }) as KeyboardEvent;
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the copy, cut and paste keys', () => {
  it.each([
    ['c', {}, {}, true],
    ['c', { repeat: true }, {}, true],
    ['c', {}, { text: true }, false],
    ['c', {}, { mark: true }, false],
    ['c', { target: { dialog: true } }, {}, false],
    ['x', {}, {}, true],
    ['v', {}, {}, false],
    ['v', { repeat: true }, {}, true],
    ['z', {}, {}, false],
  ] as const)('%s %o with %o is taken: %s', (k, more, o, want) => {
    const c = copying({ ...none, bar: onVod, clips: [4] }, o);
    expect(copyKeys(key(k, more as never), c.deps)).toBe(want);
  });

  it('runs nothing for a held key', async () => {
    const c = copying({ ...none, bar: onVod, clips: [4] });
    copyKeys(key('c', { repeat: true }), c.deps);
    await settle();
    expect(c.log).toEqual([]);
  });
});

describe('copy and cut', () => {
  it('copies into both clipboards and tells what', async () => {
    const c = copying({ ...none, doc: onVod, selection: { start: 0, end: 15 } });
    await copy('copy', c.deps);
    const text = 'Stretch [0:00–0:15] https://www.twitch.tv/videos/123?t=0h0m0s';
    expect(c.log).toEqual([
      ['copy_items', [{ kind: 'range', vodId: 1, start: 0, end: 15 }]],
      ['write', text],
      ['copied_text', text],
      ['toast', 'Copied 0:15 of “Late stream”', undefined],
    ]);
  });

  it('asks for a selection when there is nothing to copy, and says why a copy failed', async () => {
    const c = copying(none);
    await copy('cut', c.deps);
    expect(c.log).toEqual([['toast', 'Select a stretch (I and O) or clips to copy', undefined]]);
    const d = copying({ ...none, bar: onVod, clips: [4] }, { fail: 'That clip is gone.' });
    await copy('cut', d.deps);
    expect(d.log.at(-1)).toEqual(['error', "Couldn't copy: That clip is gone."]);
    expect(d.log.some((l) => l[0] === 'cut_clips')).toBe(false);
  });

  it("cuts a VOD's stretch as a copy", async () => {
    const c = copying({ ...none, doc: onVod, selection: { start: 0, end: 15 }, bar: onVod });
    await copy('cut', c.deps);
    expect(c.log.at(-1)).toEqual(['toast', "Copied 0:15 of “Late stream” (a VOD's stretch stays)", undefined]);
  });

  it('cuts picked clips off the bar, with an undo', async () => {
    const c = copying({ ...none, bar: onVod, clips: [4] });
    await copy('cut', c.deps);
    expect(c.log.slice(3)).toEqual([
      ['clear picks'],
      ['clear hovered'],
      ['cut_clips', [4]],
      ['toast', 'Cut 1 clip', 'Undo'],
    ]);
  });

  it('cuts out of the open edit its selection and picked clips', async () => {
    const c = copying(
      { ...none, doc: onEdit, selection: { start: 2, end: 4 }, bar: onEdit, clips: [5, 6] },
      { openEdit: 9 },
    );
    await copy('cut', c.deps);
    expect(c.log.slice(3)).toEqual([
      ['clear picks'],
      ['clear selection'],
      ['remove_from_edit', [[2, 4]], [5, 6]],
      ['toast', 'Cut 1 stretch and 2 clips', 'Undo'],
    ]);
    // The same edit not open: its clips are cut off its bar.
    const d = copying({ ...none, bar: onEdit, clips: [5] }, { openEdit: 3 });
    await copy('cut', d.deps);
    expect(d.log.at(-2)).toEqual(['cut_clips', [5]]);
  });
});

function pasting({ answer, held, ...o }: Partial<PasteDeps> & { answer?: unknown; held?: Partial<Picks> } = {}) {
  const log: unknown[][] = [];
  const deps: PasteDeps = {
    modal: () => false,
    where: () => 'clips',
    doc: () => onVod,
    bar: () => onVod,
    snippet: () => false,
    picks: () => ({ ...none, ...held }),
    barOrder: () => [7, 3, 9],
    markTime: () => null,
    playhead: () => 12,
    news: () => ({ clips: 5, edits: 2 }),
    pasteItems: async (...args) => {
      log.push(['paste_items', ...args]);
      return (answer ?? { clips: [{ id: 11 }], found: [] }) as never;
    },
    tookView: (view, n) => log.push(['took', view, n]),
    answered: (clips, t) => log.push(['answered', clips.map((c) => c.id), t]),
    reloadBar: (doc) => log.push(['reload', doc]),
    pick: (ids) => log.push(['pick', ids]),
    select: (span) => log.push(['select', span]),
    showPaused: (time) => log.push(['show', time]),
    toast: (message, action) => log.push(['toast', message, action?.label]),
    errorToast: (message) => log.push(['error', message]),
    undo: (doc) => log.push(['undo', doc]),
    ...o,
  };
  return { deps, log };
}

describe('paste', () => {
  it('goes onto the bar after the last picked clip, picks what came and offers an undo', async () => {
    const p = pasting({ held: { clips: [3, 7] }, answer: { clips: [{ id: 11 }], found: [{ id: 4 }] } });
    await paste('two\nlines', p.deps);
    expect(p.log).toEqual([
      ['paste_items', onVod, true, null, 3, 'two\nlines'],
      ['answered', [11, 4], 5],
      ['reload', onVod],
      ['pick', [11, 4]],
      ['toast', 'Pasted 1 clip', 'Undo'],
    ]);
  });

  it('says when all of it is on the bar already', async () => {
    const p = pasting({ answer: { clips: [], found: [{ id: 4 }] } });
    await paste('x', p.deps);
    expect(p.log.slice(1)).toEqual([
      ['answered', [4], 5],
      ['pick', [4]],
      ['toast', 'Already on the clip bar.', undefined],
    ]);
  });

  it("goes onto an edit's timeline at the selection's end, and selects what came", async () => {
    const p = pasting({
      where: () => 'timeline',
      doc: () => onEdit,
      bar: () => onEdit,
      held: { selection: { start: 1, end: 6 } },
      answer: { view: { edit: { id: 9 } }, clips: [], span: [6, 16] },
    });
    await paste('x', p.deps);
    expect(p.log).toEqual([
      ['paste_items', onEdit, false, 6, null, 'x'],
      ['took', { edit: { id: 9 } }, 2],
      ['select', { start: 6, end: 16 }],
      ['show', 6],
      ['toast', 'Pasted 0:10', 'Undo'],
    ]);
  });

  it.each([
    [{ where: () => 'library' as const }],
    [{ where: () => null }],
    [{ doc: () => null }],
    [{ bar: () => null }],
  ])('does nothing %#', async (o) => {
    const p = pasting(o);
    await paste('x', p.deps);
    expect(p.log).toEqual([]);
  });

  it('shows a failure, and stops quietly on nothing to paste', async () => {
    const p = pasting({
      pasteItems: async () => {
        throw 'The VOD it was copied from is gone.';
      },
    });
    await paste('x', p.deps);
    expect(p.log).toEqual([['error', 'The VOD it was copied from is gone.']]);
    const q = pasting({ pasteItems: async () => null });
    await paste('x', q.deps);
    expect(q.log).toEqual([]);
  });

  it('puts a VOD paste on its bar even with the pointer elsewhere, and a snippet takes it on its timeline', async () => {
    const p = pasting({ where: () => 'timeline' });
    await paste('x', p.deps);
    expect(p.log[0]).toEqual(['paste_items', onVod, true, null, null, 'x']);
    const q = pasting({
      doc: () => onEdit,
      bar: () => onEdit,
      snippet: () => true,
      markTime: () => 3,
      answer: { clips: [] },
    });
    await paste('x', q.deps);
    expect(q.log[0]).toEqual(['paste_items', onEdit, false, 3, null, 'x']);
  });
});
