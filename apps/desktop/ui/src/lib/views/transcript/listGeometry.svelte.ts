// Where the transcript's rows stand: each row's height (an estimate until it is measured),
// their offsets, the part of the list in view and the rows drawn for it (those within 1000 px
// of the view, fewer just after a jump), the headings pinned under the header, and the
// scroller the list moves in. A measured row above the view moves the scroll by its change,
// so what the user reads stays put.
import { DrawMargin } from '$lib/util/drawMargin.svelte';
import { FocusKeeper } from '$lib/util/focusKeeper';
import { Slots } from '$lib/util/slots';
import { FIRST_CAP, type ChatWindow } from './chatState.svelte';
import { drawnRange, estimateHeight, expectedMessages, pinnedHeadings, rowAtOffset, type Row } from './rows';
import type { TranscriptModel } from './transcriptModel.svelte';
import { WindowHeights } from './windowHeights';

// A row in the page: its index in the list and the slot of the element that shows it.
export interface DrawnRow {
  row: Row;
  i: number;
  slot: number;
}

export class ListGeometry {
  // State, so that what is set on the scroller once it is found (its scroll padding) is set.
  scroller = $state.raw<HTMLElement | null>(null);
  listEl = $state<HTMLElement | undefined>(undefined);
  width = $state(0);
  viewTop = $state(0);
  viewHeight = $state(800);
  headHeight = $state(36);
  private measuredTick = $state(0);
  private readonly measured = new Map<string, number>();
  readonly mode = $derived.by(() => (this.m.showChat ? 'chat' : 'plain'));

  // Heights are made of three layers, so that a scroll step costs no walk over every row's
  // state: estimates without windows (remade only when the rows, the width or the overview
  // change), then the few rows with a window or a raised cap, then measurements by index.
  private readonly keyIndex = $derived.by(() => new Map(this.m.rows.map((r, i) => [r.key, i])));
  private readonly histogram = $derived.by(() =>
    this.m.showChat && this.m.chat.overview ? Array.from(this.m.chat.overview.histogram) : [],
  );
  private readonly estimates = $derived.by(() => {
    const rows = this.m.rows;
    const out = new Float64Array(rows.length);
    for (let i = 0; i < rows.length; i++) out[i] = this.estimateWith(rows[i], i, undefined, FIRST_CAP, this.histogram);
    return out;
  });
  private readonly measuredAt = $derived.by(() => {
    const rows = this.m.rows;
    const out = new Float64Array(rows.length).fill(NaN);
    for (let i = 0; i < rows.length; i++) {
      const h = this.measured.get(this.measureKey(rows[i].key));
      if (h !== undefined) out[i] = h;
    }
    return out;
  });
  // Remade when a window comes or a cap is raised, not on every measurement.
  private readonly windowHeights = new WindowHeights();
  private readonly windowed = $derived.by(() => {
    const base = this.estimates;
    if (!this.m.showChat) return base;
    const chat = this.m.chat;
    return this.windowHeights.over(base, chat, (key) => {
      const i = this.keyIndex.get(key);
      if (i === undefined) return undefined;
      return [i, this.estimateWith(this.m.rows[i], i, chat.window(key), chat.cap(key), this.histogram)];
    });
  });
  // Remade on every measurement: one pass, measurements over the estimates.
  readonly offsets = $derived.by(() => {
    void this.measuredTick;
    const base = this.windowed;
    const m = this.measuredAt;
    const out = new Float64Array(base.length + 1);
    for (let i = 0; i < base.length; i++) {
      const h = m[i];
      out[i + 1] = out[i] + (h === h ? h : base[i]);
    }
    return out;
  });
  readonly total = $derived.by(() => this.offsets[this.offsets.length - 1] ?? 0);
  readonly pins = $derived.by(() =>
    pinnedHeadings(this.offsets, this.viewTop, this.m.chapterRowList, this.m.speakerGroups),
  );
  readonly pinnedChapter = $derived.by(() =>
    this.pins.chapter ? (this.m.chapterRows.get(this.pins.chapter.row) ?? []).at(-1) : undefined,
  );

  readonly gated = $derived.by(() => this.m.showChat && !this.m.chat.gate);
  // After a jump the margin grows back by 50 px a side each frame: more than a wheel step
  // moves, and few enough rows that the frames after the jump keep their pace.
  private readonly margin = new DrawMargin(1000, 0, 50);
  private readonly drawn = $derived.by(() =>
    this.gated
      ? ([0, 0] as [number, number])
      : drawnRange(this.offsets, this.viewTop, this.viewTop + this.viewHeight, this.margin.value),
  );
  // Whether the view has rested since its last jump (DrawMargin).
  get resting(): boolean {
    return this.margin.resting;
  }
  // The range by its ends, so that a scroll within it changes nothing downstream.
  readonly drawnFrom = $derived.by(() => this.drawn[0]);
  readonly drawnTo = $derived.by(() => this.drawn[1]);
  // Each drawn row comes with its slot, the row element that shows it (see Slots): a row
  // coming into the page is drawn in the element of one leaving it, so a scrub fills the
  // elements already made instead of making every row anew. A row that stays in the page
  // keeps its item, so the list updates only the rows that come and go.
  private readonly slots = new Slots<string>();
  private items = new Map<string, DrawnRow>();
  readonly visible = $derived.by(() => {
    const rows = this.m.rows;
    const keys: string[] = [];
    for (let i = this.drawnFrom; i < this.drawnTo; i++) keys.push(rows[i].key);
    const slots = this.slots.assign(keys);
    const kept = new Map<string, DrawnRow>();
    const out = keys.map((key, k) => {
      const i = this.drawnFrom + k;
      const row = rows[i];
      const old = this.items.get(key);
      const item = old && old.row === row && old.i === i && old.slot === slots[k] ? old : { row, i, slot: slots[k] };
      kept.set(key, item);
      return item;
    });
    this.items = kept;
    return out;
  });

  // The part of the duration in view, for the minimap.
  readonly viewFractions = $derived.by(() => {
    const { rows, duration } = this.m;
    if (!(duration > 0) || rows.length === 0) return null;
    const timeAt = (y: number) => {
      const i = rowAtOffset(this.offsets, y);
      const row = rows[i];
      const from = Math.max(0, row.from);
      const to = Math.min(row.to, rows[i + 1]?.from ?? duration, duration);
      const hi = this.heightOf(i);
      const f = hi > 0 ? Math.min(1, Math.max(0, (y - this.offsets[i]) / hi)) : 0;
      return from + f * Math.max(0, to - from);
    };
    return {
      from: timeAt(this.viewTop) / duration,
      to: Math.min(1, timeAt(this.viewTop + this.viewHeight) / duration),
    };
  });

  private frame = 0;
  readonly observer =
    typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver((entries) => this.measuredRows(entries));

  constructor(private readonly m: TranscriptModel) {}

  private measureKey(key: string): string {
    return `${key}|${this.mode}`;
  }

  // A row's estimate with its chat window, if loaded, and its chat cap; `histogram` is the
  // overview's, read out once for all rows.
  private estimateWith(
    row: Row,
    i: number,
    w: ChatWindow | undefined,
    cap: number,
    histogram: readonly number[],
  ): number {
    const showChat = this.m.showChat;
    const e = {
      width: this.width,
      chat: showChat,
      dividers: this.m.chapterRows.get(i)?.length ?? 0,
      head: this.m.heads.has(i),
      shown: undefined as number | undefined,
      total: undefined as number | undefined,
    };
    if (showChat) {
      if (w) {
        e.shown = w.messages.length;
        e.total = w.total;
      } else if (histogram.length > 0) {
        const total = Math.round(expectedMessages(histogram, this.m.chat.duration, row.from, row.to));
        e.total = total;
        e.shown = Math.min(total, cap);
      } else e.shown = e.total = 2;
    }
    if (!row.line && !row.gap && showChat && (e.shown ?? 0) === 0) return 0;
    return estimateHeight(row, e);
  }

  heightOf(i: number): number {
    return (this.offsets[i + 1] ?? 0) - (this.offsets[i] ?? 0);
  }

  // The list's top inside the scroller's content.
  listOffset(): number {
    if (!this.scroller || !this.listEl) return 0;
    return (
      this.listEl.getBoundingClientRect().top - this.scroller.getBoundingClientRect().top + this.scroller.scrollTop
    );
  }

  scrollToRow(i: number, above = 0): void {
    if (!this.scroller) return;
    this.m.follow.following = false;
    // Rounded up: the scroll stands on whole pixels, and a view left half a pixel before the
    // row would still count the heading before it as pinned.
    this.scroller.scrollTop = Math.ceil(this.listOffset() - this.headHeight + this.offsets[i] - above);
  }

  // The nearest ancestor that scrolls.
  findScroller(): HTMLElement | null {
    for (let p = this.listEl?.parentElement; p; p = p.parentElement) {
      const o = getComputedStyle(p).overflowY;
      if (o === 'auto' || o === 'scroll') return p;
    }
    return null;
  }

  readonly readScroll = () => {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      const scroller = this.scroller;
      if (!scroller) return;
      const top = scroller.scrollTop - this.listOffset() + this.headHeight;
      const height = Math.max(0, scroller.clientHeight - this.headHeight);
      this.margin.moved(top, top + height, this.offsets[this.drawnFrom] ?? 0, this.offsets[this.drawnTo] ?? 0);
      this.viewTop = top;
      this.viewHeight = height;
      this.m.follow.checkLeft();
    });
  };

  private measuredRows(entries: ResizeObserverEntry[]): void {
    const { rows, showChat, chat, jumps } = this.m;
    const offsets = this.offsets;
    let shift = 0;
    let changed = false;
    for (const entry of entries) {
      const el = entry.target as HTMLElement;
      const key = el.dataset.key;
      if (!key || el.dataset.mode !== this.mode) continue;
      // A row in a hidden area measures nothing: it keeps its estimate until it is seen.
      if (el.getClientRects().length === 0) continue;
      const h = entry.borderBoxSize?.[0]?.blockSize ?? el.offsetHeight;
      const i = Number(el.dataset.index);
      const before = i < offsets.length - 1 ? this.heightOf(i) : h;
      // A row still waiting for its chat window is drawn without it: its estimate, which
      // counts the chat to come, stands until the window is laid, so rows don't shrink
      // and grow back and the page doesn't draw rows it drops a frame later.
      if (showChat && h < before && !chat.window(key) && !chat.error) continue;
      if (Math.abs(before - h) < 0.5) {
        this.measured.set(this.measureKey(key), h);
        if (rows[i]?.key === key) this.measuredAt[i] = h;
        continue;
      }
      if (offsets[i] + before <= this.viewTop) shift += h - before;
      this.measured.set(this.measureKey(key), h);
      if (rows[i]?.key === key) this.measuredAt[i] = h;
      changed = true;
    }
    if (!changed) return;
    this.measuredTick++;
    if (this.scroller && shift !== 0 && !jumps.active) this.scroller.scrollTop += shift;
    if (jumps.active) requestAnimationFrame(jumps.place);
  }

  // An action for each row element: `use:measure={row.key}`. An element given another row is
  // observed anew, as the observer tells a size only when it changes; it gives up the focus,
  // as the row that had it left the page, and the light of a jump that was on it.
  readonly measure = (el: HTMLElement, key: string) => {
    this.observer?.observe(el);
    return {
      update: (next: string) => {
        if (next === key) return;
        key = next;
        const focused = document.activeElement;
        if (focused instanceof HTMLElement && el.contains(focused)) focused.blur();
        for (const lit of el.querySelectorAll('.lit-once')) lit.classList.remove('lit-once');
        this.observer?.unobserve(el);
        this.observer?.observe(el);
      },
      destroy: () => this.observer?.unobserve(el),
    };
  };

  // The focused line keeps the focus while its row is moved in the page (keepFocus, after the
  // drawn rows change).
  private readonly focus = new FocusKeeper((el) => el.closest<HTMLElement>('.row')?.dataset.key);
  readonly focusIn = (e: FocusEvent) => this.focus.focusIn(e);
  readonly focusOut = (e: FocusEvent) => this.focus.focusOut(e.relatedTarget, this.listEl);
  keepFocus(): void {
    this.focus.restore();
  }

  // When the chat can't be had, the rows left waiting for it are measured as they stand.
  remeasure(): void {
    for (const el of this.listEl?.querySelectorAll<HTMLElement>('.row') ?? []) {
      this.observer?.unobserve(el);
      this.observer?.observe(el);
    }
  }

  stop(): void {
    this.observer?.disconnect();
    this.margin.stop();
    if (this.frame) cancelAnimationFrame(this.frame);
  }
}
