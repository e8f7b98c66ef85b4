// The edit's pieces as bands on its timeline, and the arithmetic of dragging them: which slot
// a dragged band lands in, where the insertion line stands, how a grip drag resizes a band,
// and where carried things go in.
import { nudgeEdge } from '$lib/timeline/math';

export type Side = 'start' | 'end';

export interface BandRange {
  start: number;
  end: number;
  // The VOD's duration, or null when it is not known.
  max: number | null;
}

export interface Band {
  id: number;
  start: number; // seconds on the edit's time line
  end: number;
  label: string;
  loading?: number; // fraction of its footage downloaded
  range?: BandRange; // its VOD seconds; absent for a closed group
  lit?: boolean;
  hole?: boolean;
  group?: boolean;
  inGroup?: boolean;
}

export interface BandHome {
  el: Element;
  // The carried band came back over the timeline: the drag goes on at pointer x.
  back: (x: number) => void;
}

export interface PieceHandlers {
  move(id: number, index: number): void;
  open(id: number): void;
  resize(id: number, start: number, end: number, side: Side): void;
  handled(id: number, side: Side): void;
  resizing(id: number, side: Side, value: number | null): void;
  carry(id: number, x: number, y: number, rect: DOMRect, home: BandHome): void;
}

// A band dragged this far above or below the timeline is carried out.
export const CARRY_OUT = 40;

// Among the other bands, the first whose midpoint lies after t; after all of them otherwise.
export function slotFor(bands: readonly Band[], id: number, t: number): number {
  const others = bands.filter((b) => b.id !== id);
  const i = others.findIndex((b) => (b.start + b.end) / 2 > t);
  return i < 0 ? others.length : i;
}

// Where the insertion line stands for a slot among the other bands.
export function slotTime(bands: readonly Band[], id: number, slot: number): number {
  const others = bands.filter((b) => b.id !== id);
  if (slot < others.length) return others[slot].start;
  return others.length > 0 ? others[others.length - 1].end : 0;
}

// A grip dragged by delta seconds: the same frame snapping and 0.5 s floor as a nudge by
// keys, never past 0 or the VOD's end.
export function resized(from: BandRange, side: Side, delta: number, fps: number): { start: number; end: number } {
  const r = nudgeEdge({ start: from.start, end: from.end, max: from.max ?? undefined }, side, delta * fps, fps);
  return { start: r.start, end: r.end };
}

// How a band is drawn while one band's resize moves (seconds on the edit's time line, and a
// sideways shift in pixels): the resized band takes its new extent, the bands after it slide
// with its end, the ones before it with its start.
export function liveBand(
  band: Band,
  index: number,
  resizing: { index: number; ds: number; de: number },
  pxPerSecond: number,
): { start: number; end: number; shift: number } {
  if (index === resizing.index) return { start: band.start + resizing.ds, end: band.end + resizing.de, shift: 0 };
  const moved = index > resizing.index ? resizing.de : resizing.ds;
  return { start: band.start, end: band.end, shift: moved * pxPerSecond };
}

// The box a band or stretch starts its carry from: its part of the bar, at least 4 px wide.
export function barBox(
  start: number,
  end: number,
  view: { start: number; span: number },
  bar: { left: number; top: number; width: number },
): { left: number; top: number; width: number; height: number } {
  const x = (t: number) => ((t - view.start) / view.span) * bar.width;
  const left = Math.max(0, x(start));
  const width = Math.max(4, Math.min(bar.width, x(end)) - left);
  return { left: bar.left + left, top: bar.top, width, height: 48 };
}

// Where a carried thing goes in among the edit's items (a group counts as one): before the
// first whose midpoint lies after t, else at the end of the edit.
export function insertionPoint(
  t: number,
  items: readonly { start: number; end: number }[],
  length: number,
): { index: number; time: number } {
  const i = items.findIndex((it) => (it.start + it.end) / 2 > t);
  return i < 0 ? { index: items.length, time: length } : { index: i, time: items[i].start };
}

// The time under a pointer x, read from a bar's own window attributes; 0 without a width.
export function timeOnBar(x: number, bar: { left: number; width: number; viewStart: number; span: number }): number {
  if (!(bar.width > 0)) return 0;
  return bar.viewStart + ((x - bar.left) / bar.width) * bar.span;
}
