import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OVERTAKEN, SEARCH_DELAY, SearchStore, SOURCES_KEY, type SearchFilter } from './search.svelte';

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const answer = (n: number) => ({
  hits: [],
  truncated: false,
  query: { tree: null, within: null, from: null, sources: null, error: null, n },
});

// A program whose answers the test hands out, in any order.
function program(kept: Record<string, string> = {}) {
  const calls: { query: string; filter: SearchFilter; typed: boolean; done: ReturnType<typeof deferred> }[] = [];
  const choices = new Map(Object.entries(kept));
  const store = new SearchStore({
    search: (query, filter, typed) => {
      const done = deferred();
      calls.push({ query, filter, typed, done });
      return done.promise;
    },
    kept: (k) => choices.get(k),
    keep: (k, v) => void choices.set(k, v),
  });
  return { store, calls, choices };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('running a search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends one search 120 ms after the last key', async () => {
    const { store, calls } = program();
    for (const c of 'hello world') {
      store.query += c;
      store.schedule();
      await vi.advanceTimersByTimeAsync(SEARCH_DELAY - 20);
    }
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(20);
    expect(calls.map((c) => [c.query, c.filter, c.typed])).toEqual([
      ['hello world', { vodId: null, speech: true, chat: true, within: 20, from: null }, true],
    ]);
  });

  it('limits to the selected VOD unless all is on, and sends the trimmed from', async () => {
    const { store, calls } = program();
    store.selected = 4;
    store.query = '  cat ';
    store.from = ' ana, bo ';
    void store.run();
    store.all = true;
    void store.run();
    expect(calls.map((c) => [c.query, c.filter.vodId, c.filter.from])).toEqual([
      ['cat', 4, 'ana, bo'],
      ['cat', null, 'ana, bo'],
    ]);
  });

  it('keeps only the newest run: a late answer or refusal of an older one is dropped', async () => {
    const { store, calls } = program();
    store.query = 'a';
    void store.run();
    void store.run();
    void store.run();
    calls[2].done.resolve(answer(2));
    await settle();
    calls[0].done.resolve(answer(0));
    calls[1].done.reject('The library is busy.');
    await settle();
    expect(store.answer?.query).toMatchObject({ n: 2 });
    expect(store.error).toBeUndefined();
  });

  it('asks again when the newest run was overtaken, and shows any other refusal', async () => {
    const { store, calls } = program();
    store.query = 'a';
    void store.run();
    calls[0].done.reject(OVERTAKEN);
    await settle();
    expect(calls).toHaveLength(2);
    calls[1].done.reject('The search index is damaged.');
    await settle();
    expect(store.error).toBe('The search index is damaged.');
    void store.run();
    calls[2].done.resolve(answer(3));
    await settle();
    expect([store.error, store.answer?.query]).toMatchObject([undefined, { n: 3 }]);
  });

  it('an empty box with no names clears the answer without asking, and drops the run in flight', async () => {
    const { store, calls } = program();
    store.query = 'a';
    void store.run();
    store.query = '  ';
    store.schedule();
    await vi.advanceTimersByTimeAsync(SEARCH_DELAY);
    calls[0].done.resolve(answer(0));
    await settle();
    expect([calls.length, store.answer, store.error]).toEqual([1, undefined, undefined]);
    store.from = 'Ana';
    void store.run();
    expect(calls[1]).toMatchObject({ query: '', filter: { from: 'Ana' } });
  });

  it('shows results only while not aside and something came back', async () => {
    const { store, calls } = program();
    expect(store.shown).toBe(false);
    store.query = 'a';
    void store.run();
    calls[0].done.resolve(answer(0));
    await settle();
    expect(store.shown).toBe(true);
    store.aside = true;
    expect(store.shown).toBe(false);
  });
});

describe('search sources', () => {
  it.each([
    [undefined, { audio: true, chat: true }],
    ['not json', { audio: true, chat: true }],
    ['{"audio":false,"chat":false}', { audio: true, chat: true }],
    ['{"audio":false}', { audio: false, chat: true }],
    ['{"audio":0,"chat":false}', { audio: true, chat: false }],
    ['[1]', { audio: true, chat: true }],
  ])('kept %s', (kept, want) => {
    const { store } = program(kept === undefined ? {} : { [SOURCES_KEY]: kept });
    store.loadSources();
    expect(store.sources).toEqual(want);
  });

  it('turning off the only source on turns the other on, in the store and the kept choice', () => {
    const { store, choices } = program();
    store.loadSources();
    store.flipSource('audio');
    expect(JSON.parse(choices.get(SOURCES_KEY)!)).toEqual({ audio: false, chat: true });
    store.flipSource('chat');
    expect(store.sources).toEqual({ audio: true, chat: false });
    expect(JSON.parse(choices.get(SOURCES_KEY)!)).toEqual({ audio: true, chat: false });
  });
});
