// Pure time arithmetic shared by every timeline, player and transcript view: where a frame
// begins, what counts as a stretch, and how an edit's time maps back to its VODs. The
// constants here are the interface's one definition of those rules.

export interface Span {
  start: number;
  end: number;
}

export interface StretchCover {
  start: number;
  end: number | null;
  status: string;
  reached: number | null;
}

export interface KeptPiece {
  vod_id: number;
  start: number;
  end: number;
  struck: [number, number][];
}

export const DEFAULT_FPS = 30;
export const PEAKS_PER_SECOND = 10;
const MIN_GAP = 0.1; // one peak
const MIN_KEPT = 0.04;
const MIN_EDGE_RANGE = 0.5;
const TICK_MIN_PX = 64;
const TICK_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400];

// The item whose [start, end) holds t, in a list sorted by start.
export function pieceAt<T extends Span>(items: readonly T[], t: number): T | undefined {
  let lo = 0;
  let hi = items.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (items[mid].start <= t) lo = mid + 1;
    else hi = mid;
  }
  const item = items[lo - 1];
  return item && t < item.end ? item : undefined;
}

// Each bin takes the loudest peak it covers, so zooming out never hides a loud moment.
export function waveformBins(peaks: ArrayLike<number>, span: number, n: number): number[] {
  const out = new Array<number>(Math.max(0, n)).fill(0);
  if (peaks.length === 0 || !(span > 0)) return out;
  const per = (span * PEAKS_PER_SECOND) / n;
  for (let b = 0; b < n; b++) {
    const from = Math.floor(b * per);
    const to = Math.min(peaks.length, Math.max(from + 1, Math.floor((b + 1) * per)));
    let top = 0;
    for (let k = from; k < to; k++) top = Math.max(top, peaks[k]);
    out[b] = top / 255;
  }
  return out;
}

// The peaks a timeline hands to waveformBins for its view, and how many bins it asks for.
export function visiblePeaks(peaks: Uint8Array, viewStart: number, span: number, barWidth: number) {
  const from = Math.max(0, Math.floor(viewStart * PEAKS_PER_SECOND));
  const to = Math.ceil((viewStart + span) * PEAKS_PER_SECOND) + 1;
  return { peaks: peaks.subarray(from, to), bins: Math.floor(barWidth / 2) };
}

export function untranscribedGaps(stretches: readonly StretchCover[], duration: number): Span[] {
  const covers = stretches
    .map((s) => {
      const whole = s.status === 'done' || s.status === 'ready' || s.status === 'transcribing';
      const end = whole ? (s.end ?? duration) : (s.reached ?? s.start);
      return { start: s.start, end };
    })
    .filter((c) => c.end > c.start)
    .sort((a, b) => a.start - b.start);
  const gaps: Span[] = [];
  let c = 0;
  for (const cover of covers) {
    if (cover.start - c >= MIN_GAP) gaps.push({ start: c, end: cover.start });
    c = Math.max(c, cover.end);
  }
  if (duration - c >= MIN_GAP) gaps.push({ start: c, end: duration });
  return gaps;
}

// A time less than a thousandth of a frame before a boundary counts as the next frame.
export function frameIndex(t: number, fps: number): number {
  return Math.floor(t * fps + 0.001);
}

export function frameRound(t: number, fps: number): number {
  return Math.round(t * fps);
}

export function frameStart(t: number, fps: number): number {
  return Math.max(0, frameIndex(t, fps) / fps);
}

// A quarter frame inside, so a player that rounds either way shows that frame.
export function seekTarget(t: number, fps: number, length: number): number {
  return Math.min(length, t + 0.25 / fps);
}

export function stepFrames(t: number, n: number, fps: number): number {
  return Math.max(0, (frameIndex(t, fps) + n + 0.25) / fps);
}

// A range's end edge is shown by the last frame inside the range.
export function edgeFrame(edge: 'start' | 'end', t: number, fps: number): number {
  return edge === 'end' ? frameStart(Math.max(0, t - 1 / fps), fps) : t;
}

export function nudgeFrames(t: number, n: number, fps: number, length: number): number {
  return Math.min(length, Math.max(0, (frameRound(t, fps) + n) / fps));
}

export interface EdgeRange {
  start: number;
  end: number;
  max?: number;
}

// Never leaves a range shorter than half a second.
export function nudgeEdge(range: EdgeRange, side: 'start' | 'end', n: number, fps: number): EdgeRange {
  const snap = (x: number) => Math.round(x * fps) / fps;
  if (side === 'start') {
    return { ...range, start: Math.min(range.end - MIN_EDGE_RANGE, Math.max(0, snap(range.start + n / fps))) };
  }
  const moved = snap(range.end + n / fps);
  const capped = range.max === undefined ? moved : Math.min(range.max, moved);
  return { ...range, end: Math.max(range.start + MIN_EDGE_RANGE, capped) };
}

export function tickStep(span: number, width: number): number {
  for (const step of TICK_STEPS) if ((step / span) * width >= TICK_MIN_PX) return step;
  return TICK_STEPS[TICK_STEPS.length - 1];
}

// Tick times from the first multiple of the step in view up to and including the view's end.
export function ticks(viewStart: number, span: number, step: number): number[] {
  const out: number[] = [];
  for (let t = Math.ceil(viewStart / step) * step; t <= viewStart + span; t += step) out.push(t);
  return out;
}

export function cutRanges(cuts: readonly number[], duration: number): Span[] {
  const points = [0, ...cuts.filter((c) => c > 0 && c < duration).sort((a, b) => a - b), duration];
  const out: Span[] = [];
  for (let i = 1; i < points.length; i++) {
    if (points[i] > points[i - 1]) out.push({ start: points[i - 1], end: points[i] });
  }
  return out;
}

// The playhead parked at the very end belongs to the last stretch.
export function rangeAt(cuts: readonly number[], duration: number, t: number): Span | undefined {
  const ranges = cutRanges(cuts, duration);
  const hit = ranges.find((r) => r.start <= t && t < r.end);
  if (hit) return hit;
  return t >= duration ? ranges[ranges.length - 1] : undefined;
}

export function keptParts(start: number, end: number, struck: readonly [number, number][]): [number, number][] {
  const pairs = struck.filter(([from, to]) => to > from).sort((a, b) => a[0] - b[0]);
  const parts: [number, number][] = [];
  let a = start;
  for (const [from, to] of pairs) {
    if (a >= end) break;
    if (from > a) parts.push([a, Math.min(from, end)]);
    a = Math.max(a, to);
  }
  if (a < end) parts.push([a, end]);
  return parts.filter(([from, to]) => to - from >= MIN_KEPT);
}

export function keptLength(piece: KeptPiece): number {
  return keptParts(piece.start, piece.end, piece.struck).reduce((sum, [a, b]) => sum + (b - a), 0);
}

// Only the part that holds `from` is mapped: a stretch over a join stops at that part's end.
export function editRangeToVod(
  pieces: readonly KeptPiece[],
  from: number,
  to: number,
): { vodId: number; start: number; end: number } | undefined {
  let r = 0;
  for (const piece of pieces) {
    for (const [ps, pe] of keptParts(piece.start, piece.end, piece.struck)) {
      if (from < r + (pe - ps) - 0.000001) {
        const s = ps + Math.max(0, from - r);
        return { vodId: piece.vod_id, start: s, end: Math.min(pe, s + to - from) };
      }
      r += pe - ps;
    }
  }
  return undefined;
}

// A VOD's time on an edit's timeline: the kept parts of the pieces before the one of that VOD
// that holds it; none when no piece holds it.
export function vodTimeToEdit(pieces: readonly KeptPiece[], vodId: number, t: number): number | undefined {
  let r = 0;
  for (const piece of pieces) {
    for (const [ps, pe] of keptParts(piece.start, piece.end, piece.struck)) {
      if (piece.vod_id === vodId && t >= ps && t < pe) return r + (t - ps);
      r += pe - ps;
    }
  }
  return undefined;
}

export function scrubFramePlace(x: number, barWidth: number, tipWidth: number, frameWidth: number) {
  const centre = Math.min(Math.max(x, 28), barWidth - 28);
  const tip = centre - tipWidth / 2;
  if (frameWidth <= 0) return { frame: undefined, tip };
  const left = x - 8 - frameWidth;
  return { frame: left >= 0 ? left : Math.max(0, Math.min(x + 8, barWidth - frameWidth)), tip };
}

// A storyboard picture is near enough when it lies within what 30 pixels of the bar stand for.
export function scrubWithin(span: number, width: number): number {
  return width > 0 ? (span / width) * 30 : 0;
}
