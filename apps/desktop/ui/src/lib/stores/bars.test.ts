import { describe, expect, it } from 'vitest';
import type { Clip, Edit } from '$lib/client/records';
import { ClipStore, type ClipDeps } from './clips.svelte';
import { EditStore, pieceLength, type EditDeps } from './edits.svelte';

const tick = () => new Promise((r) => setTimeout(r, 0));

// A program whose every command waits until the test answers it, in any order.
function fakeProgram() {
  const calls: { name: string; args: unknown[]; answer: (v: unknown) => void; fail: (e: unknown) => void }[] = [];
  const handlers = new Map<string, ((...a: unknown[]) => void)[]>();
  const client = new Proxy(
    {},
    {
      get:
        (_t, name: string) =>
        (...args: unknown[]) =>
          new Promise((answer, fail) => calls.push({ name, args, answer, fail })),
    },
  );
  const on = (name: string) => (h: (...a: unknown[]) => void) => {
    handlers.set(name, [...(handlers.get(name) ?? []), h]);
    return Promise.resolve(() => {});
  };
  const events = new Proxy({}, { get: (_t, name: string) => on(name) });
  const emit = (name: string, ...args: unknown[]) => handlers.get(name)?.forEach((h) => h(...args));
  const named = (name: string) => calls.filter((c) => c.name === name);
  const toasts = { error: () => 1, drop: () => {} };
  return { client, events, emit, calls, named, toasts };
}

const clip = (id: number, over: Partial<Clip> = {}): Clip => ({
  id,
  vod_id: 1,
  start: 0,
  end: 10,
  title: null,
  status: 'ready',
  error: null,
  file_path: null,
  shown: true,
  bar: null,
  length: 10,
  plain: true,
  encoding: null,
  ...over,
});

const edit = (id: number, over: Partial<Edit> = {}): Edit => ({
  id,
  title: `Edit ${id}`,
  status: 'waiting',
  file_path: null,
  error: null,
  revision: 1,
  current: false,
  encoding: null,
  pieces: 0,
  length: 0,
  vod_ids: [],
  ranges: [],
  snippet_of: null,
  ...over,
});

function clipStore(fromSite = false) {
  const f = fakeProgram();
  const store = new ClipStore({
    client: f.client as ClipDeps['client'],
    events: f.events as ClipDeps['events'],
    asksFirst: () => true,
    stopAsking: () => {},
    toasts: f.toasts,
  });
  store.open(1, fromSite);
  return { f, store };
}

async function listed(f: ReturnType<typeof fakeProgram>, clips: Clip[]) {
  f.named('forgetGoneClips')[0].answer(null);
  await tick();
  f.named('listClips').at(-1)!.answer(clips);
  await tick();
}

describe('clip store', () => {
  it('sends one command for two makes of one range before the answer, and gives both the clip', async () => {
    const { f, store } = clipStore();
    await listed(f, []);
    const a = store.make(5, 9);
    const b = store.make(5, 9);
    await tick();
    expect(f.named('addClip').map((c) => c.args)).toEqual([[1, 5, 9, true]]);
    f.named('addClip')[0].answer(clip(7, { start: 5, end: 9 }));
    expect((await a)?.id).toBe(7);
    expect((await b)?.id).toBe(7);
    expect(store.list.map((c) => c.id)).toEqual([7]);
  });

  it.each([
    ['a clip the answer lacks', [clip(2)], [2, 9]],
    ['a clip the answer holds in its older state', [clip(2), clip(9, { title: 'old' })], [2, 9]],
  ])('keeps an event that came during list_clips: %s', async (_name, answer, ids) => {
    const { f, store } = clipStore();
    f.named('forgetGoneClips')[0].answer(null);
    await tick();
    f.emit('clip', clip(9, { title: 'new' }));
    f.named('listClips')[0].answer(answer);
    await tick();
    expect(store.list.map((c) => c.id)).toEqual(ids);
    expect(store.list.find((c) => c.id === 9)?.title).toBe('new');
  });

  it('drops a clip the answer lacks when no event touched it, and ignores other bars', async () => {
    const { f, store } = clipStore();
    await listed(f, [clip(2), clip(3)]);
    store.reload({ kind: 'vod', id: 1 });
    f.emit('clip', clip(4, { vod_id: 5 }));
    f.emit('clip', clip(6, { bar: { kind: 'edit', id: 1 } }));
    f.named('listClips')
      .at(-1)!
      .answer([clip(3)]);
    await tick();
    expect(store.list.map((c) => c.id)).toEqual([3]);
  });

  it('makes an existing range with its own ends, asking nothing, and asks once for a new one', async () => {
    const { f, store } = clipStore(true);
    await listed(f, [clip(2, { start: 10, end: 20 })]);
    void store.make(10.0005, 19.9995);
    await tick();
    expect(f.named('addClip').map((c) => c.args)).toEqual([[1, 10, 20, true]]);
    const asked = store.make(30, 40);
    await tick();
    expect(store.asking).not.toBeNull();
    expect(await store.make(50, 60)).toBeNull(); // the question is already open
    store.answer(false);
    expect(await asked).toBeNull();
    expect(f.named('addClip').length).toBe(1);
  });

  it('reports a clip that ends in error while waiting for it', async () => {
    const { f, store } = clipStore();
    await listed(f, [clip(2, { status: 'error', error: 'disk full' })]);
    expect(await store.ready(2, () => true)).toBeNull();
    expect(store.error).toBe("Couldn't make the clip: disk full");
  });
});

function editStore(over: Partial<EditDeps> = {}) {
  const f = fakeProgram();
  const forgotten: unknown[] = [];
  const store = new EditStore({
    client: f.client as EditDeps['client'],
    events: f.events as EditDeps['events'],
    toasts: f.toasts,
    forget: (d) => forgotten.push(d),
    reloadBar: () => {},
    ...over,
  });
  store.start();
  return { f, store, forgotten };
}

describe('edit store', () => {
  it('lets an edit event during list_edits win, and keeps an edit made meanwhile', async () => {
    const { f, store } = editStore();
    f.emit('edit', edit(1, { title: 'Newer' }));
    f.emit('edit', edit(3, { title: 'Made now' }));
    f.named('listEdits')[0].answer([edit(2), edit(1, { title: 'Older' })]);
    await tick();
    expect(store.list.map((e) => [e.id, e.title])).toEqual([
      [2, 'Edit 2'],
      [1, 'Newer'],
      [3, 'Made now'],
    ]);
  });

  it('shows a failed list as its error toast, keeping the edits held', async () => {
    const shown: string[] = [];
    const { f, store } = editStore({ toasts: { error: (text: string) => shown.push(text), drop: () => {} } });
    f.named('listEdits')[0].answer([edit(1)]);
    await tick();
    store.reread();
    f.named('listEdits')[1].fail("The library couldn't be read.");
    await tick();
    expect(shown).toEqual(["The library couldn't be read."]);
    expect(store.error).toBe("The library couldn't be read.");
    expect(store.list.map((e) => e.id)).toEqual([1]);
  });

  it('never lists an edit that is a snippet, by the list or by an event', async () => {
    const { f, store } = editStore();
    const snippet = edit(5, { snippet_of: { kind: 'vod', id: 1 } });
    f.named('listEdits')[0].answer([edit(1), snippet]);
    await tick();
    store.openEdit(1);
    f.emit('edit', snippet);
    expect(store.list.map((e) => e.id)).toEqual([1]);
    store.openEdit(5);
    f.emit('edit', snippet);
    expect(store.list.map((e) => e.id)).toEqual([1]);
    expect(store.open?.id).toBe(5);
  });

  it('applies only the latest read of the open edit', async () => {
    const { f, store } = editStore();
    store.openEdit(1);
    store.reload(1);
    const [first, second] = f.named('getEdit');
    second.answer({ edit: edit(1), pieces: [{ id: 20 }] });
    first.answer({ edit: edit(1), pieces: [{ id: 10 }] });
    await tick();
    expect(store.pieces.map((p) => p.id)).toEqual([20]);
  });

  it('puts, adds a range and adds a clip at the end with no index, and at a given one', async () => {
    const { f, store } = editStore();
    void store.put(1, [{ kind: 'vod', id: 2 }], false);
    void store.addRange(1, { vodId: 2, start: 0, end: 5 });
    void store.add(1, 7);
    void store.put(1, [{ kind: 'vod', id: 2 }], false, 3);
    const index = (name: string) => f.named(name).map((c) => c.args.at(-1));
    expect([index('putInEdit'), index('addRangeToEdit'), index('addToEdit')]).toEqual([[null, 3], [null], [null]]);
  });

  it('puts nothing without items, and forgets a deleted open edit', async () => {
    const { f, store, forgotten } = editStore();
    expect(await store.put(1, [], false)).toBe(false);
    expect(f.named('putInEdit')).toEqual([]);
    store.openEdit(4);
    f.emit('editRemoved', 4);
    expect([store.openId, forgotten]).toEqual([null, [{ kind: 'edit', id: 4 }]]);
  });

  it.each([
    ['from 100, to 200, progress 0.5', { vod_id: 1, from: 100, to: 200, progress: 0.5 }, 149],
    ['with its own usable', { vod_id: 1, from: 100, to: 200, progress: 0.5, usable: 120 }, 120],
    ['nothing fetched', null, null],
  ])('usable footage: %s', (_name, payload, want) => {
    const { f, store } = editStore();
    if (payload) f.emit('footageProgress', payload);
    expect(store.usable(1)).toBe(want);
  });

  it('shows a footage failure only for a VOD the open edit uses', async () => {
    const { f, store } = editStore();
    f.named('listEdits')[0].answer([edit(1, { vod_ids: [7] })]);
    await tick();
    store.openEdit(1);
    f.emit('footage', { vod_id: 8, error: 'gone' });
    expect(store.error).toBeNull();
    f.emit('footage', { vod_id: 7, error: 'gone' });
    expect(store.error).toBe("Couldn't download the footage: gone");
  });

  it.each([
    [{ start: 0, end: 10, struck: [] }, 10],
    [{ start: 0, end: 10, struck: [[2, 4]] }, 8],
    [{ start: 0, end: 10, struck: [[0.02, 10]] }, 0], // the 0.02 s left is too short to show
  ] as const)('a piece of %o shows %d s', (piece, want) => {
    expect(pieceLength({ ...piece, struck: piece.struck.map((s) => [...s] as [number, number]) })).toBeCloseTo(want);
  });
});
