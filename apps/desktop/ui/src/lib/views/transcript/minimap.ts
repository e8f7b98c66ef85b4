// The chat minimap's levels: one bin per 2 px of the strip, counted from line times or from
// the chat overview's histogram, smoothed and scaled to 0..1; and where the paid events fall.

export const PX_PER_BIN = 2;

export function binCount(height: number): number {
  return Math.max(1, Math.floor(height / PX_PER_BIN));
}

export function countTimes(times: readonly number[], duration: number, bins: number): number[] {
  const out = new Array<number>(bins).fill(0);
  if (!(duration > 0)) return out;
  for (const t of times) out[Math.min(bins - 1, Math.max(0, Math.floor((t / duration) * bins)))]++;
  return out;
}

export function rebin(histogram: readonly number[], bins: number): number[] {
  const out = new Array<number>(bins).fill(0);
  const n = histogram.length;
  for (let i = 0; i < n; i++) out[Math.floor((i / n) * bins)] += histogram[i];
  return out;
}

export function smooth(counts: readonly number[]): number[] {
  const s = counts.map((c, i) => 0.25 * (counts[i - 1] ?? c) + 0.5 * c + 0.25 * (counts[i + 1] ?? c));
  const top = Math.max(1, ...s);
  return s.map((v) => (v / top) ** 0.8);
}

export function levels(
  o: { times: readonly number[]; histogram?: readonly number[] | null; duration: number },
  bins: number,
): number[] {
  return smooth(o.histogram ? rebin(o.histogram, bins) : countTimes(o.times, o.duration, bins));
}

export interface EventMark {
  time: number;
  value: number;
}

// Each event's place (a fraction) and opacity, from its bin's summed value.
export function eventLines(events: readonly EventMark[], duration: number, bins: number) {
  if (!(duration > 0) || events.length === 0) return [];
  const sums = new Array<number>(bins).fill(0);
  const placed = events.map((e) => {
    const f = Math.min(1, Math.max(0, e.time / duration));
    const bin = Math.min(bins - 1, Math.floor(f * bins));
    sums[bin] += e.value;
    return { f, bin };
  });
  const top = Math.max(0.01, ...sums);
  return placed.map(({ f, bin }) => ({ f, opacity: 0.22 + 0.78 * Math.min(1, sums[bin] / top) }));
}

// The view box, at least 6 px tall and centred where it would be.
export function viewBox(view: { from: number; to: number }, height: number): { top: number; height: number } {
  const top = view.from * height;
  const h = (view.to - view.from) * height;
  if (h >= 6) return { top, height: h };
  return { top: top + h / 2 - 3, height: 6 };
}
