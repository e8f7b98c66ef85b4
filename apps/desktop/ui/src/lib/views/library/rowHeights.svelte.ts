// The heights behind the library list's window of drawn rows. Only the rows near the view are
// in the page; each is measured once drawn, and a row never drawn counts as the mean of the
// measured rows of its kind (a fixed guess until one is measured), so the list's height and
// every row's place are known without drawing ten thousand rows.
import { prefixSums, rowAtOffset } from '$lib/views/transcript/rows';

export interface Sized {
  key: string;
  kind: string;
}

export class RowHeights {
  // Raised on every change, so the places made from the heights are made again.
  version = $state(0);
  private measured = new Map<string, { kind: string; height: number }>();
  private sums = new Map<string, { total: number; count: number }>();

  constructor(private readonly guesses: Record<string, number>) {}

  estimate(kind: string): number {
    const s = this.sums.get(kind);
    return s && s.count > 0 ? s.total / s.count : (this.guesses[kind] ?? 0);
  }

  heightOf(entry: Sized): number {
    return this.measured.get(entry.key)?.height ?? this.estimate(entry.kind);
  }

  // Records a drawn row's height; answers how much the row grew against what it counted as.
  set(entry: Sized, height: number): number {
    const before = this.heightOf(entry);
    const old = this.measured.get(entry.key);
    if (old?.height === height && old.kind === entry.kind) return 0;
    const mean = this.estimate(entry.kind);
    if (old) this.add(old.kind, -old.height, -1);
    this.measured.set(entry.key, { kind: entry.kind, height });
    this.add(entry.kind, height, 1);
    // A first measure equal to the mean it counted as moves no row: scrolling through rows
    // that are all alike then places none of them again.
    if (height !== before || this.estimate(entry.kind) !== mean || (old && old.kind !== entry.kind)) this.version++;
    return height - before;
  }

  // Each row's top, and the whole height last.
  offsets(entries: readonly Sized[]): Float64Array {
    return prefixSums(entries.map((e) => this.heightOf(e)));
  }

  private add(kind: string, height: number, count: number) {
    const s = this.sums.get(kind) ?? { total: 0, count: 0 };
    s.total += height;
    s.count += count;
    this.sums.set(kind, s);
  }
}

// The rows that meet [top, bottom) of the list: their indices, first to last.
export function rowsMeeting(offsets: Float64Array, top: number, bottom: number): number[] {
  const n = offsets.length - 1;
  const out: number[] = [];
  if (n <= 0 || bottom <= top) return out;
  for (let i = rowAtOffset(offsets, Math.max(0, top)); i < n && offsets[i] < bottom; i++) {
    if (offsets[i + 1] > top) out.push(i);
  }
  return out;
}

// The scroll position that shows row i whole, moving as little as it can; the same position
// when it shows already.
export function scrollToShow(offsets: Float64Array, i: number, top: number, height: number): number {
  const start = offsets[i] ?? 0;
  const end = offsets[i + 1] ?? start;
  if (start < top) return start;
  if (end > top + height) return Math.min(start, end - height);
  return top;
}

// The rows in the page: those of [from, to) and the kept ones (the focused and the dragged
// row, wherever they are), once each, in list order. The order matters: the web view drops
// the focus of an element moved in the page, so a kept row must never change places among
// the others as the view moves past it.
export function rowsInPage([from, to]: readonly [number, number], kept: readonly (number | undefined)[]): number[] {
  const at: number[] = [];
  for (let i = from; i < to; i++) at.push(i);
  for (const i of kept) if (i !== undefined && (i < from || i >= to) && !at.includes(i)) at.push(i);
  return at.sort((a, b) => a - b);
}
