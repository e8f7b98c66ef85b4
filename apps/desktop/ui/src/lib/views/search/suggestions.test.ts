import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NameSuggestions, SUGGEST_DELAY } from './suggestions.svelte';

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const names = (...list: string[]) => list.map((name) => ({ name, streamer: false, messages: 1 }));

describe('name suggestions', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function asker(from = '') {
    const asks: { prefix: string; vodId: number | null; done: ReturnType<typeof deferred> }[] = [];
    const s = new NameSuggestions(
      (prefix, vodId) => {
        const done = deferred();
        asks.push({ prefix, vodId, done });
        return done.promise;
      },
      () => from,
    );
    return { s, asks, setFrom: (t: string) => (from = t) };
  }

  it('asks once, 150 ms after the last change', async () => {
    const { s, asks } = asker();
    s.want('a', null);
    await vi.advanceTimersByTimeAsync(SUGGEST_DELAY - 10);
    s.want('an', 3);
    await vi.advanceTimersByTimeAsync(SUGGEST_DELAY - 10);
    expect(asks).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(asks.map((a) => [a.prefix, a.vodId])).toEqual([['an', 3]]);
  });

  it('shows only the newest answer, less the finished names, and none after a failure', async () => {
    const { s, asks, setFrom } = asker();
    s.want('a', null);
    await vi.advanceTimersByTimeAsync(SUGGEST_DELAY);
    s.want('an', null);
    await vi.advanceTimersByTimeAsync(SUGGEST_DELAY);
    setFrom('"Smith, J", an');
    asks[1].done.resolve(names('Ana', 'Smith, J'));
    await vi.advanceTimersByTimeAsync(0);
    asks[0].done.resolve(names('Abe'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.list.map((n) => n.name)).toEqual(['Ana']);
    s.want('anx', null);
    await vi.advanceTimersByTimeAsync(SUGGEST_DELAY);
    asks[2].done.reject('The library is busy.');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.list).toEqual([]);
  });
});
