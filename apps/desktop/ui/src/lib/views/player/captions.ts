// Caption lines and the caption picture drawn over the built-in player's picture: the line at
// a time, the text wrapped to the box (a word wider than the box is broken into pieces that
// fit), and the picture's size and place.

import type { CaptionLine } from '$lib/client/records';
export type { CaptionLine };

export function lineAt(lines: readonly CaptionLine[] | null | undefined, t: number): CaptionLine | null {
  if (!lines) return null;
  let lo = 0;
  let hi = lines.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (lines[mid].start <= t) lo = mid + 1;
    else hi = mid;
  }
  const line = lo > 0 ? lines[lo - 1] : null;
  return line && t < line.end ? line : null;
}

// Words joined while the line fits `limit`; a word wider than it is cut into the longest
// leading pieces that fit, at least one character each.
export function wrapText(text: string, limit: number, width: (s: string) => number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const joined = line ? `${line} ${word}` : word;
    if (width(joined) <= limit) {
      line = joined;
      continue;
    }
    if (line) lines.push(line);
    line = '';
    let rest = [...word];
    while (rest.length > 0 && width(rest.join('')) > limit) {
      let n = 1;
      while (n < rest.length && width(rest.slice(0, n + 1).join('')) <= limit) n += 1;
      lines.push(rest.slice(0, n).join(''));
      rest = rest.slice(n);
    }
    line = rest.join('');
  }
  if (line) lines.push(line);
  return lines;
}

export interface CaptionLayout {
  font: number;
  lineHeight: number;
  lines: string[];
  widths: number[];
  width: number; // CSS pixels of the picture
  height: number;
  x: number; // relative to the box
  y: number;
}

// The caption picture for a box of width × height; null when there is nothing to draw.
export function captionLayout(
  text: string,
  box: { width: number; height: number },
  full: boolean,
  viewHeight: number,
  measure: (s: string, font: number) => number,
  covered = 0,
): CaptionLayout | null {
  if (box.width <= 0 || box.height <= 0) return null;
  const v = viewHeight / 100;
  const font = full ? 3.4 * v : Math.min(22, Math.max(13, 2.4 * v));
  const margin = Math.max(full ? 4 * v : 10, covered > 0 ? covered + 6 : 0);
  const lineHeight = 1.35 * font;
  const lines = wrapText(text, box.width * 0.84 - 16, (s) => measure(s, font));
  if (lines.length === 0) return null;
  const widths = lines.map((l) => measure(l, font));
  const width = Math.max(...widths) + 16;
  const height = lines.length * lineHeight;
  return {
    font,
    lineHeight,
    lines,
    widths,
    width,
    height,
    x: (box.width - width) / 2,
    y: box.height - margin - height,
  };
}

export const NOTICE_FONT = 13;
export const NOTICE_LINE = 19.5;

export interface NoticeLayout {
  lines: string[];
  width: number;
  height: number;
  x: number;
  y: number;
}

// A message across the bottom of the box: 24 px in from its sides and bottom, wrapped inside
// 14 px of space on each side.
export function noticeLayout(
  text: string,
  box: { width: number; height: number },
  measure: (s: string, font: number) => number,
): NoticeLayout | null {
  if (box.width <= 0 || box.height <= 0) return null;
  const width = Math.max(1, box.width - 48);
  const lines = wrapText(text, width - 28, (s) => measure(s, NOTICE_FONT));
  if (lines.length === 0) return null;
  const height = lines.length * NOTICE_LINE + 20;
  return { lines, width, height, x: 24, y: box.height - 24 - height };
}
