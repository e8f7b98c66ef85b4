// The pictures drawn over the program's player picture (a caption line, a notice, a whole-box
// poster) as canvases, sharp at the screen's pixel density, and the overlays made from them.
import type { Overlay } from '$lib/client/commands';
import { captionLayout, NOTICE_FONT, NOTICE_LINE, noticeLayout } from './captions';

let measurer: CanvasRenderingContext2D | null = null;
const fontOf = (size: number) => `${size}px ${getComputedStyle(document.body).fontFamily}`;

function measure(text: string, size: number): number {
  measurer ??= document.createElement('canvas').getContext('2d');
  if (!measurer) return text.length * size * 0.5;
  measurer.font = fontOf(size);
  return measurer.measureText(text).width;
}

function roundedBox(g: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  g.beginPath();
  g.roundRect(x, y, w, h, r);
  g.fill();
}

// A canvas of width × height CSS pixels, drawn in CSS pixels.
function canvasOf(
  width: number,
  height: number,
): { canvas: HTMLCanvasElement; g: CanvasRenderingContext2D; ratio: number } | null {
  const ratio = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.ceil(width * ratio));
  canvas.height = Math.max(1, Math.ceil(height * ratio));
  const g = canvas.getContext('2d');
  if (!g) return null;
  g.scale(ratio, ratio);
  return { canvas, g, ratio };
}

function overlayOf(
  canvas: HTMLCanvasElement,
  g: CanvasRenderingContext2D,
  ratio: number,
  x: number,
  y: number,
): Overlay {
  const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
  return {
    pixels,
    rect: {
      x: Math.round(x * ratio) / ratio,
      y: Math.round(y * ratio) / ratio,
      width: canvas.width / ratio,
      height: canvas.height / ratio,
    },
    size: [canvas.width, canvas.height],
    canvas,
  };
}

// The overlay for a caption line over a box; null when there is nothing to draw.
export function captionOverlay(
  text: string,
  box: { width: number; height: number },
  full: boolean,
  covered = 0,
): Overlay | null {
  const layout = captionLayout(text, box, full, window.innerHeight, measure, covered);
  if (!layout) return null;
  const made = canvasOf(layout.width, layout.height);
  if (!made) return null;
  const { canvas, g, ratio } = made;
  g.font = fontOf(layout.font);
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  layout.lines.forEach((line, i) => {
    const w = layout.widths[i] + 16;
    const top = i * layout.lineHeight;
    g.fillStyle = 'rgba(0, 0, 0, 0.72)';
    roundedBox(g, (layout.width - w) / 2, top, w, layout.lineHeight, 4);
    g.fillStyle = '#fff';
    g.fillText(line, layout.width / 2, top + layout.lineHeight / 2);
  });
  return overlayOf(canvas, g, ratio, layout.x, layout.y);
}

// A message across the bottom of the box.
export function noticeOverlay(text: string, box: { width: number; height: number }): Overlay | null {
  const layout = noticeLayout(text, box, measure);
  if (!layout) return null;
  const made = canvasOf(layout.width, layout.height);
  if (!made) return null;
  const { canvas, g, ratio } = made;
  g.fillStyle = 'rgba(0, 0, 0, 0.7)';
  roundedBox(g, 0, 0, layout.width, layout.height, 6);
  g.font = fontOf(NOTICE_FONT);
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillStyle = '#fff';
  layout.lines.forEach((line, i) => g.fillText(line, layout.width / 2, 10 + (i + 0.5) * NOTICE_LINE));
  return overlayOf(canvas, g, ratio, layout.x, layout.y);
}

// The whole box: the image fitted inside it on black, its label at the top.
export function posterOverlay(
  image: HTMLImageElement | null,
  label: string,
  box: { width: number; height: number },
): Overlay | null {
  if (box.width <= 0 || box.height <= 0) return null;
  const made = canvasOf(box.width, box.height);
  if (!made) return null;
  const { canvas, g, ratio } = made;
  g.fillStyle = '#000';
  g.fillRect(0, 0, box.width, box.height);
  if (image?.complete && image.naturalWidth > 0 && image.naturalHeight > 0) {
    const scale = Math.min(box.width / image.naturalWidth, box.height / image.naturalHeight);
    const w = image.naturalWidth * scale;
    const h = image.naturalHeight * scale;
    g.drawImage(image, (box.width - w) / 2, (box.height - h) / 2, w, h);
  }
  g.font = fontOf(12);
  const w = Math.min(box.width - 16, measure(label, 12) + 20);
  g.fillStyle = 'rgba(0, 0, 0, 0.7)';
  roundedBox(g, (box.width - w) / 2, 12, w, 24, 6);
  g.fillStyle = '#fff';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(label, box.width / 2, 24, Math.max(1, w - 20));
  return overlayOf(canvas, g, ratio, 0, 0);
}
