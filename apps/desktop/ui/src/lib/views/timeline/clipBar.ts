// The clip bar's words and its one piece of arithmetic, apart from the page.
import { formatSpan, formatTime, withCause } from '$lib/util/text';

export interface PillClip {
  start: number;
  end: number;
  length?: number | null;
  title: string | null;
  status: string;
  error: string | null;
}

export const clipLength = (c: PillClip) => c.length ?? c.end - c.start;

export function statusLabel(c: PillClip, keyHint: string): string {
  if (c.status === 'error')
    return withCause(
      "Couldn't make this clip",
      c.error?.trim() || 'unknown error',
      `Clip the stretch again${keyHint} to retry.`,
    );
  if (c.status === 'cutting') return 'Making the clip…';
  if (c.status === 'waiting') return 'Waiting to be made';
  return c.title ?? '';
}

// A VOD's pill names its range, an edit's its length.
export function pillTip(c: PillClip, onVod: boolean, keyHint: string): string {
  const where = onVod ? formatSpan(c.start, c.end) : formatTime(clipLength(c));
  const drag = c.status === 'error' ? '' : ' · drag it into a video editor or a folder';
  return `${where} · ${statusLabel(c, keyHint)}${drag} · double-click to open it in the editor`;
}

const NEAR = 0.001;

export function barHint(o: {
  carrying: { start: number; end: number } | null;
  carried: number;
  overBar: boolean;
  shown: readonly { start: number; end: number }[];
}): string | null {
  const c = o.carrying;
  if (c && !o.shown.some((s) => Math.abs(s.start - c.start) <= NEAR && Math.abs(s.end - c.end) <= NEAR)) {
    return 'Drop here to keep it as a clip';
  }
  if (!c && o.carried > 0 && o.overBar) return 'Let go to keep them as clips';
  if (o.shown.length === 0) return 'Drop clips here to make them';
  return null;
}

// How far a vertical wheel turn scrolls the bar sideways; none when it is no such turn.
export function wheelScroll(
  e: { deltaX: number; deltaY: number; deltaMode: number; ctrlKey: boolean },
  barWidth: number,
): number | null {
  if (e.ctrlKey || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return null;
  if (e.deltaMode === 1) return e.deltaY * 40;
  if (e.deltaMode === 2) return e.deltaY * barWidth;
  return e.deltaY;
}
