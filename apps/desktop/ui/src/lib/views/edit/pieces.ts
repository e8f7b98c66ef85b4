// An edit's pieces as its timeline shows them: the stretches that play, the bands (a closed
// group of one clip's pieces is one band), what lies at the playhead, where a piece moves to
// and how much of each band's footage has come.
import type { Piece, PlanEntry } from '$lib/client/records';
import { keptParts, PEAKS_PER_SECOND, rangeAt } from '$lib/timeline/math';
import { insertionPoint, timeOnBar, type Band } from '$lib/views/timeline/bands';

const NEAR = 0.000001;

// One kept part of a piece, placed on the edit's time line.
export interface Shown {
  piece: Piece;
  at: number;
  vodStart: number;
  length: number;
}

export function shownStretches(pieces: readonly Piece[]): Shown[] {
  const out: Shown[] = [];
  let at = 0;
  for (const piece of pieces) {
    for (const [from, to] of keptParts(piece.start, piece.end, piece.struck ?? [])) {
      out.push({ piece, at, vodStart: from, length: to - from });
      at += to - from;
    }
  }
  return out;
}

export const editLength = (shown: readonly Shown[]) => shown.reduce((sum, s) => sum + s.length, 0);

// Where one stretch meets the next.
export const joinsOf = (shown: readonly Shown[]) => shown.slice(1).map((s) => s.at);

export const pieceLabel = (p: Piece) => p.title || p.group?.title || '';

// The band a piece shows in: its closed group's, else its own.
export const bandIdOf = (p: Piece, openGroup: number | null) =>
  p.group && p.group.id !== openGroup ? p.group.id : p.id;

// The open group is forgotten once no piece belongs to it.
export const keptOpenGroup = (pieces: readonly Piece[], open: number | null) =>
  open !== null && pieces.some((p) => p.group?.id === open) ? open : null;

export interface BandFacts {
  openGroup: number | null;
  litVod: number | null;
  duration(vodId: number): number | null;
  // Fraction of footage fetched per band id, where some is missing.
  loading?: ReadonlyMap<number, number>;
}

export interface Laid {
  bands: Band[];
  // The pieces of each band, in order.
  members: Map<number, Piece[]>;
  bandOf: Map<number, number>; // piece id → band id
}

export function layBands(pieces: readonly Piece[], facts: BandFacts): Laid {
  const bands: Band[] = [];
  const members = new Map<number, Piece[]>();
  const bandOf = new Map<number, number>();
  const lengths = new Map<number, number>();
  for (const s of shownStretches(pieces)) lengths.set(s.piece.id, (lengths.get(s.piece.id) ?? 0) + s.length);
  let at = 0;
  for (const p of pieces) {
    const length = lengths.get(p.id) ?? 0;
    const id = bandIdOf(p, facts.openGroup);
    const closed = !!p.group && p.group.id !== facts.openGroup;
    const lit = facts.litVod !== null && p.vod_id === facts.litVod;
    bandOf.set(p.id, id);
    const last = bands.at(-1);
    if (closed && last && last.id === id) {
      last.end += length;
      last.lit = last.lit || lit;
      last.hole = last.hole && p.hole;
      members.get(id)!.push(p);
    } else {
      const band: Band = {
        id,
        start: at,
        end: at + length,
        label: pieceLabel(p),
        lit,
        hole: p.hole,
        group: closed,
        inGroup: !!p.group && p.group.id === facts.openGroup,
      };
      if (!closed) band.range = { start: p.start, end: p.end, max: facts.duration(p.vod_id) };
      const loading = facts.loading?.get(id);
      if (loading !== undefined) band.loading = loading;
      bands.push(band);
      members.set(id, [p]);
    }
    at += length;
  }
  return { bands, members, bandOf };
}

// The stretch that holds time t: the last whose place is at or before it.
export function shownAt(shown: readonly Shown[], t: number): Shown | undefined {
  let found: Shown | undefined;
  for (const s of shown) {
    if (s.at <= t + NEAR) found = s;
    else break;
  }
  return found;
}

export interface Stretch {
  start: number;
  end: number;
  // No cut lies inside the band: the stretch is the whole band.
  whole: boolean;
}

// Within a band, the stretch between the cuts inside it that holds t.
export function stretchIn(band: { start: number; end: number }, cuts: readonly number[], t: number): Stretch {
  const inside = cuts.filter((c) => c > band.start + NEAR && c < band.end - NEAR).map((c) => c - band.start);
  const r = rangeAt(inside, band.end - band.start, t - band.start);
  if (!r) return { start: band.start, end: band.end, whole: inside.length === 0 };
  return { start: band.start + r.start, end: band.start + r.end, whole: inside.length === 0 };
}

// The edit's items as it keeps them: one per piece, the pieces of one clip (open or closed) as
// one item. Places, moves and insertions in the edit count these.
export interface TopItem {
  id: number;
  start: number;
  end: number;
}

export function topItems(bands: readonly Band[], openGroup: number | null): TopItem[] {
  const out: TopItem[] = [];
  for (const b of bands) {
    const id = b.inGroup && openGroup !== null ? openGroup : b.id;
    const last = out.at(-1);
    if (last && last.id === id) last.end = b.end;
    else out.push({ id, start: b.start, end: b.end });
  }
  return out;
}

// A band dragged to slot `index` among the other bands: the id and index the edit gets. A
// piece of the open group moves among the group's pieces; any other band among the items.
export function moveTarget(
  bands: readonly Band[],
  openGroup: number | null,
  id: number,
  index: number,
): { id: number; index: number } | null {
  const band = bands.find((b) => b.id === id);
  if (!band) return null;
  const others = bands.filter((b) => b.id !== id);
  if (band.inGroup) {
    const first = others.findIndex((b) => b.inGroup);
    const count = bands.filter((b) => b.inGroup).length;
    const within = first < 0 ? 0 : index - first;
    return { id, index: Math.max(0, Math.min(count - 1, within)) };
  }
  return { id, index: topItems(others.slice(0, Math.max(0, index)), openGroup).length };
}

// One place earlier (-1) or later (+1) for the band: among the open group's pieces for one of
// them, else among the edit's items; none at the ends.
export function stepTarget(
  bands: readonly Band[],
  openGroup: number | null,
  id: number,
  by: -1 | 1,
): { id: number; index: number } | null {
  const band = bands.find((b) => b.id === id);
  if (!band) return null;
  const order = band.inGroup
    ? bands.filter((b) => b.inGroup).map((b) => b.id)
    : topItems(bands, openGroup).map((t) => t.id);
  const from = order.indexOf(id);
  const to = from + by;
  if (from < 0 || to < 0 || to >= order.length) return null;
  return { id, index: to };
}

// The footage still to come for what plays: plan entries without footage, in edit time, each
// with the seconds of it the VOD's fetch has made usable. Touching entries of a piece merge.
export type { PlanEntry };

export interface Fetch {
  from: number;
  to: number;
  usable: number | null;
}

export interface Missing {
  pieceId: number;
  start: number;
  end: number;
  done: number;
}

export function missingFootage(
  plan: readonly PlanEntry[],
  shown: readonly Shown[],
  fetching: (vodId: number) => Fetch | undefined,
): Missing[] {
  const out: Missing[] = [];
  for (const e of plan) {
    if (e.footage || e.piece_id === null || !(e.length > 0)) continue;
    const s = shown.filter((x) => x.piece.id === e.piece_id && x.at <= e.at + NEAR).at(-1);
    if (!s || s.piece.hole) continue;
    const vodStart = s.vodStart + (e.at - s.at);
    const f = fetching(s.piece.vod_id);
    let done = 0;
    if (f && f.usable !== null && f.from <= vodStart + 0.001 && f.to >= vodStart + e.length - 0.001) {
      done = Math.max(0, Math.min(e.length, f.usable - vodStart));
    }
    const last = out.at(-1);
    if (last && last.pieceId === e.piece_id && Math.abs(last.end - e.at) < NEAR) {
      last.end = e.at + e.length;
      last.done += done;
    } else out.push({ pieceId: e.piece_id, start: e.at, end: e.at + e.length, done });
  }
  return out;
}

// Each band's fetched fraction, for the bands with footage missing.
export function bandLoading(
  missing: readonly Missing[],
  bandOf: (pieceId: number) => number | undefined,
): Map<number, number> {
  const sums = new Map<number, [number, number]>();
  for (const m of missing) {
    const band = bandOf(m.pieceId);
    if (band === undefined) continue;
    const [done, length] = sums.get(band) ?? [0, 0];
    sums.set(band, [done + m.done, length + (m.end - m.start)]);
  }
  const out = new Map<number, number>();
  for (const [band, [done, length]] of sums) if (length > 0) out.set(band, done / length);
  return out;
}

// Where something carried lands for a pointer x over the timeline's bar (its window read from
// the bar): before the first item whose middle lies after the time there, else at the end.
export interface Bar {
  left: number;
  width: number;
  viewStart: number;
  span: number;
}

export function insertionAt(
  x: number,
  bar: Bar | null,
  items: readonly TopItem[],
  length: number,
): { index: number; time: number } {
  return insertionPoint(bar ? timeOnBar(x, bar) : 0, items, length);
}

// The edit's waveform in edit time: each stretch's slice of its VOD's peaks (10 a second),
// zeros where the peaks run short; none when it would be all silence.
export function joinedPeaks(
  shown: readonly Shown[],
  peaksOf: (vodId: number) => Uint8Array | null,
): Uint8Array | undefined {
  const slices = shown.map((s) => {
    const out = new Uint8Array(Math.max(0, Math.round(s.length * PEAKS_PER_SECOND)));
    const peaks = peaksOf(s.piece.vod_id);
    if (peaks) {
      const from = Math.floor(s.vodStart * PEAKS_PER_SECOND);
      out.set(peaks.subarray(from, Math.min(peaks.length, from + out.length)));
    }
    return out;
  });
  const joined = new Uint8Array(slices.reduce((n, s) => n + s.length, 0));
  let at = 0;
  for (const s of slices) {
    joined.set(s, at);
    at += s.length;
  }
  return joined.some((b) => b !== 0) ? joined : undefined;
}
