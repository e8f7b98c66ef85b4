// The waveform canvas of a timeline's bar: one bar every 2 CSS pixels, played and unplayed
// colours either side of the picture's time, and a flat line where there is no audio yet.
import { visiblePeaks, waveformBins, type Span } from '$lib/timeline/math';
import type { View } from './view';

export interface WaveformInput {
  peaks: Uint8Array | null;
  gaps: readonly Span[];
  view: View;
  width: number; // CSS px
  dpr: number;
  playhead: number; // the picture's time
  played: string;
  unplayed: string;
}

export const WAVE_HEIGHT = 48;

// The bar's canvases draw on the CPU: they are redrawn on every step of a zoom, and a GPU
// canvas costs a round trip a frame (where GL is software, far more than the drawing).
export const CANVAS_2D: CanvasRenderingContext2DSettings = { willReadFrequently: true };

// A bar's canvas on device pixels, resized only when the device size changed (resizing
// clears it and costs more), then cleared: its context and size, or null without a context.
export function clearedCanvas(
  canvas: HTMLCanvasElement,
  width: number,
  height: number,
  dpr: number,
): { ctx: CanvasRenderingContext2D; w: number; h: number } | null {
  const w = Math.max(1, Math.round(width * dpr));
  const h = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d', CANVAS_2D);
  if (!ctx) return null;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  return { ctx, w, h };
}

// The bins of the last window drawn: following the playhead redraws every frame, and only the
// colours change while the window stays.
export class WaveBins {
  private key = '';
  private peaks: Uint8Array | null = null;
  private bins: number[] = [];

  of(peaks: Uint8Array, view: View, width: number): number[] {
    const key = `${view.start} ${view.span} ${width}`;
    if (peaks !== this.peaks || key !== this.key) {
      const v = visiblePeaks(peaks, view.start, view.span, width);
      this.bins = waveformBins(v.peaks, view.span, v.bins);
      this.peaks = peaks;
      this.key = key;
    }
    return this.bins;
  }
}

export function drawWaveform(canvas: HTMLCanvasElement, input: WaveformInput, cache: WaveBins): void {
  const { view, width, dpr } = input;
  const cleared = clearedCanvas(canvas, width, WAVE_HEIGHT, dpr);
  if (!cleared) return;
  const { ctx, w, h } = cleared;
  if (!(view.span > 0) || !(width > 0)) return;
  const x = (t: number) => ((t - view.start) / view.span) * width * dpr;
  const p = x(input.playhead);
  const base = h / 2 + 6 * dpr;
  const tallest = h - 16 * dpr;
  const thick = Math.max(1, Math.round(dpr));
  const flat = (a: number, b: number) => {
    const split = Math.min(b, Math.max(a, p));
    ctx.fillStyle = input.played;
    if (split > a) ctx.fillRect(a, base - thick / 2, split - a, thick);
    ctx.fillStyle = input.unplayed;
    if (b > split) ctx.fillRect(split, base - thick / 2, b - split, thick);
  };
  const peaks = input.peaks;
  if (!peaks || peaks.length === 0) return flat(0, w);
  const bins = cache.of(peaks, view, width);
  const n = bins.length;
  const inGap = (t: number) => input.gaps.some((g) => t >= g.start && t < g.end);
  const gapsHere = input.gaps.filter((g) => g.end > view.start && g.start < view.start + view.span);
  // Two passes, one colour each: a fillStyle change per bar costs more than the bars.
  for (const played of [true, false]) {
    ctx.fillStyle = played ? input.played : input.unplayed;
    for (let k = 0; k < n; k++) {
      const bx = 2 * k * dpr;
      if (bx < p !== played) continue;
      if (gapsHere.length > 0 && inGap(view.start + ((k + 0.5) / n) * view.span)) continue;
      const tall = Math.max(dpr, bins[k] * tallest);
      ctx.fillRect(bx, base - tall / 2, dpr, tall);
    }
  }
  for (const g of gapsHere) flat(Math.max(0, x(g.start)), Math.min(w, x(g.end)));
}
