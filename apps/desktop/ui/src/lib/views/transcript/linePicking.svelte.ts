// Clicks and selection on the transcript's lines: a click plays from a line, Shift+click
// selects from the selection's start to the line, and dragging over lines selects them while
// the view scrolls when the pointer is near its edges.
import { marks } from '$lib/stores';
import { edgeScroll, linesBetween, type Row } from './rows';
import type { TranscriptModel } from './transcriptModel.svelte';

export class LinePicking {
  drag = $state<{ from: number; to: number } | null>(null);
  private dragged = false;

  constructor(private readonly m: TranscriptModel) {}

  private lineIndexes(): number[] {
    return this.m.rows.flatMap((r, i) => (r.line ? [i] : []));
  }

  press(e: PointerEvent, i: number): void {
    this.dragged = false;
    if (e.button !== 0 || e.pointerType === 'touch') return;
    const g = this.m.geometry;
    const x0 = e.clientX;
    const y0 = e.clientY;
    const from = this.m.rows[i].from;
    let y = y0;
    let x = x0;
    let tick = 0;
    const lineUnder = () => {
      // Between two lines counts as on the row's line.
      const el = document.elementFromPoint(x, y)?.closest('.row')?.querySelector<HTMLElement>('.line[data-time]');
      if (el && this.drag) this.drag = { from, to: Number(el.dataset.time) };
    };
    const step = () => {
      tick = 0;
      const scroller = g.scroller;
      if (!this.drag || !scroller) return;
      const box = scroller.getBoundingClientRect();
      const by = edgeScroll(y, box.top + g.headHeight + g.pins.band, box.bottom);
      if (by !== 0) {
        scroller.scrollTop += by;
        lineUnder();
        tick = requestAnimationFrame(step);
      }
    };
    const move = (m: PointerEvent) => {
      x = m.clientX;
      y = m.clientY;
      if (!this.drag && Math.hypot(x - x0, y - y0) < 4) return;
      if (!this.drag) {
        this.drag = { from, to: from };
        this.m.follow.following = false;
        window.getSelection()?.removeAllRanges();
      }
      m.preventDefault();
      lineUnder();
      if (!tick) tick = requestAnimationFrame(step);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      if (tick) cancelAnimationFrame(tick);
      const d = this.drag;
      this.drag = null;
      if (!d) return;
      this.dragged = true;
      const span = linesBetween(this.m.rows, d.from, d.to);
      if (span) this.select(span[0], span[1]);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
  }

  click(e: MouseEvent, i: number): void {
    // The click that ends a drag was the drag.
    if (this.dragged) {
      this.dragged = false;
      return;
    }
    const rows = this.m.rows;
    const line = rows[i].line!;
    if (e.shiftKey) {
      const lineRows = this.lineIndexes();
      const sel = this.m.onThis ? marks.selection : null;
      let from = i;
      if (sel) {
        from = lineRows.reduce(
          (best, k) => (Math.abs(rows[k].from - sel.start) < Math.abs(rows[best].from - sel.start) ? k : best),
          lineRows[0],
        );
      }
      this.select(Math.min(from, i), Math.max(from, i));
      return;
    }
    if (this.m.onThis) marks.clearSelection();
    this.m.play(line.start);
  }

  private select(a: number, b: number): void {
    const rows = this.m.rows;
    const length = this.m.length;
    const first = rows[a].line!;
    const lineRows = this.lineIndexes();
    const last = rows[b].line!;
    const next = lineRows.find((k) => k > b);
    let end = last.end ?? (next !== undefined ? rows[next].from : last.start + 5);
    if (length > 0 && first.start < length) end = Math.min(end, length);
    if (!this.m.isEdit) marks.open(this.m.vod.id);
    else if (!this.m.onThis) return this.m.play(first.start);
    marks.selection = { start: first.start, end };
    this.m.play(first.start);
  }

  picked(row: Row): boolean {
    const drag = this.drag;
    if (drag) return !!row.line && row.from >= Math.min(drag.from, drag.to) && row.from <= Math.max(drag.from, drag.to);
    const sel = this.m.onThis ? marks.selection : null;
    return !!sel && !!row.line && row.from >= sel.start - 0.01 && row.from < sel.end - 0.01;
  }
}
