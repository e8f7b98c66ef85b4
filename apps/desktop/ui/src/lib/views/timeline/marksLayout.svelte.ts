// The marks of a timeline as its lanes and bar show them: chapters, cuts, stars and category
// glyphs (grouped when close), where a dragged mark goes, which are kept as elements (the
// selected one, the one in the editor, the one being dragged; of the chapters also the wide
// ones, the pointed one and the one playing) and the layout of the rest, which the marks and
// chapters canvases draw and the pointer hits.
import { formatTime } from '$lib/util/text';
import { marks, theme } from '$lib/stores';
import type { Mark } from '$lib/stores/marks.svelte';
import { categoryEmoji } from '../chapters/outline';
import { pointedMark } from '../chapters/pointed.svelte';
import { chapterHitAt, isElement, layoutChapters, type ChapterHit, type DrawnChapter } from './chaptersLayer';
import { hitAt, layoutMarks, TextWidths, type Drawn } from './marksLayer';
import type { TimelineState } from './timelineState.svelte';
import { glyphGroups, shownChapters } from './view';

export class MarksLayout {
  private readonly widths = new TextWidths();

  private readonly t: TimelineState;

  constructor(t: TimelineState) {
    this.t = t;
  }

  // A mark being dragged shows where it goes.
  readonly dragged = $derived.by(() => {
    const drag = this.t.pointer.drag;
    return drag?.kind === 'mark' && drag.moved ? { id: drag.id, at: drag.at } : undefined;
  });
  readonly awayId = $derived.by(() => {
    const drag = this.t.pointer.drag;
    return drag?.kind === 'mark' && drag.away ? drag.id : null;
  });
  readonly startOf = (m: Mark) => (this.dragged && this.dragged.id === m.id ? this.dragged.at : m.start);

  readonly cuts = $derived.by(() => (this.t.marksShown ? marks.list : []));
  readonly chapters = $derived.by(() =>
    this.t.marksShown ? shownChapters(marks.chapters, this.t.props.duration, this.dragged) : [],
  );
  readonly chaptersShown = $derived.by(() =>
    this.chapters.flatMap((c) => {
      const box = this.t.span(c.start, c.end);
      return box ? [{ c, box }] : [];
    }),
  );
  readonly chapterNow = $derived.by(() => {
    const time = this.t.props.time;
    return this.chapters.find((c) => c.start <= time && time < c.end)?.mark.id ?? null;
  });
  readonly highlights = $derived.by(() => (this.t.marksShown ? marks.highlights : []));

  private readonly chapterLive = (id: number) => this.live.has(id) || id === pointedMark.id || id === this.chapterNow;
  readonly chapterElements = $derived.by(() =>
    this.chaptersShown.filter(({ c, box }) => isElement(box.width, this.t.laneWidth, this.chapterLive(c.mark.id))),
  );
  readonly chaptersDrawn = $derived.by<DrawnChapter[]>(() =>
    layoutChapters({
      shown: this.chaptersShown,
      handleAt: this.t.at,
      laneWidth: this.t.laneWidth,
      live: this.chapterLive,
    }),
  );

  // The drawn chapter, or its start, under a pointer (client px).
  chapterAt(clientX: number, clientY: number): ChapterHit | null {
    const lane = this.t.lane;
    if (!lane || this.chaptersDrawn.length === 0) return null;
    const r = lane.getBoundingClientRect();
    return chapterHitAt(this.chaptersDrawn, clientX - r.left - lane.clientLeft, clientY - r.top - lane.clientTop);
  }

  readonly glyphs = $derived.by(() => {
    const view = this.t.view;
    const width = this.t.barWidth;
    const inView = (t: number) => t >= view.start && t <= view.start + view.span;
    return glyphGroups(
      this.highlights
        .filter((h) => !!h.category && inView(this.startOf(h)))
        .map((h) => ({ h, start: this.startOf(h) })),
      (t) => ((t - view.start) / view.span) * width,
      width,
    );
  });
  readonly stars = $derived.by(() => this.highlights.filter((h) => !h.category));
  readonly markById = (id: number | null) => (id === null ? undefined : marks.all.find((m) => m.id === id));

  // Kept as elements: the selected mark, the one in the editor and the one being dragged (with
  // a glyph's whole group). The rest are drawn into the marks canvas.
  private readonly dragId = $derived.by(() => {
    const drag = this.t.pointer.drag;
    return drag?.kind === 'mark' ? drag.id : null;
  });
  private readonly live = $derived.by(
    () => new Set([marks.selected, marks.editing, this.dragId].filter((id): id is number => id !== null)),
  );
  readonly liveCuts = $derived.by(() => (this.live.size > 0 ? this.cuts.filter((m) => this.live.has(m.id)) : []));
  readonly liveStars = $derived.by(() => (this.live.size > 0 ? this.stars.filter((m) => this.live.has(m.id)) : []));
  readonly liveGlyphs = $derived.by(() =>
    this.live.size > 0 ? this.glyphs.filter((g) => g.some((x) => this.live.has(x.h.id))) : [],
  );
  readonly look = $derived.by(() => {
    void theme.dark;
    const bar = this.t.bar;
    if (!bar) return null;
    const css = getComputedStyle(bar);
    return {
      cut: css.getPropertyValue('--cut').trim(),
      highlight: css.getPropertyValue('--highlight').trim(),
      font: css.fontFamily,
    };
  });
  readonly drawn = $derived.by<Drawn[]>(() => {
    if (!this.t.marksShown || !this.look) return [];
    const family = this.look.font;
    const pointed = pointedMark.id;
    return layoutMarks({
      view: this.t.view,
      width: this.t.barWidth,
      height: this.t.barHeight,
      cuts: this.cuts,
      stars: this.stars,
      glyphs: this.glyphs,
      startOf: this.startOf,
      left: (id) => this.live.has(id),
      hovered: (id) => id === pointed,
      emoji: categoryEmoji,
      measure: (text, font) => this.widths.measure(family, text, font),
    });
  });

  // The drawn mark under a pointer (client px), when it is over the bar's inside; `r` is the
  // bar's box when the caller has just read it.
  drawnAt(clientX: number, clientY: number, r?: DOMRect): Drawn | null {
    const bar = this.t.bar;
    if (!bar || this.drawn.length === 0) return null;
    r ??= bar.getBoundingClientRect();
    const x = clientX - r.left - bar.clientLeft;
    const y = clientY - r.top - bar.clientTop;
    if (x < 0 || y < 0 || x >= this.t.barWidth || y >= this.t.barHeight) return null;
    return hitAt(this.drawn, x, y);
  }

  // The highlight whose moment shows: the one under the pointer when imported, else the one
  // another view points at while nothing here is.
  readonly moment = $derived.by(() => {
    const own = this.markById(this.t.hover.overMark);
    if (own) return own.kind === 'highlight' && own.source === 'annotations' ? own : undefined;
    const other = this.markById(pointedMark.id);
    return other?.kind === 'highlight' && this.t.onDoc ? other : undefined;
  });

  readonly drawnTitle = $derived.by(() => {
    const over = this.t.hover.overDrawn;
    return over?.kind === 'cut'
      ? `Cut at ${formatTime(over.t)} · drag to move it, or off the timeline to remove it`
      : undefined;
  });

  readonly openEditor = (id: number) => (marks.editing = id);

  barDoubleClick(e: MouseEvent): void {
    if ((e.target as Element | null)?.closest?.('[data-mark]')) return;
    const d = this.drawnAt(e.clientX, e.clientY);
    if (d && d.kind !== 'cut') this.openEditor(d.id);
  }
}
