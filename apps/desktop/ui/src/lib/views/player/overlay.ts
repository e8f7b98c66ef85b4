// The caption picture as a canvas, sharp at the screen's pixel density, and the overlay the
// program draws over its picture from it.
import type { Overlay } from '$lib/client/commands';
import { captionLayout } from './captions';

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

// The overlay for a caption line over a box; null when there is nothing to draw.
export function captionOverlay(
  text: string,
  box: { width: number; height: number },
  full: boolean,
  covered = 0,
): Overlay | null {
  const layout = captionLayout(text, box, full, window.innerHeight, measure, covered);
  if (!layout) return null;
  const ratio = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.ceil(layout.width * ratio));
  canvas.height = Math.max(1, Math.ceil(layout.height * ratio));
  const g = canvas.getContext('2d');
  if (!g) return null;
  g.scale(ratio, ratio);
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
  const pixels = g.getImageData(0, 0, canvas.width, canvas.height).data;
  const x = Math.round(layout.x * ratio) / ratio;
  const y = Math.round(layout.y * ratio) / ratio;
  return { pixels, rect: { x, y, width: canvas.width / ratio, height: canvas.height / ratio }, size: [canvas.width, canvas.height], canvas };
}
