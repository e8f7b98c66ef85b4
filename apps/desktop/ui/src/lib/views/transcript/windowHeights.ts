// The rows' heights with their chat windows laid over the plain estimates. Kept from one
// change of the chat to the next, so that a window coming or a cap raised redoes only its
// own rows, not every row with a window fetched so far (thousands after a long scroll).
export interface ChatChanges {
  readonly changes: number;
  changedSince(seen: number): Set<string> | null;
  keys(): Set<string>;
}

export class WindowHeights {
  private last: { base: Float64Array; seen: number; heights: Float64Array } | undefined;

  // `base` is the plain estimates, replaced whenever anything an estimate reads changes;
  // `estimate` gives a row's height with its window and cap, none for a key not in the rows.
  over(base: Float64Array, chat: ChatChanges, estimate: (key: string) => [number, number] | undefined): Float64Array {
    const seen = chat.changes;
    const last = this.last;
    const since = last && last.base === base ? chat.changedSince(last.seen) : null;
    const heights = since && last ? last.heights.slice() : base.slice();
    for (const key of since ?? chat.keys()) {
      const at = estimate(key);
      if (at) heights[at[0]] = at[1];
    }
    this.last = { base, seen, heights };
    return heights;
  }
}
