import { describe, expect, it } from 'vitest';
import type { DocRef } from '$lib/client/doc';
import { FIRST_SEARCH, NavHistory, type Place, type SearchState } from './history.svelte';

const vod = (id: number): DocRef => ({ kind: 'vod', id });
const search = (s: Partial<SearchState> = {}): SearchState => ({ ...FIRST_SEARCH, ...s });

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    storage: {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
      removeItem: (k: string) => void items.delete(k),
    } as Storage,
  };
}

// A history whose applied places the "app" shows at once, as App does.
function app(storage = memoryStorage().storage) {
  const h = new NavHistory(() => storage);
  const applied: Place[] = [];
  h.attach((p) => {
    applied.push(p);
    h.arrived(p.doc, p.search);
  });
  return { h, applied };
}

const docs = (list: Place[]) => list.map((p) => (p.doc ? p.doc.id : null));

describe('navigation history', () => {
  it('goes back to a VOD with what was left there', () => {
    const { h, applied } = app();
    h.arrived(vod(1), search());
    h.note(vod(1), { time: 42, zoom: { start: 10, span: 60 } });
    h.arrived(vod(2), search());
    h.goBack();
    expect(applied.at(-1)).toMatchObject({ doc: vod(1), left: { time: 42, zoom: { start: 10, span: 60 } } });
    expect(h.bringBack(vod(1))).toEqual({ time: 42, zoom: { start: 10, span: 60 } });
    expect(h.bringBack(vod(2))).toBeUndefined();
    expect(docs(h.forward)).toEqual([2]);
    h.goForward();
    expect(docs(h.back)).toEqual([null, 1]);
    expect(h.forward).toEqual([]);
  });

  it('adds one step to start a search and one to end it', () => {
    const { h } = app();
    for (const query of ['h', 'he', 'hello']) h.arrived(null, search({ query }));
    h.arrived(null, search({ query: 'hello', chat: false }));
    h.arrived(null, search({ query: '' }));
    expect(h.back.map((p) => p.search.query)).toEqual(['', 'hello']);
  });

  it('setting the results aside is a step: back shows them again, forward sets them aside again', () => {
    const { h, applied } = app();
    h.arrived(vod(1), search({ query: 'hello' }));
    h.arrived(vod(1), search({ query: 'hello', aside: true }));
    expect(h.back.map((p) => [p.doc?.id ?? null, p.search.aside])).toEqual([
      [null, false],
      [1, false],
    ]);
    h.goBack();
    expect(applied.at(-1)).toMatchObject({ doc: vod(1), search: { query: 'hello', aside: false } });
    h.goForward();
    expect(applied.at(-1)).toMatchObject({ doc: vod(1), search: { query: 'hello', aside: true } });
    expect(h.forward).toEqual([]);
  });

  it('keeps the last 100 places: the start page falls off after 101 more', () => {
    const { h } = app();
    for (let id = 1; id <= 101; id++) h.arrived(vod(id), search());
    expect(h.back.length).toBe(100);
    expect(h.back[0].doc).toEqual(vod(1));
  });

  it('forgets a removed VOD, keeping an all-VOD search without it', () => {
    const { h } = app();
    const all = search({ query: 'fun', all: true });
    h.arrived(vod(1), search());
    h.arrived(vod(1), all); // another step: the search starts
    h.arrived(vod(1), search()); // and ends
    h.arrived(null, all);
    h.arrived(vod(2), search());
    h.forget(vod(1));
    expect(h.back.map((p) => [p.doc, p.search.query])).toEqual([
      [null, ''],
      [null, 'fun'],
    ]);
  });

  it('merges neighbours that became the same place, and drops the place now shown from the ends', () => {
    const { h } = app();
    h.arrived(vod(2), search());
    h.arrived(vod(1), search());
    h.arrived(vod(2), search());
    h.arrived(vod(1), search());
    h.forget(vod(1)); // back was [none, 2, 1, 2]; now showing none
    expect(docs(h.back)).toEqual([null, 2]);
  });

  it('lives through reloads of the page', () => {
    const mem = memoryStorage();
    const first = app(mem.storage);
    first.h.arrived(vod(1), search());
    first.h.arrived(vod(2), search({ query: 'x' }));
    first.h.keep();
    const second = app(mem.storage);
    expect(second.h.restore()).toBe(true);
    expect(second.applied.at(-1)).toMatchObject({ doc: vod(2), search: { query: 'x' } });
    expect(docs(second.h.back)).toEqual([null, 1]);
    second.h.keep(); // written again at the next pagehide
    const third = app(mem.storage);
    expect(third.h.restore()).toBe(true);
    expect(docs(third.h.back)).toEqual([null, 1]);
    expect(app(mem.storage).h.restore()).toBe(false); // read and removed
    mem.items.set('larkspool.nav', '{bad');
    expect(app(mem.storage).h.restore()).toBe(false);
    const broken = new NavHistory(() => {
      throw new Error('no storage');
    });
    broken.keep();
    expect(broken.restore()).toBe(false);
  });
});
