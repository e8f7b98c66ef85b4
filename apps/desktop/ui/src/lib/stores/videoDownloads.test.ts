import { describe, expect, it } from 'vitest';
import { VideoDownloads, type VideoProgress } from './videoDownloads.svelte';

function fake(listed: number[] | Error = [], keep: unknown = null) {
  let hear: (p: VideoProgress) => void = () => {};
  let list: (ids: number[]) => void = () => {};
  const calls: string[] = [];
  const store = new VideoDownloads({
    videoProgress: (h) => ((hear = h), Promise.resolve(() => {})),
    videoDownloads: () =>
      listed instanceof Error ? Promise.reject(listed.message) : new Promise<number[]>((r) => (list = r)),
    keepVideo: (id, height) => (
      calls.push(`keep ${id} ${height}`),
      keep instanceof Error ? Promise.reject(keep.message) : Promise.resolve(null)
    ),
    stopVideo: (id) => (calls.push(`stop ${id}`), Promise.reject('That VOD is gone.')),
  });
  return {
    store,
    calls,
    hear: (p: Partial<VideoProgress> & { id: number }) => hear({ progress: null, error: null, streamed: false, ...p }),
    list: () => list(listed as number[]),
  };
}

describe('video downloads store', () => {
  it('takes events, and the listed downloads only where no event spoke', () => {
    const { store, hear, list } = fake([1, 2, 3]);
    store.start();
    store.start();
    hear({ id: 1, progress: null, error: 'HTTP Error 403' });
    hear({ id: 2, progress: 0.4, streamed: true });
    hear({ id: 4, progress: 0.1 });
    list();
    return Promise.resolve().then(() => {
      expect([...store.progress.entries()].sort()).toEqual([
        [2, 0.4],
        [3, 0],
        [4, 0.1],
      ]);
      expect(store.errors.get(1)).toBe('HTTP Error 403');
      // Only a growing file that can't be played waits until it's in; a listed one is not
      // known to play as it grows until an event says so.
      expect([...store.playsOnceIn]).toEqual([4]);
      expect([2, 3, 4].map((id) => store.growing(id))).toEqual([true, false, false]);
      hear({ id: 4, progress: null });
      expect(store.progress.has(4)).toBe(false);
      expect(store.playsOnceIn.has(4)).toBe(false);
    });
  });

  it('keep clears the error and shows progress at once; a rejection takes both back', async () => {
    const { store, calls, hear } = fake([], new Error("The video downloader isn't installed yet."));
    hear({ id: 7, error: 'old' });
    const kept = store.keep(7);
    expect(store.progress.get(7)).toBe(0);
    expect(store.errors.has(7)).toBe(false);
    expect(store.growing(7)).toBe(false);
    await kept;
    expect(calls).toEqual(['keep 7 undefined']);
    expect(store.progress.has(7)).toBe(false);
    expect(store.errors.get(7)).toBe("The video downloader isn't installed yet.");
  });

  it('a download plays as it grows once an event says so', async () => {
    const { store, hear } = fake([], null);
    store.start();
    await store.keep(5, 720);
    expect(store.growing(5)).toBe(false);
    hear({ id: 5, progress: 0.1, streamed: true });
    expect(store.growing(5)).toBe(true);
  });

  it('a failed stop keeps its text as the error; a failed list is only logged', async () => {
    const { store } = fake(new Error('down'));
    store.start();
    await store.stop(3);
    expect(store.errors.get(3)).toBe('That VOD is gone.');
    expect(store.progress.size).toBe(0);
  });
});
