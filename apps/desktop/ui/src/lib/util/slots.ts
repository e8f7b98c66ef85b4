// Slots for the drawn rows of a long list: the row that shows an entry. An entry still drawn
// keeps its slot, and one coming into the page takes a slot an entry leaving it gave up, so a
// far jump fills the rows already made with new entries instead of making every row anew.
// A slot no entry takes is kept spare with the entry it showed last, for the list to keep
// hidden until more rows are drawn again. Slots are small numbers, unique among the drawn
// entries and the spares.
export class Slots<K> {
  private held = new Map<K, number>();
  private spare = new Map<number, K>();

  // The slot of each key, in the keys' order; the keys are unique.
  assign(keys: readonly K[]): number[] {
    const next = new Map<K, number>();
    const taken = new Set<number>();
    for (const k of keys) {
      const s = this.held.get(k);
      if (s !== undefined) {
        next.set(k, s);
        taken.add(s);
      }
    }
    for (const [k, s] of this.held) if (!taken.has(s)) this.spare.set(s, k);
    let free = 0;
    const out = keys.map((k) => {
      let s = next.get(k);
      if (s === undefined) {
        while (taken.has(free)) free++;
        s = free;
        taken.add(s);
        next.set(k, s);
        this.spare.delete(s);
      }
      return s;
    });
    this.held = next;
    return out;
  }

  // The spare slots, each with the key it showed last, in the order of the slots.
  spares(): [number, K][] {
    return [...this.spare].sort((a, b) => a[0] - b[0]);
  }

  // A spare slot whose key is gone from the list is given up.
  drop(slot: number): void {
    this.spare.delete(slot);
  }
}
