// The transcript's rows and their geometry, pure so they can be checked alone: the rows in
// time order (lines, untranscribed pieces and, beside the chat, minute rows where nobody
// speaks), speaker heads, chapter places, height estimates and the lookups of the virtual
// list. The same row gets the same key each time the rows are rebuilt.

import type { Stretch, Vod } from '$lib/client/records';
import { speakerRuns } from '$lib/util/people';
import { shownPieces } from '$lib/util/stretches';

export const FAR = 1e12;
const MINUTE = 60;

export interface Line {
  start: number;
  end: number | null;
  text: string;
  speaker: string | null;
}

// An untranscribed piece of the VOD (end null: to the end) and the open stretch covering it.
export interface Gap {
  start: number;
  end: number | null;
  request?: Stretch;
}

// The pieces shown as rows: a VOD's untranscribed pieces by its stretch records, never lines,
// since the program records every transcribed range as a stretch; an edit shows none.
export function gapPieces(
  doc: 'vod' | 'edit',
  stretches: readonly Stretch[],
  duration: number | null | undefined,
  transcribed: Vod['transcribed'],
  lineCount: number,
): Gap[] {
  return doc === 'vod' ? shownPieces(stretches, duration, transcribed, lineCount) : [];
}

export interface Row {
  key: string;
  kind: 'line' | 'gap' | 'minute' | 'before';
  line: Line | null;
  gap: Gap | null;
  from: number;
  to: number;
}

type Item = { line: Line; gap: null; start: number } | { line: null; gap: Gap; start: number };

export function buildRows(lines: readonly Line[], gaps: readonly Gap[], length: number, chat: boolean): Row[] {
  const items: Item[] = [
    ...lines.map((line) => ({ line, gap: null, start: line.start })),
    ...gaps.map((gap) => ({ line: null, gap, start: gap.start })),
  ];
  // A line before a piece at the same start; the sort keeps lines in their order.
  items.sort((a, b) => a.start - b.start || (a.line ? 0 : 1) - (b.line ? 0 : 1));
  const rows: Row[] = [];
  const repeats = new Map<number, number>();
  const itemRow = (item: Item, to: number) => {
    const n = repeats.get(item.start) ?? 0;
    repeats.set(item.start, n + 1);
    const kind = item.line ? 'line' : 'gap';
    const start = n > 0 ? `${item.start}#${n}` : `${item.start}`;
    rows.push({ key: `${kind} ${start} ${to}`, kind, line: item.line, gap: item.gap, from: item.start, to });
  };
  const minuteRow = (m: number, from: number, to: number) =>
    rows.push({ key: `minute ${m} ${to}`, kind: 'minute', line: null, gap: null, from, to });
  // Minute rows from the boundary `from` up to `until`, the last ending there.
  const minutes = (from: number, until: number) => {
    for (let b = from; b < until; b += MINUTE) minuteRow(b / MINUTE, b, Math.min(until, b + MINUTE));
  };

  if (!chat) {
    items.forEach((item, i) => itemRow(item, items[i + 1]?.start ?? FAR));
    return rows;
  }
  const endMinute = Math.max(1, Math.ceil(length / MINUTE));
  if (items.length === 0) {
    for (let m = 0; m < endMinute; m++)
      minuteRow(m, m === 0 ? -FAR : m * MINUTE, m === endMinute - 1 ? FAR : (m + 1) * MINUTE);
    return rows;
  }
  const first = items[0].start;
  if (first < MINUTE) {
    rows.push({ key: `before ${first}`, kind: 'before', line: null, gap: null, from: -FAR, to: first });
  } else {
    for (let m = 0; m * MINUTE < first; m++)
      minuteRow(m, m === 0 ? -FAR : m * MINUTE, Math.min(first, (m + 1) * MINUTE));
  }
  items.forEach((item, i) => {
    const next = items[i + 1]?.start;
    const boundary = (Math.floor(item.start / MINUTE) + 1) * MINUTE;
    if (next !== undefined) {
      if (next - item.start > MINUTE && boundary < next) {
        itemRow(item, boundary);
        minutes(boundary, next);
      } else itemRow(item, next);
      return;
    }
    if (boundary >= length) return itemRow(item, FAR);
    itemRow(item, boundary);
    for (let m = boundary / MINUTE; m < endMinute; m++)
      minuteRow(m, m * MINUTE, m === endMinute - 1 ? FAR : (m + 1) * MINUTE);
  });
  return rows;
}

export interface Head {
  row: number;
  name: string;
  unknown?: true;
}

// Where a speaker head starts: a new speaker, a chapter divider, or a pause of over 20 s.
// Rows without a line are passed over.
export function speakerHeads(
  rows: readonly Row[],
  dividers: ReadonlySet<number>,
  name: (speaker: string) => string = (s) => s,
): Head[] {
  if (!rows.some((r) => r.line?.speaker)) return [];
  const withLines = rows.flatMap((r, i) => (r.line ? [{ i, line: r.line }] : []));
  const runs = speakerRuns(
    withLines.map(({ i, line }) => ({ ...line, divided: dividers.has(i) })),
    name,
    true,
  );
  return runs.flatMap((run, k) =>
    run ? [{ row: withLines[k].i, name: run.name, ...(run.unknown ? { unknown: true as const } : {}) }] : [],
  );
}

// The first line row of each piece of an edit, given where the pieces begin on the edit's
// timeline (in play order): a speaker head starts again there, since the talk before it was
// cut away. Lines are clipped to their piece, so none starts before its piece.
export function pieceFirstRows(rows: readonly Row[], starts: readonly number[]): number[] {
  const out: number[] = [];
  let piece = 0;
  let last = -1;
  rows.forEach((row, i) => {
    if (!row.line) return;
    while (piece + 1 < starts.length && row.from >= starts[piece + 1] - 1e-6) piece++;
    if (piece !== last) out.push(i);
    last = piece;
  });
  return out;
}

// The index of the line or piece row whose start lies nearest t; a later row wins only when
// strictly nearer.
export function nearestItemRow(rows: readonly Row[], t: number): number | undefined {
  let best: number | undefined;
  let bestDistance = Infinity;
  rows.forEach((row, i) => {
    if (row.kind !== 'line' && row.kind !== 'gap') return;
    const d = Math.abs(row.from - t);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

export const DIVIDER_PX = 44;
export const HEAD_PX = 30;

export interface Estimate {
  width: number;
  chat: boolean;
  dividers: number;
  head: boolean;
  // Messages shown and held by the row's window, when known.
  shown?: number;
  total?: number;
}

export function estimateHeight(row: Row, e: Estimate): number {
  const w = Math.max(160, (e.chat ? e.width * 0.6 : e.width) - 110);
  const c = row.line ? row.line.text.length : row.gap ? 60 : 0;
  const room = e.dividers * DIVIDER_PX + (e.head ? HEAD_PX : 0);
  const text = c > 0 ? room + 10 + 22.5 * Math.max(1, Math.ceil((c * 7.8) / w)) : 0;
  let chat = 0;
  if (e.chat) {
    const shown = e.shown ?? 0;
    const total = e.total ?? shown;
    chat = 21 * shown + (total > shown ? 22 : 0) + (shown > 0 ? 4 : 0);
  }
  return Math.max(text, chat);
}

// Expected messages of [a, b] from a histogram over `duration`.
export function expectedMessages(histogram: readonly number[], duration: number, a: number, b: number): number {
  const n = histogram.length;
  if (n === 0 || !(duration > 0)) return 0;
  const size = duration / n;
  const from = Math.max(0, a);
  const to = Math.min(duration, b);
  if (!(to > from)) return 0;
  let sum = 0;
  for (let i = Math.max(0, Math.floor(from / size)); i < n && i * size < to; i++) {
    const lo = Math.max(from, i * size);
    const hi = Math.min(to, (i + 1) * size);
    if (hi > lo) sum += (histogram[i] * (hi - lo)) / size;
  }
  return sum;
}

export function prefixSums(heights: ArrayLike<number>): Float64Array {
  const out = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i++) out[i + 1] = out[i] + heights[i];
  return out;
}

// The row that holds offset y: the last whose top is at or above it.
export function rowAtOffset(offsets: Float64Array, y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return Math.min(lo, Math.max(0, offsets.length - 2));
}

// The last row starting at or before t, or -1.
export function rowAtTime(rows: readonly Row[], t: number): number {
  let lo = 0;
  let hi = rows.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].from <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

// The rows to draw: those that meet [top, bottom] widened by `margin`.
export function drawnRange(offsets: Float64Array, top: number, bottom: number, margin = 1000): [number, number] {
  const n = offsets.length - 1;
  if (n <= 0) return [0, 0];
  const first = rowAtOffset(offsets, Math.max(0, top - margin));
  const last = rowAtOffset(offsets, bottom + margin);
  return [first, Math.min(n, last + 1)];
}

// A speaker group runs from its head to the next head or the next row without a line.
export function groupEnds(rows: readonly Row[], heads: readonly number[]): { row: number; end: number }[] {
  const at = new Set(heads);
  return heads.map((row) => {
    let end = row + 1;
    while (end < rows.length && rows[end].line && !at.has(end)) end++;
    return { row, end };
  });
}

export interface Pins {
  // `top`: the pinned heading's place under the header, pushed up (negative) by the next one.
  chapter: { row: number; top: number } | null;
  speaker: { row: number; top: number } | null;
  band: number; // how much of the view's top the pinned headings take
}

// The chapter divider and speaker head of what is at `top` (a list offset), pinned under the
// header once their rows have scrolled above it. The next chapter's divider pushes the pinned
// one up; the group's end pushes its head up; a group from before the chapter isn't pinned.
export function pinnedHeadings(
  offsets: Float64Array,
  top: number,
  chapterRows: readonly number[],
  groups: readonly { row: number; end: number }[],
): Pins {
  let chapter: Pins['chapter'] = null;
  let band = 0;
  // A heading scrolled to the very top, give or take a rounded pixel, is in view itself.
  const c = lastBefore(chapterRows, (r) => offsets[r] < top - 1);
  if (c >= 0) {
    const next = chapterRows[c + 1];
    const pushed = next === undefined ? 0 : Math.min(0, offsets[next] - top - DIVIDER_PX);
    chapter = { row: chapterRows[c], top: pushed };
    band = Math.max(0, DIVIDER_PX + pushed);
  }
  const chapterRow = chapter?.row ?? -1;
  // One pushed wholly out of sight isn't drawn.
  if (chapter && band === 0) chapter = null;
  let speaker: Pins['speaker'] = null;
  const g = lastBefore(groups, (h) => offsets[h.row] < top + band - 1);
  const group = groups[g];
  if (group && group.row >= chapterRow && offsets[group.end] > top + band) {
    const pushed = Math.min(0, offsets[group.end] - top - band - HEAD_PX);
    if (pushed > -HEAD_PX) {
      speaker = { row: group.row, top: band + pushed };
      band += HEAD_PX + pushed;
    }
  }
  return { chapter, speaker, band };
}

// The last index of a sorted list whose item passes `before`, or -1.
function lastBefore<T>(items: readonly T[], before: (item: T) => boolean): number {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (before(items[mid])) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

// The first and last line rows whose start lies between two dragged-over line starts.
export function linesBetween(rows: readonly Row[], a: number, b: number): [number, number] | undefined {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  let first = -1;
  let last = -1;
  for (let i = Math.max(0, rowAtTime(rows, lo - 1e-6)); i < rows.length && rows[i].from <= hi; i++) {
    if (!rows[i].line || rows[i].from < lo) continue;
    if (first < 0) first = i;
    last = i;
  }
  return first < 0 ? undefined : [first, last];
}

export const DRAG_EDGE = 48;
const DRAG_STEP = 24;

// How far a drag near the view's top or bottom scrolls in a frame: half the way into the band.
export function edgeScroll(y: number, top: number, bottom: number): number {
  if (y < top + DRAG_EDGE) return -Math.min(DRAG_STEP, (top + DRAG_EDGE - y) / 2);
  if (y > bottom - DRAG_EDGE) return Math.min(DRAG_STEP, (y - (bottom - DRAG_EDGE)) / 2);
  return 0;
}

// An edit's VODs, the one that fills most of it first (a piece counts its kept length).
export function vodsShown(pieces: readonly { vod_id: number; length: number }[]): number[] {
  const filled = new Map<number, number>();
  for (const p of pieces) filled.set(p.vod_id, (filled.get(p.vod_id) ?? 0) + p.length);
  return [...filled].sort((a, b) => b[1] - a[1]).map(([id]) => id);
}
