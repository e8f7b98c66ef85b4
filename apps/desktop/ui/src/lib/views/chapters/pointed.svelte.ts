// The one page-wide pointed mark, so a row in the chapters column and a mark on a timeline
// light each other up. The latest view to point wins; a view that stops pointing clears only
// what it pointed at itself, never another view's.
export class PointedMark {
  private value = $state<{ id: number; by: string } | null>(null);

  get id(): number | null {
    return this.value?.id ?? null;
  }
  get by(): string | null {
    return this.value?.by ?? null;
  }

  point(id: number | null, by: string): void {
    const now = this.value;
    if (id === null) {
      if (now && now.by === by) this.value = null;
      return;
    }
    if (now && now.id === id && now.by === by) return;
    this.value = { id, by };
  }
}

export const pointedMark = new PointedMark();
