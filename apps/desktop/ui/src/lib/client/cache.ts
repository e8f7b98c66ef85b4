// Read answers kept per VOD, for at most 8 VODs, as promises: a pending call is shared by
// every caller, a failed one is forgotten, and events say when a kept one is stale.

export const CACHED_VODS = 8;

type Entries = Map<string, Promise<unknown>>;

export class AnswerCache {
  // Ordered by last use, oldest first.
  private vods = new Map<number, Entries>();

  touch(vod: number): Entries {
    let entries = this.vods.get(vod);
    if (entries) this.vods.delete(vod);
    else entries = new Map();
    this.vods.set(vod, entries);
    while (this.vods.size > CACHED_VODS) this.vods.delete(this.vods.keys().next().value!);
    return entries;
  }

  remember<T>(entries: Entries, key: string, promise: Promise<T>): Promise<T> {
    entries.set(key, promise);
    promise.catch(() => {
      if (entries.get(key) === promise) entries.delete(key);
    });
    return promise;
  }

  cached<T>(vod: number, key: string, call: () => Promise<T>): Promise<T> {
    const entries = this.touch(vod);
    const present = entries.get(key);
    if (present) return present as Promise<T>;
    return this.remember(entries, key, call());
  }

  // One call for the keys not kept yet, given their positions; it answers one value per
  // position, in that order.
  batch<T>(vod: number, keys: readonly string[], callMissing: (positions: number[]) => Promise<T[]>): Promise<T[]> {
    const entries = this.touch(vod);
    const missing = keys.flatMap((k, i) => (entries.has(k) ? [] : [i]));
    if (missing.length > 0) {
      const all = callMissing(missing);
      missing.forEach((position, i) => {
        const one = all.then((list) => {
          if (!Array.isArray(list) || i >= list.length) throw 'The program answered fewer chat windows than asked.';
          return list[i];
        });
        this.remember(entries, keys[position], one);
      });
    }
    return Promise.all(keys.map((k) => entries.get(k) as Promise<T>));
  }

  forget(vod: number | 'all', which: (key: string) => boolean): void {
    const maps = vod === 'all' ? [...this.vods.values()] : [this.vods.get(vod)].filter((m) => !!m);
    for (const entries of maps) for (const key of [...entries.keys()]) if (which(key)) entries.delete(key);
  }
}
