// The pointer over a timeline while it hovers (and window-wide while a drag is on): its x,
// what it is over, the time it shows, where the scrub picture and the tip go and what the tip
// says, the exact frame once it rests, and what it points at for the transcript and the
// chapters column.
import { untrack } from 'svelte';
import { client } from '$lib/client';
import { marks } from '$lib/stores';
import { edgeFrame, scrubFramePlace } from '$lib/timeline/math';
import { activityLabel } from '$lib/util/people';
import { formatTime } from '$lib/util/text';
import { pointedMark } from '../chapters/pointed.svelte';
import type { Drawn } from './marksLayer';
import { ExactFrames } from './scrub.svelte';
import { timeAt } from './view';
import type { TimelineState } from './timelineState.svelte';

export class TimelineHover {
  private readonly t: TimelineState;
  // Its x (client px) while there is a hover, whether it is over the bar itself, and what it
  // is over.
  x = $state<number | null>(null);
  onBar = $state(false);
  overMark = $state<number | null>(null);
  overActivity = $state<number | null>(null);
  overDrawn = $state<Drawn | null>(null);
  tipWidth = $state(0);
  pictureWidth = $state(0);
  // The bar's place as the pointer last moved, read once then, before anything changes: the
  // time under the pointer and the line's place then ask for no layout while the page updates.
  private bar = $state({ left: 0, width: 0 });

  // The exact frame once the pointer rests on the bar.
  readonly exact = new ExactFrames({
    preview: (doc, t, w, h) => client.playerPreview(doc, t, w, h),
    bitmap: (pixels) => createImageBitmap(pixels),
    dpr: () => window.devicePixelRatio || 1,
  });

  constructor(t: TimelineState) {
    this.t = t;
    this.followDrag();
    this.point();
    $effect(() => {
      const time = this.shownTime;
      const want = this.pictureAllowed && (this.onBar || !!this.edgeDrag) && time !== null;
      untrack(() => (want ? this.exact.want(this.t.props.memo, time) : this.exact.clear()));
    });
  }

  readonly time = $derived.by(() =>
    this.x === null ? null : timeAt(this.x, this.bar, this.t.view, this.t.props.duration),
  );
  readonly edgeDrag = $derived.by(() => {
    const drag = this.t.pointer.drag;
    return drag?.kind === 'edge' ? drag : null;
  });
  readonly shownTime = $derived.by(() =>
    this.edgeDrag ? edgeFrame(this.edgeDrag.edge, this.edgeDrag.at, this.t.props.fps) : this.time,
  );
  readonly pointerX = $derived.by(() => (this.x === null ? 0 : this.x - this.bar.left));
  private readonly overSomething = $derived.by(() => this.overMark !== null || this.overActivity !== null);
  readonly pictureAllowed = $derived.by(() => {
    const drag = this.t.pointer.drag;
    return (
      (!this.t.props.vod || this.t.ownPlayer) &&
      !this.t.pointer.touch &&
      !this.overSomething &&
      (!drag || drag.kind === 'scrub' || drag.kind === 'edge')
    );
  });
  readonly placeOf = $derived.by(() =>
    scrubFramePlace(this.pointerX, this.t.barWidth, this.tipWidth, this.pictureAllowed ? this.pictureWidth : 0),
  );

  private noteTarget(e: PointerEvent) {
    const r = this.t.bar?.getBoundingClientRect();
    const bar = r ? { left: r.left, width: r.width } : { left: 0, width: 0 };
    if (bar.left !== this.bar.left || bar.width !== this.bar.width) this.bar = bar;
    this.x = e.clientX;
    const t = e.target as Element | null;
    const markEl = t?.closest?.('[data-mark], [data-chapter]');
    const layout = this.t.layout;
    const under = markEl || !this.t.marksShown || !r ? null : layout.drawnAt(e.clientX, e.clientY, r);
    if (under?.id !== this.overDrawn?.id || under?.kind !== this.overDrawn?.kind) this.overDrawn = under;
    const chapter = markEl || under || !this.t.marksShown ? null : layout.chapterAt(e.clientX, e.clientY);
    const id = markEl
      ? Number(markEl.getAttribute('data-mark') ?? markEl.getAttribute('data-chapter'))
      : (under?.id ?? chapter?.id ?? null);
    const m = layout.markById(id);
    this.overMark = m && m.kind !== 'cut' && this.t.marksShown ? m.id : null;
    const act = t?.closest?.('[data-activity]');
    this.overActivity = act ? Number(act.getAttribute('data-activity')) : null;
    const barEl = this.t.bar;
    this.onBar = !!barEl && !!t && barEl.contains(t);
  }

  move(e: PointerEvent): void {
    if (this.t.pointer.drag) return;
    this.noteTarget(e);
  }
  leave(): void {
    if (this.t.pointer.drag) return;
    this.x = null;
    this.overMark = null;
    this.overDrawn = null;
    this.overActivity = null;
    this.onBar = false;
  }

  // While a drag is on the hover follows the pointer everywhere; a drag that ends outside
  // the timeline leaves no hover behind.
  private readonly dragging = $derived.by(() => this.t.pointer.drag !== null);
  private followDrag() {
    $effect(() => {
      if (!this.dragging) return;
      let y = 0;
      const track = (e: PointerEvent) => {
        y = e.clientY;
        this.noteTarget(e);
      };
      window.addEventListener('pointermove', track);
      return () => {
        window.removeEventListener('pointermove', track);
        const box = this.t.element?.getBoundingClientRect();
        const x = this.x;
        if (box && x !== null && y !== 0 && (x < box.left || x >= box.right || y < box.top || y >= box.bottom))
          this.leave();
      };
    });
  }

  // Pointing: the moment under the pointer for the transcript, the mark under it for the
  // chapters column.
  private point() {
    $effect(() => {
      const t = this.time;
      const mine = this.t.onDoc && !this.t.pointer.touch;
      untrack(() => {
        if (mine && t !== null) {
          if (marks.pointed?.on !== 'timeline' || marks.pointed.time !== t) marks.pointed = { time: t, on: 'timeline' };
        } else if (marks.pointed?.on === 'timeline') marks.pointed = null;
      });
    });
    $effect(() => {
      const id = this.t.onDoc && !this.t.pointer.touch ? this.overMark : null;
      untrack(() => pointedMark.point(id, this.t.token));
    });
  }

  // The tip: a mark's or an activity's name over them, else the time shown.
  readonly tip = $derived.by(() => {
    if (this.time === null) return null;
    const layout = this.t.layout;
    const m = layout.markById(this.overMark);
    if (m) {
      const group = layout.glyphs.find((g) => g[0].h.id === m.id);
      const title = m.text?.trim() || (m.kind === 'chapter' ? 'Untitled chapter' : 'Highlight');
      const end = m.kind === 'chapter' ? layout.chapters.find((c) => c.mark.id === m.id)?.end : m.end;
      const when =
        end !== undefined && end !== null && end > m.start
          ? `${formatTime(m.start)}–${formatTime(end)}`
          : formatTime(m.start);
      const why = m.note?.trim() || null;
      const more = group && group.length > 1 ? `${group.length - 1} more close by: zoom in to see them` : null;
      return { title, when, why, more };
    }
    const a = this.overActivity === null ? undefined : this.t.activity[this.overActivity];
    if (a)
      return { title: activityLabel(a), when: `${formatTime(a.start)}–${formatTime(a.end)}`, why: null, more: null };
    return { title: null, when: formatTime(this.shownTime ?? this.time), why: null, more: null };
  });
}
