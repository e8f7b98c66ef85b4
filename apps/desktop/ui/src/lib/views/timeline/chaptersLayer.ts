// The chapters lane's narrow chapters drawn into one canvas, as the bar's marks are: zoomed
// out on a long VOD the lane shows hundreds of chapters, and as elements each wheel step laid
// every one of them out and painted it again. A chapter wide enough for its icon, and the
// few a user works on or looks at (selected, in the editor, dragged, pointed at, playing),
// stay elements, with their text and their handle; the rest are drawn with the elements'
// look and found under the pointer with the elements' hit areas.
import type { ShownChapter } from './view';
import { clearedCanvas } from './waveform';

// The lane's height, and a chapter's look as its element has it: a 1 px border on the left,
// 6 px of padding either side of its text (11 px), and a start handle 9 px wide from 4 px
// before the start, whose bar is 3 px wide from 3 px into it, 16 px high and 2 px down.
export const LANE_HEIGHT = 20;
const BORDER = 1;
const PADDING = 6;
export const TEXT_INSET = BORDER + PADDING;
const FONT_PX = 11;
const HANDLE_BEFORE = 4;
const HANDLE_WIDE = 9;
const HANDLE_BAR_AT = 3;
const HANDLE_BAR_WIDE = 3;
const HANDLE_BAR_TOP = 2;
const HANDLE_BAR_HIGH = 16;
const RADIUS = 3;

// Chapters at least this wide (CSS px) are elements: from here on they show their icon.
export const ELEMENT_PX = 32;

export const UNTITLED = 'Untitled chapter';

export interface DrawnChapter {
  id: number;
  left: number; // CSS px from the lane's left
  width: number;
  handle: number | null; // the start's x, when the start is in the window
  shade: 'own' | 'imported' | 'other';
  text: string;
  untitled: boolean;
}

export interface ChapterInputs {
  shown: readonly { c: ShownChapter; box: { left: number; width: number } }[]; // boxes in percent
  handleAt: (t: number) => number | null; // percent
  laneWidth: number; // CSS px
  live: (id: number) => boolean;
}

const shadeOf = (c: ShownChapter): DrawnChapter['shade'] =>
  c.mark.source !== 'annotations' ? 'own' : c.parity === 1 ? 'other' : 'imported';

// Whether a shown chapter is an element of its own rather than drawn.
export const isElement = (width: number, laneWidth: number, live: boolean): boolean =>
  live || (width / 100) * laneWidth >= ELEMENT_PX;

// The drawn chapters in the lane's order.
export function layoutChapters(input: ChapterInputs): DrawnChapter[] {
  const { laneWidth } = input;
  const out: DrawnChapter[] = [];
  if (!(laneWidth > 0)) return out;
  for (const { c, box } of input.shown) {
    if (isElement(box.width, laneWidth, input.live(c.mark.id))) continue;
    const at = input.handleAt(c.start);
    const text = c.mark.text?.trim() ?? '';
    out.push({
      id: c.mark.id,
      left: (box.left / 100) * laneWidth,
      width: (box.width / 100) * laneWidth,
      handle: at === null ? null : (at / 100) * laneWidth,
      shade: shadeOf(c),
      text: text || UNTITLED,
      untitled: !text,
    });
  }
  return out;
}

export type ChapterHit = { id: number; part: 'start' | 'band' };

// What a point of the lane (CSS px from its top left) is over: a start handle lies over every
// band, the later one over the earlier, as the elements are stacked.
export function chapterHitAt(drawn: readonly DrawnChapter[], x: number, y: number): ChapterHit | null {
  if (y < 0 || y >= LANE_HEIGHT) return null;
  for (let i = drawn.length - 1; i >= 0; i--) {
    const h = drawn[i].handle;
    if (h !== null && x >= h - HANDLE_BEFORE && x < h - HANDLE_BEFORE + HANDLE_WIDE)
      return { id: drawn[i].id, part: 'start' };
  }
  for (let i = drawn.length - 1; i >= 0; i--) {
    const d = drawn[i];
    if (x >= d.left && x < d.left + d.width) return { id: d.id, part: 'band' };
  }
  return null;
}

// A label as its element's text-overflow shows it in a width: whole, else the longest start
// of whole code points that fits with an ellipsis after it, else (narrower than the ellipsis)
// the text cut by the box. Measured once per text and font.
export interface Label {
  text: string;
  cut: boolean;
}

export class LabelFits {
  // Per font: the ellipsis's width and each text's widths after each of its code points.
  private fonts = new Map<string, { ellipsis: number; texts: Map<string, { points: string[]; widths: number[] }> }>();

  // `measure` measures in the font given.
  fit(text: string, room: number, font: string, measure: (s: string) => number): Label {
    let inFont = this.fonts.get(font);
    if (!inFont) {
      inFont = { ellipsis: measure('…'), texts: new Map() };
      this.fonts.set(font, inFont);
    }
    let known = inFont.texts.get(text);
    if (!known) {
      const points = Array.from(text);
      const widths: number[] = [];
      for (let k = 1; k <= points.length; k++) widths.push(measure(points.slice(0, k).join('')));
      known = { points, widths };
      inFont.texts.set(text, known);
    }
    const { points, widths } = known;
    const ellipsis = inFont.ellipsis;
    if (widths.length === 0 || widths[widths.length - 1] <= room) return { text, cut: false };
    if (room < ellipsis) return { text, cut: true };
    let n = 0;
    while (n < widths.length && widths[n] + ellipsis <= room) n++;
    return { text: points.slice(0, n).join('') + '…', cut: false };
  }
}

export interface ChapterLook {
  rgb: string; // the chapter colour as "r g b"
  colour: string; // the chapter colour
  text: string;
  muted: string;
  font: string; // the family
}

const FILLS: Record<DrawnChapter['shade'], number> = { own: 0.13, imported: 0.1, other: 0.19 };

// The bands in one fill per shade, their borders in one, the texts, then the handles over all.
export function drawChapters(
  canvas: HTMLCanvasElement,
  drawn: readonly DrawnChapter[],
  o: { width: number; dpr: number; look: ChapterLook; fits: LabelFits },
): void {
  const { dpr, look } = o;
  canvas.dataset.drawn = String(drawn.length);
  const cleared = clearedCanvas(canvas, o.width, LANE_HEIGHT, dpr);
  if (!cleared) return;
  const { ctx } = cleared;
  ctx.scale(dpr, dpr);
  for (const shade of ['own', 'imported', 'other'] as const) {
    ctx.beginPath();
    let any = false;
    for (const d of drawn) {
      if (d.shade !== shade) continue;
      any = true;
      const r = Math.min(RADIUS, d.width / 2);
      ctx.roundRect(d.left, 0, d.width, LANE_HEIGHT, [0, r, r, 0]);
    }
    if (!any) continue;
    ctx.fillStyle = `rgb(${look.rgb} / ${FILLS[shade]})`;
    ctx.fill();
  }
  ctx.fillStyle = `rgb(${look.rgb} / 0.7)`;
  ctx.beginPath();
  for (const d of drawn) ctx.rect(d.left, 0, Math.min(BORDER, d.width), LANE_HEIGHT);
  ctx.fill();

  ctx.textBaseline = 'middle';
  for (const untitled of [false, true]) {
    const font = `${untitled ? 'italic ' : ''}${FONT_PX}px ${look.font}`;
    ctx.font = font;
    ctx.fillStyle = untitled ? look.muted : look.text;
    for (const d of drawn) {
      if (d.untitled !== untitled) continue;
      const room = d.width - TEXT_INSET - PADDING;
      if (room <= 0) continue;
      const label = o.fits.fit(d.text, room, font, (s) => ctx.measureText(s).width);
      const x = d.left + TEXT_INSET;
      if (!label.cut) {
        ctx.fillText(label.text, x, LANE_HEIGHT / 2);
        continue;
      }
      ctx.save();
      ctx.beginPath();
      ctx.rect(x, 0, room, LANE_HEIGHT);
      ctx.clip();
      ctx.fillText(label.text, x, LANE_HEIGHT / 2);
      ctx.restore();
    }
  }

  ctx.fillStyle = look.colour;
  ctx.beginPath();
  for (const d of drawn) {
    if (d.handle === null) continue;
    ctx.rect(d.handle - HANDLE_BEFORE + HANDLE_BAR_AT, HANDLE_BAR_TOP, HANDLE_BAR_WIDE, HANDLE_BAR_HIGH);
  }
  ctx.fill();
}
