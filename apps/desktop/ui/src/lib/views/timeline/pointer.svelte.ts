// Everything the pointer does on a timeline: seeking and scrubbing, picking stretches between
// cuts, dragging marks and the selection's edges (and off the bar to remove a mark), moving
// and resizing an edit's bands, carrying stretches and bands away, and zooming and panning.
// One drag at a time; it follows the pointer window-wide and ends on release, on cancel, or
// when its button is found no longer held.
import type { Vod } from '$lib/client/records';
import { selections, marks } from '$lib/stores';
import type { Edge, Range } from '$lib/stores/marks.svelte';
import { edgeFrame, frameStart, rangeAt, seekTarget } from '$lib/timeline/math';
import { selectMode, type SelectMode, type TimelineItem } from '$lib/util/selection.svelte';
import { carryPicked, carryStretch } from '$lib/views/library/carry.svelte';
import { barBox, CARRY_OUT, resized, slotFor, type Band, type BandRange, type PieceHandlers, type Side } from './bands';
import type { ChapterHit } from './chaptersLayer';
import { dragView, panView, timeAt, zoomView, type View } from './view';

export type Drag =
  | { kind: 'scrub' }
  | { kind: 'view'; x: number; y: number; at: number; span: number; moved: boolean }
  | { kind: 'alt'; x: number; y: number; at: number; how: SelectMode; band: number | null }
  | { kind: 'edge'; edge: Edge; at: number; x: number; moved: boolean }
  | { kind: 'mark'; id: number; at: number; x: number; moved: boolean; away: boolean }
  | { kind: 'piece'; id: number; x: number; dx: number; to: number; moved: boolean }
  | { kind: 'resize'; id: number; side: Side; x: number; from: BandRange; start: number; end: number; moved: boolean };

// A press becomes a drag after this much travel.
export const MOVE_PX = 4;
// A mark dragged this far above or below the bar is removed on release.
export const AWAY_PX = 60;

// What the pointer needs of its timeline.
export interface PointerContext {
  readonly vod: Vod | undefined;
  readonly duration: number;
  readonly fps: number;
  readonly view: View;
  setView(v: View): void;
  setFollow(on: boolean): void;
  readonly marksShown: boolean;
  readonly bands: readonly Band[];
  // Stretches between cuts (and where bands meet) that can be picked.
  readonly stretches: readonly Range[];
  readonly ownPlayer: boolean;
  readonly peaks: Uint8Array | null;
  readonly element: HTMLElement | undefined; // the timeline, lanes and bar
  readonly bar: HTMLElement | undefined;
  onseek(t: number): void;
  onpause(): void;
  readonly onpiece: PieceHandlers | undefined;
  // The stretches an Alt-drag is carrying, drawn dashed.
  setGrabbed(list: Range[]): void;
  // The id of the mark drawn on the bar's canvas under a pointer (client px), or null.
  markAt?(clientX: number, clientY: number): number | null;
  // The chapter drawn in the lane's canvas, or its start, under a pointer.
  chapterAt?(clientX: number, clientY: number): ChapterHit | null;
}

const segment = (r: Range): TimelineItem => ({ kind: 'segment', start: r.start, end: r.end });
const numberOf = (el: Element | null, attr: string) => (el ? Number(el.getAttribute(attr)) : null);

export class TimelinePointer {
  drag = $state<Drag | null>(null);
  // The pointer of the last press is a touch (no hover, no pointing, no scrub picture).
  touch = $state(false);
  private listening = false;

  constructor(private readonly c: PointerContext) {}

  private barBox() {
    const r = this.c.bar?.getBoundingClientRect();
    return r
      ? { left: r.left, top: r.top, width: r.width, bottom: r.bottom }
      : { left: 0, top: 0, width: 0, bottom: 0 };
  }

  timeAt(clientX: number): number {
    return timeAt(clientX, this.barBox(), this.c.view, this.c.duration);
  }

  private stretchAt(t: number): Range | undefined {
    const list = this.c.stretches;
    return list.find((r) => r.start <= t && t < r.end) ?? list[list.length - 1];
  }

  private pick(t: number, how: SelectMode, alone: boolean) {
    const r = this.stretchAt(t);
    if (!r) return;
    const list = this.c.stretches.map(segment);
    if (alone) selections.timeline.only(segment(r));
    else selections.timeline.click(segment(r), how, list);
  }

  private seek(t: number) {
    this.c.onseek(Math.min(this.c.duration, Math.max(0, t)));
  }

  private scrub(e: PointerEvent) {
    selections.clearAll();
    marks.selected = null;
    marks.selectedEdge = null;
    this.c.setFollow(true);
    this.begin({ kind: 'scrub' });
    this.seek(this.timeAt(e.clientX));
  }

  press(e: PointerEvent): void {
    this.touch = e.pointerType === 'touch';
    if (this.drag) return;
    const target = e.target as Element;
    if (e.button === 1) {
      e.preventDefault();
      const t = this.timeAt(e.clientX);
      this.begin({ kind: 'view', x: e.clientX, y: e.clientY, at: t, span: this.c.view.span, moved: false });
      return;
    }
    if (e.button !== 0) return;
    e.preventDefault();
    const t = this.timeAt(e.clientX);
    if ((e.ctrlKey || e.shiftKey) && !e.altKey) return this.pick(t, selectMode(e), false);

    const edgeEl = target.closest('[data-edge]');
    const markEl = target.closest('[data-mark]');
    const chapterEl = target.closest('[data-chapter]');
    const shown = this.c.marksShown;
    // A mark drawn on the canvas lies over the elements under it, as its element did.
    const drawn = shown && !markEl ? (this.c.markAt?.(e.clientX, e.clientY) ?? null) : null;
    const edge =
      shown && marks.selection && edgeEl && drawn === null ? (edgeEl.getAttribute('data-edge') as Edge) : null;
    // A drawn chapter's start lies over every chapter, as its element did; its band under them.
    const drawnChapter = shown && !markEl && drawn === null ? (this.c.chapterAt?.(e.clientX, e.clientY) ?? null) : null;
    const drawnStart = drawnChapter?.part === 'start' ? drawnChapter.id : null;
    const markId = shown ? (numberOf(markEl, 'data-mark') ?? drawn ?? drawnStart) : null;
    const chapterId =
      shown && markId === null
        ? (numberOf(chapterEl, 'data-chapter') ?? (drawnChapter?.part === 'band' ? drawnChapter.id : null))
        : null;

    if (!this.c.vod && edge === null && markId === null && chapterId === null) return this.pressBands(e, target, t);
    if (this.c.vod && e.altKey) {
      this.begin({ kind: 'alt', x: e.clientX, y: e.clientY, at: t, how: selectMode(e), band: null });
      return;
    }
    const sel = marks.selection;
    if (edge && sel) {
      this.c.onpause();
      marks.selectedEdge = edge;
      marks.selected = null;
      this.begin({ kind: 'edge', edge, at: edge === 'start' ? sel.start : sel.end, x: e.clientX, moved: false });
    } else if (chapterId !== null) {
      const chapter = marks.all.find((m) => m.id === chapterId);
      if (!chapter) return;
      marks.clearSelection();
      marks.selected = chapter.id;
      this.seek(seekTarget(chapter.start, this.c.fps, this.c.duration));
    } else if (markId !== null) {
      const mark = marks.all.find((m) => m.id === markId);
      if (!mark) return;
      this.c.onpause();
      marks.clearSelection();
      marks.selected = mark.id;
      this.begin({ kind: 'mark', id: mark.id, at: mark.start, x: e.clientX, moved: false, away: false });
    } else this.scrub(e);
  }

  // A press on the edit page, not on a mark, a chapter or an edge.
  private pressBands(e: PointerEvent, target: Element, t: number) {
    marks.selected = null;
    marks.selectedEdge = null;
    const bands = this.c.bands;
    const pieceEl = target.closest('[data-piece]');
    const grip = target.closest('[data-grip]')?.getAttribute('data-grip') as Side | undefined;
    const pressed = pieceEl ? bands.find((b) => b.id === Number(pieceEl.getAttribute('data-piece'))) : undefined;
    if (pressed && grip && pressed.range) {
      this.c.onpause();
      const { start, end } = pressed.range;
      this.begin({
        kind: 'resize',
        id: pressed.id,
        side: grip,
        x: e.clientX,
        from: pressed.range,
        start,
        end,
        moved: false,
      });
      return;
    }
    const byTime = pressed ? undefined : bands.find((b) => b.start <= t && t < b.end);
    if (e.altKey && byTime) {
      this.begin({ kind: 'alt', x: e.clientX, y: e.clientY, at: t, how: selectMode(e), band: byTime.id });
    } else if (pressed) {
      this.begin({ kind: 'piece', id: pressed.id, x: e.clientX, dx: 0, to: bands.indexOf(pressed), moved: false });
    } else this.scrub(e);
  }

  private begin(d: Drag) {
    this.drag = d;
    document.body.classList.add('timeline-drag');
    if (this.listening) return;
    this.listening = true;
    window.addEventListener('pointermove', this.onMove);
    window.addEventListener('pointerup', this.onUp);
    window.addEventListener('pointercancel', this.onCancel);
  }

  private stop() {
    this.drag = null;
    document.body.classList.remove('timeline-drag');
    if (!this.listening) return;
    this.listening = false;
    window.removeEventListener('pointermove', this.onMove);
    window.removeEventListener('pointerup', this.onUp);
    window.removeEventListener('pointercancel', this.onCancel);
  }

  private onMove = (e: PointerEvent) => this.move(e);
  private onUp = () => this.release();
  private onCancel = () => this.cancel();

  move(e: PointerEvent): void {
    const d = this.drag;
    if (!d) return;
    const button = d.kind === 'view' ? 4 : 1;
    if ((e.buttons & button) === 0) return this.release();
    // Sideways travel for the drags along the bar, straight-line travel for the others.
    const far = (x: number, y?: number) =>
      (y === undefined ? Math.abs(e.clientX - x) : Math.hypot(e.clientX - x, e.clientY - y)) >= MOVE_PX;
    switch (d.kind) {
      case 'scrub':
        return this.seek(this.timeAt(e.clientX));
      case 'alt':
        if (far(d.x, d.y)) this.altMoved(d, e);
        return;
      case 'view': {
        if (!d.moved && !far(d.x, d.y)) return;
        d.moved = true;
        this.c.setFollow(false);
        const b = this.barBox();
        const fraction = b.width > 0 ? (e.clientX - b.left) / b.width : 0;
        this.c.setView(dragView(d.at, d.span, e.clientY - d.y, fraction, this.c.duration));
        return;
      }
      case 'resize': {
        if (!d.moved && !far(d.x)) return;
        d.moved = true;
        const b = this.barBox();
        const delta = b.width > 0 ? ((e.clientX - d.x) / b.width) * this.c.view.span : 0;
        const next = resized(d.from, d.side, delta, this.c.fps);
        this.drag = { ...d, start: next.start, end: next.end };
        this.c.onpiece?.resizing(d.id, d.side, d.side === 'start' ? next.start : next.end);
        return;
      }
      case 'piece':
        return this.pieceMoved(d, e);
      case 'edge': {
        if (!d.moved && !far(d.x)) return;
        const t = frameStart(this.timeAt(e.clientX), this.c.fps);
        marks.setEdge(d.edge, t);
        const edge = marks.selectedEdge ?? d.edge;
        this.drag = { ...d, edge, at: t, moved: true };
        this.seek(seekTarget(edgeFrame(edge, t, this.c.fps), this.c.fps, this.c.duration));
        return;
      }
      case 'mark': {
        const b = this.barBox();
        const away = e.clientY < b.top - AWAY_PX || e.clientY > b.bottom + AWAY_PX;
        if (away) {
          if (!d.away || !d.moved) this.drag = { ...d, away: true, moved: true };
          return;
        }
        if (!d.moved && !far(d.x)) return;
        const at = frameStart(this.timeAt(e.clientX), this.c.fps);
        this.drag = { ...d, at, moved: true, away: false };
        this.seek(seekTarget(at, this.c.fps, this.c.duration));
        return;
      }
    }
  }

  private pieceMoved(d: Extract<Drag, { kind: 'piece' }>, e: PointerEvent) {
    const box = this.c.element?.getBoundingClientRect();
    if (box && (e.clientY < box.top - CARRY_OUT || e.clientY > box.bottom + CARRY_OUT)) return this.carryBand(d, e);
    if (!d.moved && Math.abs(e.clientX - d.x) < MOVE_PX) return;
    this.drag = { ...d, dx: e.clientX - d.x, to: slotFor(this.c.bands, d.id, this.timeAt(e.clientX)), moved: true };
  }

  private carryBand(d: Extract<Drag, { kind: 'piece' }>, e: PointerEvent) {
    const band = this.c.bands.find((b) => b.id === d.id);
    const el = this.c.element;
    this.stop();
    if (!band || !el || !this.c.onpiece) return;
    const box = barBox(band.start, band.end, this.c.view, this.barBox());
    const rect = new DOMRect(box.left, box.top, box.width, box.height);
    this.c.onpiece.carry(band.id, e.clientX, e.clientY, rect, {
      el,
      back: (x: number) => {
        const to = this.c.bands.findIndex((b) => b.id === band.id);
        if (to >= 0) this.begin({ kind: 'piece', id: band.id, x, dx: 0, to, moved: true });
      },
    });
  }

  private altMoved(d: Extract<Drag, { kind: 'alt' }>, e: PointerEvent) {
    if (!this.c.vod) {
      const band = this.c.bands.find((b) => b.id === d.band);
      const stretch = this.stretchAt(d.at);
      const own =
        band &&
        stretch &&
        Math.abs(stretch.start - band.start) < 0.000001 &&
        Math.abs(stretch.end - band.end) < 0.000001;
      if (band && (own || !stretch)) {
        const piece: Drag = { kind: 'piece', id: band.id, x: d.x, dx: 0, to: this.c.bands.indexOf(band), moved: false };
        this.drag = piece;
        return this.pieceMoved(piece, e);
      }
      this.stop();
      if (stretch) this.carryStretch(stretch, e);
      return;
    }
    this.stop();
    const cuts = this.c.marksShown ? marks.list.map((m) => m.start) : [];
    const stretch = rangeAt(cuts, this.c.duration, d.at);
    if (stretch) this.carryStretch(stretch, e);
  }

  private carryStretch(stretch: Range, e: PointerEvent) {
    const box = barBox(stretch.start, stretch.end, this.c.view, this.barBox());
    const from = new DOMRect(box.left, box.top, box.width, box.height);
    const picked = selections.timeline.items.filter((i) => i.kind === 'segment') as Range[];
    const inPick = selections.timeline.has(segment(stretch));
    if (inPick && picked.length > 1) {
      this.c.setGrabbed(picked.map((r) => ({ start: r.start, end: r.end })));
      return carryPicked(from, e.clientX, e.clientY);
    }
    if (!inPick) selections.timeline.clear();
    this.c.setGrabbed([stretch]);
    const vod = this.c.vod;
    if (vod) {
      carryStretch({
        vod,
        start: stretch.start,
        end: stretch.end,
        local: this.c.ownPlayer,
        peaks: this.c.peaks ?? undefined,
        from,
        x: e.clientX,
        y: e.clientY,
      });
    } else {
      // On an edit a stretch travels as the one picked stretch of the edit.
      selections.timeline.set([segment(stretch)]);
      carryPicked(from, e.clientX, e.clientY);
    }
  }

  release(): void {
    const d = this.drag;
    if (!d) return;
    this.stop();
    const moved = 'moved' in d && d.moved;
    if (moved) swallowClick();
    switch (d.kind) {
      case 'resize':
        this.c.onpiece?.resizing(d.id, d.side, null);
        if (d.moved && (d.start !== d.from.start || d.end !== d.from.end))
          this.c.onpiece?.resize(d.id, d.start, d.end, d.side);
        else this.c.onpiece?.handled(d.id, d.side);
        return;
      case 'piece': {
        const index = this.c.bands.findIndex((b) => b.id === d.id);
        if (d.moved && d.to !== index) this.c.onpiece?.move(d.id, d.to);
        else if (!d.moved) {
          selections.clearAll();
          const band = this.c.bands[index];
          if (band) this.seek(band.start);
        }
        return;
      }
      case 'alt':
        return this.pick(d.at, d.how, d.how === 'plain');
      case 'view':
        if (!d.moved) {
          this.c.setFollow(true);
          this.c.setView({ start: 0, span: this.c.duration });
        }
        return;
      case 'edge':
        if (!d.moved) this.seek(seekTarget(edgeFrame(d.edge, d.at, this.c.fps), this.c.fps, this.c.duration));
        return;
      case 'mark': {
        if (d.away) return void marks.remove(d.id);
        if (d.moved) return void marks.move(d.id, d.at);
        const mark = marks.all.find((m) => m.id === d.id);
        if (mark) this.seek(seekTarget(mark.start, this.c.fps, this.c.duration));
        return;
      }
    }
  }

  cancel(): void {
    const d = this.drag;
    this.stop();
    if (d?.kind === 'resize') this.c.onpiece?.resizing(d.id, d.side, null);
  }

  wheel(e: WheelEvent): void {
    e.preventDefault();
    const b = this.barBox();
    const v = this.c.view;
    const sideways = e.shiftKey ? e.deltaY : e.deltaX;
    if (Math.abs(sideways) > Math.abs(e.shiftKey ? 0 : e.deltaY)) {
      this.c.setFollow(false);
      this.c.setView(panView(v, sideways, b.width, this.c.duration));
      return;
    }
    if (e.deltaY === 0) return;
    const fraction = b.width > 0 ? (e.clientX - b.left) / b.width : 0;
    this.c.setView(zoomView(v, fraction, e.deltaY, this.c.duration));
    if (e.deltaY > 0) this.c.setFollow(true);
  }

  destroy(): void {
    this.cancel();
  }
}

// The click that the release of a moved drag produces goes nowhere.
function swallowClick() {
  const stop = (e: Event) => {
    e.preventDefault();
    e.stopPropagation();
  };
  window.addEventListener('click', stop, true);
  setTimeout(() => window.removeEventListener('click', stop, true), 0);
}
