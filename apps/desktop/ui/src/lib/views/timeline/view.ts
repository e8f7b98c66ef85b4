// The timeline's visible window and what is laid out in it: setting, following and zooming
// the window, the chapters as drawn, and highlight glyphs grouped by screen position.
import type { Mark } from '$lib/stores/marks.svelte';

export interface View {
  start: number;
  span: number;
}

// The view never shows less than 10 seconds, or the whole document when it is shorter.
const MIN_SPAN = 10;
const NEAR = 0.000001;
// A playhead past 92 % of the window moves the window so that it stands at 8 %.
const FOLLOW_EDGE = 0.92;
const FOLLOW_AT = 0.08;
// Glyphs closer than this to their group's first member join that group.
export const GLYPH_GROUP_PX = 14;

export function setView(start: number, span: number, duration: number): View {
  const w = Math.min(duration, Math.max(Math.min(MIN_SPAN, duration), span));
  return { start: Math.min(Math.max(0, start), Math.max(0, duration - w)), span: w };
}

export const wholeView = (duration: number): View => setView(0, duration, duration);

// A growing document keeps showing all of itself while all of it was shown.
export function viewForDuration(v: View, before: number, after: number): View {
  const whole = v.span >= before - NEAR || v.span >= after;
  return setView(v.start, whole ? after : v.span, after);
}

// The window that follows a playhead at `time`, or null when it stays.
export function followView(v: View, time: number, duration: number): View | null {
  if (v.span >= duration) return null;
  if (time >= v.start && time <= v.start + FOLLOW_EDGE * v.span) return null;
  return setView(time - FOLLOW_AT * v.span, v.span, duration);
}

// A wheel step: the time under the pointer (a fraction of the bar across) keeps its place.
export function zoomView(v: View, fraction: number, deltaY: number, duration: number): View {
  const r = v.start + fraction * v.span;
  const span = Math.min(duration, Math.max(MIN_SPAN, v.span * Math.exp(deltaY / 300)));
  return setView(r - ((r - v.start) / v.span) * span, span, duration);
}

export function panView(v: View, amount: number, barWidth: number, duration: number): View {
  return barWidth > 0 ? setView(v.start + (amount / barWidth) * v.span, v.span, duration) : v;
}

// A middle-button drag: up zooms in, down out (a factor of e every 120 px), and the time
// under the press stays under the pointer.
export function dragView(at: number, spanAtPress: number, dy: number, fraction: number, duration: number): View {
  const span = Math.min(duration, Math.max(MIN_SPAN, spanAtPress * Math.exp(dy / 120)));
  return setView(at - fraction * span, span, duration);
}

// The time under a pointer, within the document.
export function timeAt(clientX: number, bar: { left: number; width: number }, v: View, duration: number): number {
  const t = bar.width > 0 ? v.start + ((clientX - bar.left) / bar.width) * v.span : v.start;
  return Math.min(Math.max(t, 0), duration);
}

export interface ShownChapter {
  mark: Mark;
  start: number;
  end: number;
  // Imported chapters alternate 0 and 1 for their shading.
  parity: number;
}

// The chapters by their display start (a dragged one where it is being dragged), each ending
// where the next begins or at the document's end.
export function shownChapters(
  chapters: readonly Mark[],
  duration: number,
  dragged?: { id: number; at: number },
): ShownChapter[] {
  const list = chapters
    .map((mark) => ({ mark, start: dragged && dragged.id === mark.id ? dragged.at : mark.start }))
    .sort((a, b) => a.start - b.start || a.mark.id - b.mark.id);
  let imported = 0;
  return list.map((c, i) => ({
    ...c,
    end: i + 1 < list.length ? list[i + 1].start : duration,
    parity: c.mark.source === 'annotations' ? imported++ % 2 : 0,
  }));
}

// Glyphs sorted by x; each joins the group of the one before when it lies less than 14 px
// from that group's first member. With no bar width known, every glyph stands alone.
export function glyphGroups<T extends { start: number }>(
  items: readonly T[],
  x: (t: number) => number,
  width: number,
): T[][] {
  const sorted = [...items].sort((a, b) => a.start - b.start);
  if (!(width > 0)) return sorted.map((it) => [it]);
  const groups: T[][] = [];
  for (const it of sorted) {
    const last = groups[groups.length - 1];
    if (last && x(it.start) - x(last[0].start) < GLYPH_GROUP_PX) last.push(it);
    else groups.push([it]);
  }
  return groups;
}

// A stretch of the window in percent of the bar, clipped to it; null when it lies outside.
export function place(start: number, end: number, v: View): { left: number; width: number } | null {
  const a = Math.max(start, v.start);
  const b = Math.min(end, v.start + v.span);
  if (!(b > a) || !(v.span > 0)) return null;
  return { left: ((a - v.start) / v.span) * 100, width: ((b - a) / v.span) * 100 };
}

// A moment in percent of the bar; null outside the window.
export function at(t: number, v: View): number | null {
  if (!(v.span > 0) || t < v.start || t > v.start + v.span) return null;
  return ((t - v.start) / v.span) * 100;
}
