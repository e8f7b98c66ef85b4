// Jumps: to a search hit or a minimap place, placed again on each layout change until the
// target has stood drawn for 2 s; a page too busy to draw it gives up after 10 s. A hit's
// line or message is lit once.
import { rowAtTime } from './rows';
import type { TranscriptModel } from './transcriptModel.svelte';

export interface Hit {
  vod_id: number;
  source: 'speech' | 'chat';
  id: number;
  time: number;
}

interface Jump {
  time: number;
  hit: Hit | null;
  until: number;
  lit: boolean;
  found: boolean;
}

export class Jumps {
  private jump: Jump | null = null;

  constructor(private readonly m: TranscriptModel) {}

  get active(): boolean {
    return this.jump !== null;
  }

  cancel(): void {
    this.jump = null;
  }

  to(time: number, hit: Hit | null = null): void {
    this.jump = { time, hit, until: performance.now() + 10_000, lit: false, found: false };
    this.place();
  }

  private offsetOfTime(t: number): number {
    const rows = this.m.rows;
    const g = this.m.geometry;
    const i = Math.max(0, rowAtTime(rows, t));
    const row = rows[i];
    if (!row) return 0;
    const span = Math.min(row.to, rows[i + 1]?.from ?? row.to) - Math.max(row.from, 0);
    const f = span > 0 ? Math.min(1, Math.max(0, (t - Math.max(row.from, 0)) / span)) : 0;
    return g.offsets[i] + f * g.heightOf(i);
  }

  private targetElement(j: Jump): HTMLElement | null {
    const listEl = this.m.geometry.listEl;
    if (!listEl) return null;
    if (j.hit?.source === 'chat' && this.m.showChat) return listEl.querySelector(`.message[data-id="${j.hit.id}"]`);
    if (j.hit) {
      const rows = this.m.rows;
      const i = rowAtTime(rows, j.hit.time + 0.000001);
      return rows[i]?.line ? listEl.querySelector(`[data-index="${i}"] .line`) : null;
    }
    // The chat message nearest the time, within 30 s.
    let best: HTMLElement | null = null;
    let bestD = 30;
    for (const el of listEl.querySelectorAll<HTMLElement>('.message[data-time]')) {
      const d = Math.abs(Number(el.dataset.time) - j.time);
      if (d <= bestD) {
        best = el;
        bestD = d;
      }
    }
    return best;
  }

  readonly place = () => {
    const j = this.jump;
    const g = this.m.geometry;
    const scroller = g.scroller;
    if (!j || !scroller) return;
    if (performance.now() > j.until) {
      this.jump = null;
      return;
    }
    const middle = g.headHeight + g.pins.band + (g.viewHeight - g.pins.band) / 2;
    const el = this.targetElement(j);
    if (el) {
      if (!j.found) {
        j.found = true;
        j.until = performance.now() + 2000;
      }
      const r = el.getBoundingClientRect();
      const s = scroller.getBoundingClientRect();
      const at = r.top - s.top + (j.hit ? r.height / 2 : 0);
      scroller.scrollTop += at - middle;
      if (j.hit && !j.lit) {
        j.lit = true;
        el.classList.remove('lit-once');
        void el.offsetWidth;
        el.classList.add('lit-once');
      }
    } else {
      scroller.scrollTop = g.listOffset() + this.offsetOfTime(j.time) - middle;
    }
    g.readScroll();
  };
}
