import { describe, expect, it } from 'vitest';
import type { Clip } from '$lib/client/records';
import {
  barPart,
  dropTip,
  ghostBars,
  itemsFor,
  itemsLabel,
  NO_TARGET,
  ownFiles,
  stackOffsets,
  stretchLabel,
  taking,
} from './carryText';
import { formatName, matchesFormat } from './clipFormats';
import { DragOuts, finishedOnlyText, makingText, type DragDeps, type DragEnded } from './dragOut.svelte';

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

describe('carry labels', () => {
  it.each([
    [{ start: 10, end: 25 }, '0:15  0:10–0:25'],
    [{ start: 3599.5, end: 3725 }, '2:05  59:59–1:02:05'],
    [{ start: 0, end: 0.4 }, '0:00  0:00–0:00'],
  ])('a stretch %o reads %s', (s, want) => expect(stretchLabel(s)).toBe(want));

  it.each([
    [1, { start: 60, end: 90 }, '2 VODs', '0:30  1:00–1:30'],
    [1, undefined, '1 clip', '1 clip'],
    [3, { start: 60, end: 90 }, '2 stretches and 1 clip', '2 stretches and 1 clip'],
  ])('%i items with face %o and counts %s read %s', (n, face, counts, want) =>
    expect(itemsLabel(n, face, counts)).toBe(want),
  );

  it.each([
    [0, 'Drop to add it to the end of “Best bits”'],
    [1, 'Drop to add it to the end of “Best bits”'],
    [2, 'Drop to add them to the end of “Best bits”'],
  ])('the edit row tip with %i carried', (n, want) => expect(dropTip(n, 'Best bits')).toBe(want));
});

describe('which items a target takes', () => {
  const items = [
    { kind: 'clip', id: 5 },
    { kind: 'span', clip: 9, from: 0, to: 3 },
    { kind: 'range', vodId: 1, start: 0, end: 2 },
  ];
  it.each([
    [{ edit: 'new', timeline: null, bar: false }, false, [0, 1, 2]],
    [{ edit: 5, timeline: null, bar: false }, false, [1, 2]],
    [{ edit: null, timeline: { index: 0, time: 0 }, bar: false }, false, [0, 2]],
    [{ edit: null, timeline: null, bar: true }, true, [0, 1, 2]],
    [{ edit: null, timeline: null, bar: true }, false, []],
    [{ edit: null, timeline: null, bar: false }, true, []],
  ] as const)('%o (an edit bar: %s)', (t, editBar, want) =>
    expect(itemsFor(items, t as never, editBar, 9)).toEqual(want.map((i) => items[i])),
  );
});

it.each([
  [1, 1, []],
  [2, 2, [{ face: true, offset: 18 }]],
  [
    3,
    3,
    [
      { face: true, offset: 9 },
      { face: true, offset: 18 },
    ],
  ],
  [5, 3, [2, 4, 6, 8].map(() => 0).map((_, i) => ({ face: i < 2, offset: ((i + 1) * 18) / 4 }))],
  [20, 3, Array.from({ length: 9 }, (_, i) => ({ face: i < 2, offset: ((i + 1) * 18) / 9 }))],
  [4, 1, Array.from({ length: 3 }, (_, i) => ({ face: false, offset: ((i + 1) * 18) / 3 }))],
])('%i items with %i faces stack as %o', (items, faces, want) => expect(stackOffsets(items, faces)).toEqual(want));

it('draws a stretch of the waveform as one bar every 2 pixels, each its loudest peak', () => {
  const peaks = new Uint8Array(100).map((_, i) => i);
  const bars = ghostBars(peaks, { start: 2, end: 4 }, 20);
  expect(bars.length).toBe(10);
  expect(bars[0]).toBeCloseTo(21 / 255);
  expect(bars[9]).toBeCloseTo(39 / 255);
  expect(ghostBars(null, { start: 0, end: 1 })).toEqual([]);
});

it.each([
  [['/v/clips/12.mp4'], ['/v/clips/12.mp4'], true],
  [['/v/clips/12.mp4'], ['/v/clips/12/frame.png'], true],
  [['/v/clips/12-3.mov'], ['/v/clips/12/a.wav'], true],
  [['/v/clips/12-3.mov'], ['/v/clips/12-3/a.wav'], false],
  [['/v/clips/a-3.mov'], ['/v/clips/a-3/x'], true],
  [['/v/clips/12.mp4'], ['/v/clips/12.mp4', '/home/other.mp4'], false],
  [['/v/clips/12.mp4'], ['/v/clips/120.mp4'], false],
  [[], ['/v/clips/12.mp4'], false],
  [['/v/clips/12.mp4'], [], false],
])('the drag of %o hands out %o: %s', (files, paths, want) => expect(ownFiles(files, paths)).toBe(want));

describe('the clip format check', () => {
  const ready = (file_path: string, encoding: Clip['encoding'] = null) => ({ status: 'ready', file_path, encoding });
  it.each([
    [ready('/c/1.mp4'), undefined, true],
    [ready('/c/1.mp4'), { clip_format: 'mov' }, false],
    [ready('/c/1.mov'), { clip_format: 'mov' }, true],
    [ready('/c/1.mov', { codec: 'prores', quality: 'proxy' }), { clip_format: 'mov' }, false],
    [
      ready('/c/1.mov', { codec: 'prores', quality: 'high' }),
      { clip_format: 'mov', clip_codec: 'prores', clip_quality: 'high' },
      true,
    ],
    [ready('/c/1.mp4', { codec: 'h265', quality: 'standard' }), { clip_format: 'mp4' }, false],
    [ready('/c/1.m4a', { codec: 'h265', quality: 'high' }), { clip_format: 'mp4' }, true],
    [ready('/c/1.wav'), { clip_format: 'mov', clip_codec: 'prores' }, true],
    [ready('/c/1.wav'), { clip_format: 'mp4' }, false],
    [{ status: 'cutting', file_path: null, encoding: null }, { clip_format: 'mov' }, true],
  ] as const)('%o under %o matches: %s', (made, s, want) =>
    expect(matchesFormat(made as never, s as never)).toBe(want),
  );

  it.each([
    [undefined, null, 'MP4 H.264 Standard'],
    [{ clip_format: 'mov' }, null, 'MOV DNxHR Proxy'],
    [{ clip_format: 'mov', clip_codec: 'prores', clip_quality: 'high' }, '/e/1.mov', 'MOV ProRes High'],
    [{ clip_format: 'mov' }, '/e/1.wav', 'MOV'],
  ] as const)('%o names %s', (s, path, want) => expect(formatName(s as never, path)).toBe(want));
});

const clip = (id: number, more: Partial<Clip> = {}): Clip => ({
  id,
  vod_id: 1,
  start: id,
  end: id + 5,
  title: `Clip ${id}`,
  status: 'ready',
  error: null,
  file_path: `/v/clips/${id}.mp4`,
  shown: false,
  bar: null,
  length: 5,
  plain: true,
  encoding: null,
  ...more,
});

// The program as the drag code meets it, every answer held until the test gives it.
function program(o: { beforeMade?: boolean; settings?: Record<string, string> } = {}) {
  const ended: ((p: DragEnded) => void)[] = [];
  const making: ((p: { drag: number; making: number }) => void)[] = [];
  const sent: [string, ...unknown[]][] = [];
  const drags: ReturnType<typeof deferred<unknown>>[] = [];
  const toasts: { shown: string[]; stay: string[]; dropped: number[] } = { shown: [], stay: [], dropped: [] };
  const prompts: [string, number][] = [];
  const timers: (() => void)[] = [];
  let offs = 0;
  const swallows: string[] = [];
  const list: Clip[] = [];
  const readyAnswers = new Map<number, ReturnType<typeof deferred<Clip | null>>>();
  const clipStore = {
    list,
    vodId: 1 as number | null,
    error: null as string | null,
    ready: (id: number, keepWaiting: () => boolean) => {
      sent.push(['ready', id]);
      const d = deferred<Clip | null>();
      readyAnswers.set(id, d);
      return d.promise.then((c) => (keepWaiting() ? c : null));
    },
    move: async (id: number, start: number, end: number) => (
      sent.push(['move', id, start, end]),
      clip(id, { status: 'waiting' })
    ),
  };
  const deps: DragDeps = {
    dragClips: (ids, _p, drag) => {
      sent.push(['drag_clip', ids.join(','), drag]);
      const d = deferred();
      drags.push(d);
      return d.promise;
    },
    dragBeforeMade: () =>
      o.beforeMade === undefined ? Promise.reject("drag_before_made isn't available") : Promise.resolve(o.beforeMade),
    dragEdit: async () => true,
    keepClip: async (id) => sent.push(['keep_clip', id]),
    deleteClip: async (id) => sent.push(['delete_clip', id]),
    setClipRange: async (id, start, end) => (
      sent.push(['set_clip_range', id, start, end]),
      clip(id, { status: 'waiting' })
    ),
    events: {
      dragEnded: async (h) => (ended.push(h), () => void offs++),
      dragMaking: async (h) => (making.push(h), () => void offs++),
    },
    clips: clipStore,
    edits: { error: null, render: async (id) => void sent.push(['render', id]) },
    settings: () => o.settings as never,
    prompt: (how, count) => prompts.push([how, count]),
    toasts: {
      show: (m) => (toasts.shown.push(m), toasts.shown.length),
      stay: (m) => (toasts.stay.push(m), 100 + toasts.stay.length),
      drop: (seq) => void toasts.dropped.push(seq),
    },
    clearCarry: () => sent.push(['clear carry']),
    later: (_ms, run) => void timers.push(run),
    swallowRelease: () => (swallows.push('from the start'), () => void swallows.push('stopped')),
  };
  return {
    outs: new DragOuts(deps),
    sent,
    drags,
    toasts,
    prompts,
    timers,
    store: clipStore,
    offs: () => offs,
    swallows,
    report: (p: DragEnded) => ended.forEach((h) => h(p)),
    making: (p: { drag: number; making: number }) => making.forEach((h) => h(p)),
    readyAnswer: (id: number, c: Clip | null) => readyAnswers.get(id)!.resolve(c),
    deletes: () => sent.filter((s) => s[0] === 'delete_clip').map((s) => s[1]),
  };
}

describe('files for a drag', () => {
  it('waits for each clip to be made unless the program starts drags early, and gives up when the button comes up', async () => {
    const p = program();
    let down = true;
    const waiting = p.outs.prepare([clip(1, { status: 'cutting' }), clip(2, { status: 'waiting' })], () => down);
    await settle();
    expect(p.sent).toEqual([['ready', 1]]);
    p.readyAnswer(1, clip(1));
    await settle();
    expect(p.sent).toEqual([
      ['ready', 1],
      ['ready', 2],
    ]);
    down = false;
    p.readyAnswer(2, clip(2));
    expect(await waiting).toBeNull();

    const q = program({ beforeMade: true });
    expect(await q.outs.prepare([clip(1, { status: 'cutting' })], () => true)).toEqual([
      clip(1, { status: 'cutting' }),
    ]);
    expect(q.sent).toEqual([]);
  });

  it('makes a clip of the wrong format again and waits for it once more', async () => {
    const p = program({ settings: { clip_format: 'mov' } });
    const files = p.outs.prepare([clip(3, { status: 'cutting' })], () => true);
    await settle();
    p.readyAnswer(3, clip(3));
    await settle();
    expect(p.sent).toEqual([
      ['ready', 3],
      ['move', 3, 3, 8],
      ['ready', 3],
    ]);
    p.readyAnswer(3, clip(3, { file_path: '/v/clips/3.mov' }));
    expect(await files).toEqual([clip(3, { file_path: '/v/clips/3.mov' })]);

    // Handed out while made: another VOD's clip is made again directly, and goes out waiting.
    const q = program({ beforeMade: true, settings: { clip_format: 'mov' } });
    q.store.vodId = 8;
    const out = await q.outs.prepare([clip(4)], () => true);
    expect(q.sent).toEqual([['set_clip_range', 4, 4, 9]]);
    expect(out?.[0]).toMatchObject({ id: 4, status: 'waiting', file_path: null });
  });

  it('fails the whole drag when a clip cannot be made', async () => {
    const p = program();
    const files = p.outs.prepare([clip(1, { status: 'cutting' }), clip(2)], () => true);
    await settle();
    p.readyAnswer(1, null);
    expect(await files).toBeNull();
    expect(p.sent).toEqual([['ready', 1]]);
  });
});

describe('a drag of clips', () => {
  it('sends the ids and its number, shows the making toast once and takes it back at the end', async () => {
    const p = program();
    const started = p.outs.start([clip(1), clip(2)], new Uint8Array([1]), () => true, null);
    await settle();
    expect(p.sent).toEqual([['drag_clip', '1,2', 1]]);
    expect(p.outs.out).toBe(true);
    p.making({ drag: 2, making: 1 });
    p.making({ drag: 1, making: 2 });
    p.making({ drag: 1, making: 1 });
    expect(p.toasts.stay).toEqual([makingText(2)]);
    // The report may come before the answer.
    p.report({ drag: 1, delivered: true });
    p.drags[0].resolve(true);
    expect(await started).toBe(true);
    await settle();
    expect(p.toasts.dropped).toEqual([101]);
    expect(p.offs()).toBe(2);
    // Delivered elsewhere: the hidden clips made for it go.
    expect(p.deletes()).toEqual([1, 2]);
    p.report({ drag: 1, delivered: true });
    await settle();
    expect(p.deletes()).toEqual([1, 2]);
  });

  it.each([
    [
      'a failure',
      { failed: 'ffmpeg died' },
      { error: "Couldn't make the clip: ffmpeg died", deleted: [1], kept: [], prompt: [] },
    ],
    [
      'finished files only',
      { finished_only: true, receiver: 'Kdenlive' },
      { error: null, deleted: [], kept: [1], prompt: [] },
    ],
    [
      'an editor that may refuse',
      { resolve: 'maybe' },
      { error: null, deleted: [1], kept: [], prompt: [['maybe', 1]] },
    ],
    [
      'an editor that refused',
      { resolve: 'refused' },
      { error: null, deleted: [], kept: [1], prompt: [['refused', 1]] },
    ],
  ] as const)('ends on %s', async (_what, report, want) => {
    const p = program();
    void p.outs.start([clip(1)], null, () => true, null);
    await settle();
    p.drags[0].resolve(true);
    p.report({ drag: 1, ...report });
    await settle();
    expect(p.store.error).toBe(want.error);
    expect(p.deletes()).toEqual(want.deleted);
    expect(p.sent.filter((s) => s[0] === 'keep_clip').map((s) => s[1])).toEqual(want.kept);
    expect(p.prompts).toEqual(want.prompt);
  });

  it.each([
    ['begun', true, ['from the start']],
    ['that never began', false, ['from the start', 'stopped']],
    ['that failed', new Error('no display'), ['from the start', 'stopped']],
  ] as const)('ignores the made-up release after a drag %s', async (_what, answer, want) => {
    const p = program();
    void p.outs.start([clip(1)], null, () => true, null);
    await settle();
    expect(p.swallows).toEqual(['from the start']);
    if (answer instanceof Error) p.drags[0].reject(answer);
    else p.drags[0].resolve(answer);
    await settle();
    expect(p.swallows).toEqual(want);
  });

  it('names the receiver that takes finished files only', () => {
    expect(finishedOnlyText('Kdenlive', 1)).toBe(
      "Kdenlive takes finished files only. The clip is being made; drag it from the clip bar when it's ready.",
    );
    expect(finishedOnlyText(null, 3)).toBe(
      "That app takes finished files only. The clips are being made; drag them from the clip bar when they're ready.",
    );
    expect(makingText(1)).toBe("Making the clip. It'll be where you dropped it once it's made.");
  });

  it('keeps a shown clip, and one another drag still holds', async () => {
    const p = program();
    p.store.list.push(clip(1, { shown: true }));
    void p.outs.start([clip(1), clip(2)], null, () => true, null);
    void p.outs.start([clip(2)], null, () => true, null);
    await settle();
    p.drags.forEach((d) => d.resolve(true));
    p.report({ drag: 1, delivered: true });
    await settle();
    expect(p.deletes()).toEqual([]);
    p.report({ drag: 2, delivered: true });
    await settle();
    expect(p.deletes()).toEqual([2]);
  });

  it('ends at once, without a report, when the drag does not start or fails', async () => {
    const p = program();
    void p.outs.start([clip(1)], null, () => true, null);
    void p.outs.start([clip(2)], null, () => true, null);
    await settle();
    p.drags[1].reject("drag_clip isn't available in this build yet.");
    p.drags[0].resolve(false);
    await settle();
    expect(p.store.error).toBe("drag_clip isn't available in this build yet.");
    expect(p.deletes().sort()).toEqual([1, 2]);
  });

  it('does not start with no clips, a clip in error, or the button already up', async () => {
    const p = program();
    expect(await p.outs.start([], null, () => true, null)).toBe(false);
    expect(await p.outs.start([clip(1, { status: 'error' })], null, () => true, null)).toBe(false);
    expect(await p.outs.start([clip(1)], null, () => false, null)).toBe(false);
    expect(p.sent).toEqual([['clear carry']]);
    expect(p.outs.out).toBe(false);
    expect(p.outs.handsOut(['/v/clips/1.mp4'])).toBe(false);
  });

  it('remembers its files for 1000 ms after it ended, unless a newer drag started', async () => {
    const p = program();
    void p.outs.start([clip(1), clip(2, { status: 'cutting', file_path: null })], null, () => true, null);
    await settle();
    expect(p.outs.handsOut(['/v/clips/1.mp4'])).toBe(true);
    expect(p.outs.handsOut(['/v/clips/2.mp4'])).toBe(false);
    p.drags[0].resolve(true);
    p.report({ drag: 1, delivered: true });
    await settle();
    expect(p.outs.out).toBe(true);
    expect(p.timers.length).toBe(1);
    p.timers[0]();
    expect([p.outs.out, p.outs.handsOut(['/v/clips/1.mp4'])]).toEqual([false, false]);

    void p.outs.start([clip(3)], null, () => true, null);
    await settle();
    p.drags[1].resolve(true);
    p.report({ drag: 2 });
    await settle();
    void p.outs.start([clip(4)], null, () => true, null);
    await settle();
    p.timers[1]();
    expect([p.outs.out, p.outs.handsOut(['/v/clips/4.mp4'])]).toEqual([true, true]);
  });

  it('keeps the files a drop back onto the window used', async () => {
    const p = program();
    let put = deferred<boolean>();
    const over: [number, number][] = [];
    void p.outs.start([clip(1)], null, () => true, {
      over: (x, y) => void over.push([x, y]),
      dropped: () => put.promise,
      leave: () => {},
    });
    await settle();
    p.drags[0].resolve(true);
    p.outs.inWindow!.over(10, 20);
    void p.outs.inWindow!.dropped(10, 20);
    // The report comes while the drop still puts the clip on the bar.
    p.report({ drag: 1, delivered: true });
    await settle();
    expect(p.deletes()).toEqual([]);
    put.resolve(true);
    await settle();
    expect([over, p.deletes(), p.outs.inWindow]).toEqual([[[10, 20]], [], null]);

    put = deferred<boolean>();
    void p.outs.start([clip(2)], null, () => true, { over: () => {}, dropped: () => put.promise, leave: () => {} });
    await settle();
    void p.outs.inWindow!.dropped(0, 0);
    put.resolve(false);
    p.report({ drag: 2, delivered: false });
    await settle();
    expect(p.deletes()).toEqual([2]);
  });
});

it.each([
  [
    { start: 10, end: 20 },
    { left: 150, right: 250 },
  ],
  [
    { start: 0, end: 15 },
    { left: 100, right: 200 },
  ],
  [
    { start: 40, end: 80 },
    { left: 450, right: 500 },
  ],
  [{ start: 45, end: 70 }, null],
  [{ start: 0, end: 5 }, null],
])('a stretch %o stands at %o on a scrubber showing 5 s to 45 s', (s, want) =>
  expect(barPart(s, { left: 100, width: 400, viewStart: 5, span: 40 })).toEqual(want),
);

describe('which targets a carry lights', () => {
  const stretch = {
    items: [{ kind: 'range', vodId: 1, start: 0, end: 5 }],
    stretches: [{ start: 0, end: 5 }],
    vodId: 1,
  };
  const rows = { items: [{ kind: 'vod', id: 1 }], stretches: [], vodId: undefined };
  const bar = { edit: null, timeline: null, bar: true };
  const vod1 = { kind: 'vod' as const, id: 1 };
  it.each([
    ['a stretch onto its own VOD’s bar', stretch, vod1, true],
    ['a stretch onto another VOD’s bar', stretch, { kind: 'vod' as const, id: 2 }, false],
    ['rows onto a VOD’s bar', rows, vod1, false],
    ['rows onto an edit’s bar', rows, { kind: 'edit' as const, id: 9 }, true],
    ['a stretch with no bar in view', stretch, null, false],
  ])('%s: %s', (_what, c, doc, lit) => expect(taking(c, bar, doc, null)).toEqual(lit ? bar : NO_TARGET));
  it('lights an edit but not the edit itself', () => {
    const edit = { edit: 9, timeline: null, bar: false };
    expect(taking(rows, edit, vod1, null)).toEqual(edit);
    expect(taking({ ...rows, items: [{ kind: 'clip', id: 9 }] }, edit, vod1, null)).toEqual(NO_TARGET);
  });
});
