// The selection model behind the library and the timeline. Two selections exist; when one
// becomes a real pick (anything but the open item alone), the other is cleared.

export type SelectMode = 'plain' | 'toggle' | 'range' | 'addRange';

export interface ModifierState {
  ctrlKey: boolean;
  shiftKey: boolean;
}

export function selectMode(e: ModifierState): SelectMode {
  if (e.ctrlKey && e.shiftKey) return 'addRange';
  if (e.ctrlKey) return 'toggle';
  if (e.shiftKey) return 'range';
  return 'plain';
}

export const isSelectingPress = (e: ModifierState) => e.ctrlKey || e.shiftKey;

export class Selection<T> {
  items = $state<T[]>([]);
  anchor = $state<T | undefined>(undefined);
  private followed: () => T | undefined = () => undefined;
  private boxBase: T[] = [];
  // With a key for each item, the picked items' places are looked up, not searched: a pick of
  // every row of a long library stays quick to draw.
  private placesOf: T[] | undefined;
  private placesMap = new Map<string, number>();

  constructor(
    private readonly equal: (a: T, b: T) => boolean,
    private readonly onPick: () => void,
    private readonly key?: (item: T) => string,
  ) {}

  get picking(): boolean {
    return this.isPick(this.items);
  }

  get size(): number {
    return this.items.length;
  }

  private isPick(items: readonly T[]): boolean {
    const open = this.followed();
    return items.length > 0 && !(items.length === 1 && open !== undefined && this.equal(items[0], open));
  }

  // The one step every change goes through.
  private change(items: T[], anchor: T | undefined) {
    if (this.isPick(items)) this.onPick();
    this.items = items;
    this.anchor = anchor;
  }

  private at(list: readonly T[], item: T | undefined): number {
    return item === undefined ? -1 : list.findIndex((x) => this.equal(x, item));
  }

  private rangeTo(list: readonly T[], to: number, from: T | undefined): T[] {
    let start = this.at(list, from);
    if (start < 0) start = to;
    return list.slice(Math.min(start, to), Math.max(start, to) + 1);
  }

  private notSelected(items: readonly T[]): T[] {
    return items.filter((x) => !this.has(x));
  }

  private placeOf(item: T): number {
    const items = this.items;
    const key = this.key;
    if (!key) return this.at(items, item);
    if (this.placesOf !== items) {
      this.placesOf = items;
      this.placesMap = new Map(items.map((x, i) => [key(x), i]));
    }
    return this.placesMap.get(key(item)) ?? -1;
  }

  has(item: T): boolean {
    return this.placeOf(item) >= 0;
  }

  // The selection number badge: shown only with 2 or more selected.
  number(item: T): number | undefined {
    if (this.items.length < 2) return undefined;
    const i = this.placeOf(item);
    return i < 0 ? undefined : i + 1;
  }

  click(item: T, mode: SelectMode, list: readonly T[]): void {
    if (mode === 'plain') return this.change([item], item);
    if (mode === 'toggle') {
      const items = this.has(item) ? this.items.filter((x) => !this.equal(x, item)) : [...this.items, item];
      return this.change(items, item);
    }
    const to = this.at(list, item);
    if (to < 0) return;
    const range = this.rangeTo(list, to, this.anchor ?? item);
    this.change(mode === 'range' ? range : [...this.items, ...this.notSelected(range)], this.anchor);
  }

  step(item: T, delta: number, extend: boolean, list: readonly T[]): T | undefined {
    const from = this.at(list, item);
    const target = from < 0 ? undefined : list[from + delta];
    if (target === undefined) return undefined;
    if (!extend) this.change([target], target);
    else {
      const anchor = this.at(list, this.anchor) >= 0 ? this.anchor : item;
      this.change(this.rangeTo(list, this.at(list, target), anchor), this.anchor);
    }
    return target;
  }

  set(items: T[]): void {
    this.change([...items], items.at(-1));
  }

  add(items: T[]): void {
    const fresh = this.notSelected(items);
    if (fresh.length > 0) this.change([...this.items, ...fresh], this.anchor);
  }

  only(item: T): void {
    if (this.items.length === 1 && this.equal(this.items[0], item)) this.clear();
    else this.change([item], item);
  }

  keep(test: (item: T) => boolean): void {
    const items = this.items.filter(test);
    const anchorGoes = this.anchor !== undefined && !test(this.anchor);
    if (items.length !== this.items.length || anchorGoes) this.change(items, anchorGoes ? undefined : this.anchor);
  }

  clear(): void {
    const open = this.followed();
    this.change(open === undefined ? [] : [open], open);
  }

  follow(find: () => T | undefined): void {
    this.followed = find;
  }

  opened(previous: T | undefined, current: T | undefined): void {
    const same =
      previous === undefined ? current === undefined : current !== undefined && this.equal(previous, current);
    if (same) return;
    const previousAlone = this.items.length === 1 && previous !== undefined && this.equal(this.items[0], previous);
    if (current === undefined && this.items.length > 0 && !previousAlone) return;
    this.change(current === undefined ? [] : [current], current);
  }

  beginBox(): void {
    this.boxBase = [...this.items];
  }

  boxed(hits: readonly T[], adding: boolean): void {
    const base = adding ? this.boxBase : [];
    const fresh = hits.filter((h) => this.at(base, h) < 0);
    this.change([...base, ...fresh], this.anchor);
  }
}

export type TimelineItem = { kind: 'segment'; start: number; end: number } | { kind: 'clip'; id: number };
export type LibraryRow = { kind: 'vod' | 'edit'; id: number };

export function sameTimelineItem(a: TimelineItem, b: TimelineItem): boolean {
  if (a.kind === 'segment' && b.kind === 'segment') {
    return Math.abs(a.start - b.start) < 0.000001 && Math.abs(a.end - b.end) < 0.000001;
  }
  return a.kind === 'clip' && b.kind === 'clip' && a.id === b.id;
}

export const sameRow = (a: LibraryRow, b: LibraryRow) => a.kind === b.kind && a.id === b.id;

export function makeSelections() {
  const picked: (() => void)[] = [];
  const clearedAll: (() => void)[] = [];
  const runAll = (list: (() => void)[]) => list.forEach((f) => f());
  const timeline: Selection<TimelineItem> = new Selection(sameTimelineItem, () => {
    library.clear();
    runAll(picked);
  });
  const library: Selection<LibraryRow> = new Selection(
    sameRow,
    () => {
      timeline.clear();
      runAll(picked);
    },
    (r) => `${r.kind}:${r.id}`,
  );
  const clearBoth = () => {
    timeline.clear();
    library.clear();
  };
  return {
    timeline,
    library,
    onPick: (f: () => void) => void picked.push(f),
    onClearAll: (f: () => void) => void clearedAll.push(f),
    clearBoth,
    clearAll: () => {
      clearBoth();
      runAll(clearedAll);
    },
  };
}
