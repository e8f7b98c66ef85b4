// The many marks of a timeline's bar (cuts, stars and highlight glyphs) drawn into one canvas,
// as the waveform is: a wheel step then repaints one canvas instead of moving and painting
// hundreds of elements. Only the marks inside the window are laid out and drawn. The few a
// user works on (selected, dragged, in the editor) stay elements of their own over it, so
// their look, their drag and the editor's anchor are the elements'. The pointer finds a drawn
// mark through `hitAt`, with the hit areas the elements had.
import type { Mark } from '$lib/stores/marks.svelte';
import type { View } from './view';
import { CANVAS_2D, clearedCanvas } from './waveform';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Drawn =
  | { kind: 'cut'; id: number; t: number; x: number; box: Box }
  | { kind: 'star'; id: number; t: number; x: number; box: Box; hovered: boolean }
  | {
      kind: 'emoji';
      id: number;
      t: number;
      x: number;
      box: Box;
      hovered: boolean;
      text: string;
      count: number;
      badge: Box | null;
    };

export interface MarkInputs {
  view: View;
  width: number; // the bar's inside, CSS px
  height: number;
  cuts: readonly Mark[]; // by start
  stars: readonly Mark[]; // by start
  glyphs: readonly { h: Mark; start: number }[][]; // groups in the window, by x
  startOf: (m: Mark) => number;
  left: (id: number) => boolean; // drawn as an element of its own instead
  hovered: (id: number) => boolean;
  emoji: (category: string | null | undefined) => string;
  measure: (text: string, font: 'star' | 'emoji' | 'crowd') => number; // CSS px wide
}

// The elements' sizes: a cut's hit area 13 px about its line, a star 12 px text with 2 px
// either side on the bar's top edge, a glyph 14 px text with 1 px round it 11 px down, and
// its crowd badge 12 px high, at least 12 wide, standing out 4 px above and 8 px right.
const CUT_BEFORE = 6;
const CUT_WIDE = 13;
const STAR_SIZE = 12;
const EMOJI_SIZE = 14;
const EMOJI_TOP = 11;
const BADGE = 12;

// The first index of a list sorted by `of` whose value is at least t.
function firstAtOrAfter<T>(list: readonly T[], t: number, of: (x: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (of(list[mid]) < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// What the canvas draws, bottom to top: cuts, then stars and glyphs.
export function layoutMarks(input: MarkInputs): Drawn[] {
  const { view, width } = input;
  const out: Drawn[] = [];
  if (!(view.span > 0) || !(width > 0)) return out;
  const end = view.start + view.span;
  const xOf = (t: number) => ((t - view.start) / view.span) * width;
  const each = (list: readonly Mark[], put: (m: Mark, t: number, x: number) => void) => {
    for (let i = firstAtOrAfter(list, view.start, (m) => m.start); i < list.length; i++) {
      const m = list[i];
      if (m.start > end) break;
      if (input.left(m.id)) continue;
      const t = input.startOf(m);
      if (t >= view.start && t <= end) put(m, t, xOf(t));
    }
  };
  each(input.cuts, (m, t, x) =>
    out.push({
      kind: 'cut',
      id: m.id,
      t,
      x,
      box: { left: x - CUT_BEFORE, top: 0, width: CUT_WIDE, height: input.height },
    }),
  );
  for (const group of input.glyphs) {
    const first = group[0];
    if (group.some((g) => input.left(g.h.id))) continue;
    const x = xOf(first.start);
    const text = input.emoji(first.h.category);
    const w = input.measure(text, 'emoji') + 2;
    const box = { left: x - w / 2, top: EMOJI_TOP, width: w, height: EMOJI_SIZE + 2 };
    let badge: Box | null = null;
    if (group.length > 1) {
      const bw = Math.max(BADGE, input.measure(String(group.length), 'crowd') + 6);
      badge = { left: box.left + box.width + 8 - bw, top: EMOJI_TOP - 4, width: bw, height: BADGE };
    }
    const hovered = group.some((g) => input.hovered(g.h.id));
    out.push({ kind: 'emoji', id: first.h.id, t: first.start, x, box, hovered, text, count: group.length, badge });
  }
  each(input.stars, (m, t, x) => {
    const w = input.measure('★', 'star') + 4;
    out.push({
      kind: 'star',
      id: m.id,
      t,
      x,
      box: { left: x - w / 2, top: 0, width: w, height: STAR_SIZE },
      hovered: input.hovered(m.id),
    });
  });
  return out;
}

const inside = (b: Box, x: number, y: number) =>
  x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height;

// The drawn mark under a point of the bar (CSS px from its inside's top left): the topmost,
// that is the last drawn, as with elements; a glyph's badge belongs to it.
export function hitAt(drawn: readonly Drawn[], x: number, y: number): Drawn | null {
  for (let i = drawn.length - 1; i >= 0; i--) {
    const d = drawn[i];
    if (inside(d.box, x, y) || (d.kind === 'emoji' && d.badge && inside(d.badge, x, y))) return d;
  }
  return null;
}

export interface MarkColours {
  cut: string;
  highlight: string;
  font: string; // the family
}

// Each glyph the canvas stamps (a star, a category's emoji, a crowd badge with its count) is
// drawn once into a small canvas of its own and copied from there: text, an emoji above all,
// costs far more to draw than to copy, and a wide window shows hundreds. They are made again
// when the device size, the font or the colour changes.
export class GlyphSprites {
  private look = '';
  private made = new Map<string, HTMLCanvasElement>();

  of(key: string, dpr: number, colours: MarkColours, draw: () => HTMLCanvasElement): HTMLCanvasElement {
    const look = `${dpr} ${colours.font} ${colours.highlight}`;
    if (look !== this.look) {
      this.look = look;
      this.made.clear();
    }
    let sprite = this.made.get(key);
    if (!sprite) {
      sprite = draw();
      this.made.set(key, sprite);
    }
    return sprite;
  }
}

// A text centred in a canvas just large enough for its ink.
function textSprite(text: string, font: string, colour: string): HTMLCanvasElement {
  const c = document.createElement('canvas');
  const g = c.getContext('2d', CANVAS_2D);
  if (!g) return c;
  const set = () => {
    g.font = font;
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillStyle = colour;
  };
  set();
  const m = g.measureText(text);
  const halfWide = Math.ceil(Math.max(m.actualBoundingBoxLeft, m.actualBoundingBoxRight)) + 2;
  const halfHigh = Math.ceil(Math.max(m.actualBoundingBoxAscent, m.actualBoundingBoxDescent)) + 2;
  c.width = 2 * halfWide;
  c.height = 2 * halfHigh;
  set(); // sizing a canvas resets its state
  g.fillText(text, halfWide, halfHigh);
  return c;
}

// A crowd badge: the highlight's rounded box with the count in white.
function badgeSprite(count: number, width: number, dpr: number, colours: MarkColours): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = Math.ceil(width * dpr);
  c.height = Math.ceil(BADGE * dpr);
  const g = c.getContext('2d', CANVAS_2D);
  if (!g) return c;
  g.fillStyle = colours.highlight;
  g.beginPath();
  g.roundRect(0, 0, width * dpr, BADGE * dpr, 6 * dpr);
  g.fill();
  g.fillStyle = '#fff';
  g.font = `700 ${8 * dpr}px ${colours.font}`;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(String(count), (width / 2) * dpr, (BADGE / 2) * dpr);
  return c;
}

// A cut's notch: a triangle on the bar's top edge, 4.5 px either side of its tip, which is
// 6 px down and half a pixel into the line.
const NOTCH_HALF = 4.5;
const NOTCH_DEEP = 6;

// The cuts' lines as boxes of whole pixels across the bar, [from, to), from the lines' left
// pixels in order: lines that touch or overlap, as a long VOD's window has them side by side,
// are one box. A fill of a few boxes is cheap; one of hundreds of thin boxes is not.
export function cutBoxes(lefts: readonly number[], line: number): [number, number][] {
  const boxes: [number, number][] = [];
  for (const x of lefts) {
    const last = boxes.at(-1);
    if (last && x >= last[0] && x <= last[1]) last[1] = Math.max(last[1], x + line);
    else boxes.push([x, x + line]);
  }
  return boxes;
}

// The outlines of the notches, from their tips in order (`half` either side of a tip along the
// top edge, `deep` down to it): notches that overlap are one outline, through each tip and
// then the point where its side crosses the next one's. Their sides all slope alike, so the
// outline holds what the triangles did, without hundreds of them filled over each other.
export function notchOutlines(tips: readonly number[], half: number, deep: number): [number, number][][] {
  const outlines: [number, number][][] = [];
  let open: [number, number][] | null = null;
  let last = NaN;
  for (const tip of tips) {
    if (tip === last) continue;
    const gap = tip - last;
    if (open && gap > 0 && gap < 2 * half) {
      open.push([last + gap / 2, deep * (1 - gap / (2 * half))]);
    } else {
      if (open) open.push([last + half, 0]);
      open = [[tip - half, 0]];
      outlines.push(open);
    }
    open.push([tip, deep]);
    last = tip;
  }
  if (open) open.push([last + half, 0]);
  return outlines;
}

// Drawn on device pixels, so the lines stay as sharp as the elements' were.
export function drawMarks(
  canvas: HTMLCanvasElement,
  drawn: readonly Drawn[],
  o: { width: number; height: number; dpr: number; plain: boolean; colours: MarkColours; sprites: GlyphSprites },
): void {
  const { dpr, colours, sprites } = o;
  canvas.dataset.drawn = String(drawn.length);
  const cleared = clearedCanvas(canvas, o.width, o.height, dpr);
  if (!cleared) return;
  const { ctx, h } = cleared;
  // Cuts: a 1 px line with a notch at the top (none while a selection exists), the lines one
  // fill and the notches another. In one opaque colour they paint what one fill of both did.
  const lefts: number[] = [];
  for (const d of drawn) if (d.kind === 'cut') lefts.push(Math.round(d.x * dpr));
  ctx.fillStyle = colours.cut;
  ctx.beginPath();
  for (const [from, to] of cutBoxes(lefts, Math.max(1, Math.round(dpr)))) ctx.rect(from, 0, to - from, h);
  ctx.fill();
  if (!o.plain) {
    ctx.beginPath();
    const tips = lefts.map((x) => x + 0.5 * dpr);
    for (const outline of notchOutlines(tips, NOTCH_HALF * dpr, NOTCH_DEEP * dpr)) {
      ctx.moveTo(outline[0][0], outline[0][1]);
      for (let k = 1; k < outline.length; k++) ctx.lineTo(outline[k][0], outline[k][1]);
      ctx.closePath();
    }
    ctx.fill();
  }
  // Stars and glyphs, each stamped centred on its box, a glow round those pointed at.
  const stamp = (sprite: HTMLCanvasElement, cx: number, cy: number, glow: boolean) => {
    const x = Math.round(cx - sprite.width / 2);
    const y = Math.round(cy - sprite.height / 2);
    if (!glow) return ctx.drawImage(sprite, x, y);
    ctx.save();
    ctx.shadowColor = colours.highlight;
    ctx.shadowBlur = 2 * dpr;
    ctx.drawImage(sprite, x, y);
    ctx.restore();
  };
  for (const d of drawn) {
    if (d.kind === 'cut') continue;
    const cx = (d.box.left + d.box.width / 2) * dpr;
    const cy = (d.box.top + d.box.height / 2) * dpr;
    if (d.kind === 'star') {
      const star = sprites.of('star', dpr, colours, () =>
        textSprite('★', `${STAR_SIZE * dpr}px ${colours.font}`, colours.highlight),
      );
      stamp(star, cx, cy, d.hovered);
      continue;
    }
    const glyph = sprites.of(`emoji ${d.text}`, dpr, colours, () =>
      textSprite(d.text, `${EMOJI_SIZE * dpr}px ${colours.font}`, colours.highlight),
    );
    stamp(glyph, cx, cy, d.hovered);
    if (d.badge) {
      const b = d.badge;
      const badge = sprites.of(`badge ${d.count} ${b.width}`, dpr, colours, () =>
        badgeSprite(d.count, b.width, dpr, colours),
      );
      ctx.drawImage(badge, Math.round(b.left * dpr), Math.round(b.top * dpr));
    }
  }
}

// Text widths at the elements' sizes, kept per text: the same few glyphs are measured again
// on every step.
export class TextWidths {
  private ctx: CanvasRenderingContext2D | null = null;
  private family = '';
  private seen = new Map<string, number>();

  measure(family: string, text: string, font: 'star' | 'emoji' | 'crowd'): number {
    if (family !== this.family) {
      this.family = family;
      this.seen.clear();
    }
    const key = `${font} ${text}`;
    const known = this.seen.get(key);
    if (known !== undefined) return known;
    this.ctx ??= document.createElement('canvas').getContext('2d');
    if (!this.ctx) return 0;
    this.ctx.font =
      font === 'star'
        ? `${STAR_SIZE}px ${family}`
        : font === 'emoji'
          ? `${EMOJI_SIZE}px ${family}`
          : `700 8px ${family}`;
    const w = this.ctx.measureText(text).width;
    this.seen.set(key, w);
    return w;
  }
}
