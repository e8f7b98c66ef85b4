// The mark and piece writes in flight, page-wide. Undo and redo wait for all of them first,
// so an undo never overtakes the change it is meant to undo.

export class PendingWrites {
  private writes = new Set<Promise<void>>();

  // The tracked promise settles with the write and never fails.
  track(write: Promise<unknown>): Promise<void> {
    const p: Promise<void> = write.then(
      () => undefined,
      () => undefined,
    );
    this.writes.add(p);
    void p.then(() => this.writes.delete(p));
    return p;
  }

  get size(): number {
    return this.writes.size;
  }

  // Writes tracked while waiting are waited for too.
  async settled(): Promise<void> {
    while (this.writes.size > 0) await Promise.all([...this.writes]);
  }
}
