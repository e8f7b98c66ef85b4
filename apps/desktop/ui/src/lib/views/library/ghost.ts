// What a carry shows under the pointer: a small card of the stretch (its picture, its
// waveform and a label), or a stack of them for several items; and the same card drawn as
// the PNG picture an operating-system drag shows.
import { stackOffsets } from './carryText';

export const GHOST_WIDTH = 160;
const WAVE_HEIGHT = 28;
const LABEL_ROOM = 18;
const OFFSET = 14;
const FLY_MS = 150;

export interface Picture {
  url: string;
  // A page-local address made for this ghost, released with it.
  own: boolean;
}

export interface GhostFace {
  picture: Promise<Picture | null>;
  bars: Promise<number[]>;
}

const accent = () => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() || '#4f46e5';

function drawBars(ctx: CanvasRenderingContext2D, bars: readonly number[], top: number, color: string) {
  ctx.fillStyle = color;
  bars.forEach((v, i) => {
    const h = Math.max(1, Math.round(v * WAVE_HEIGHT));
    ctx.fillRect(i * 2, top + Math.floor((WAVE_HEIGHT - h) / 2), 1, h);
  });
}

interface Card {
  el: HTMLElement;
  img?: HTMLImageElement;
  bars: number[];
}

export class Ghost {
  readonly el: HTMLElement;
  private front: Card;
  private urls: string[] = [];
  private gone = false;

  constructor(faces: readonly GhostFace[], label: string, items = faces.length) {
    const doc = document;
    this.el = doc.createElement('div');
    this.el.className = 'carry';
    const behind = stackOffsets(Math.max(1, items), faces.length);
    // The farthest card first: the front one is drawn last, on top.
    for (let i = behind.length - 1; i >= 0; i--) {
      const { face, offset } = behind[i];
      const card = face ? this.card(faces[i + 1]) : this.blank();
      card.el.style.transform = `translate(${offset}px, ${offset}px)`;
      this.el.appendChild(card.el);
    }
    this.front = faces[0] ? this.card(faces[0], label) : this.blank(label);
    this.front.el.classList.add('front');
    this.el.appendChild(this.front.el);
    doc.body.appendChild(this.el);
  }

  private blank(label?: string): Card {
    const el = document.createElement('div');
    el.className = 'carry-ghost blank';
    if (label) {
      const l = document.createElement('div');
      l.className = 'carry-label';
      l.textContent = label;
      el.appendChild(l);
    }
    return { el, bars: [] };
  }

  private card(face: GhostFace, label?: string): Card {
    const el = document.createElement('div');
    el.className = 'carry-ghost';
    const card: Card = { el, bars: [] };
    const wave = document.createElement('canvas');
    wave.className = 'carry-wave';
    wave.width = GHOST_WIDTH;
    wave.height = WAVE_HEIGHT;
    el.appendChild(wave);
    if (label) {
      const l = document.createElement('div');
      l.className = 'carry-label';
      l.textContent = label;
      el.appendChild(l);
    }
    void face.picture.then(
      (p) => {
        if (!p) return;
        if (p.own) this.urls.push(p.url);
        if (this.gone) return this.release();
        const img = document.createElement('img');
        img.className = 'carry-picture';
        img.alt = '';
        img.draggable = false;
        img.src = p.url;
        img.onerror = () => img.remove();
        el.insertBefore(img, wave);
        card.img = img;
      },
      () => {},
    );
    void face.bars.then(
      (bars) => {
        card.bars = bars;
        const ctx = wave.getContext('2d');
        if (ctx) drawBars(ctx, bars, 0, accent());
      },
      () => {},
    );
    return card;
  }

  // At the pointer, flying there from the middle of the start box's top edge.
  fly(from: DOMRect, x: number, y: number): void {
    this.place(x, y);
    const dx = from.left + from.width / 2 - (x + OFFSET);
    const dy = from.top - (y + OFFSET);
    this.el.animate?.(
      [
        { transform: `translate(${dx}px, ${dy}px) scale(0.6)`, opacity: 0.5 },
        { transform: 'none', opacity: 1 },
      ],
      { duration: FLY_MS, easing: 'cubic-bezier(0.2, 0.8, 0.2, 1)' },
    );
  }

  place(x: number, y: number): void {
    this.el.style.left = `${x + OFFSET}px`;
    this.el.style.top = `${y + OFFSET}px`;
  }

  making(on: boolean): void {
    this.front.el.classList.toggle('making', on);
  }

  // The PNG an operating-system drag shows: the front card on the stage colours.
  async picture(): Promise<Uint8Array | null> {
    const img = this.front.img;
    const shown = img && img.complete && img.naturalWidth > 0 ? img : undefined;
    const ph = shown ? Math.round((shown.naturalHeight * GHOST_WIDTH) / shown.naturalWidth) : 0;
    const canvas = document.createElement('canvas');
    canvas.width = GHOST_WIDTH;
    canvas.height = ph + WAVE_HEIGHT + LABEL_ROOM;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.fillStyle = '#1c1c1b';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (shown) ctx.drawImage(shown, 0, 0, GHOST_WIDTH, ph);
    drawBars(ctx, this.front.bars, ph, accent());
    ctx.fillStyle = '#ecece9';
    ctx.font = '12px sans-serif';
    const label = this.front.el.querySelector('.carry-label')?.textContent ?? '';
    if (label) ctx.fillText(label, 6, ph + WAVE_HEIGHT + 13, GHOST_WIDTH - 12);
    const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, 'image/png'));
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  }

  private release() {
    for (const u of this.urls) URL.revokeObjectURL(u);
    this.urls = [];
  }

  remove(): void {
    this.gone = true;
    this.el.remove();
    this.release();
  }
}
