// One timeline's state, which its lanes and the layers of its bar share: the window of time
// shown (following the playhead, kept whole while a growing document was, noted for its
// document), the VOD's own peaks and transcribed stretches, the stretches a press can pick,
// an edit's bands as they are moved and resized, and where things stand on the bar. The
// marks are laid out in marksLayout.svelte.ts, the hover is in hover.svelte.ts, the pointer's
// part in pointer.svelte.ts.
import { untrack } from 'svelte';
import { client, events } from '$lib/client';
import { docKey, type DocRef } from '$lib/client/doc';
import type { Stretch, Vod } from '$lib/client/records';
import { keys } from '$lib/keys';
import { cast, clips, history, marks, selections } from '$lib/stores';
import type { Range } from '$lib/stores/marks.svelte';
import { cutRanges, untranscribedGaps } from '$lib/timeline/math';
import { carry } from '$lib/views/library/carry.svelte';
import { pointedMark } from '../chapters/pointed.svelte';
import { liveBand, slotTime, type Band, type PieceHandlers } from './bands';
import { TimelineHover } from './hover.svelte';
import { MarksLayout } from './marksLayout.svelte';
import { TimelinePointer } from './pointer.svelte';
import { at, followView, place, setView, viewForDuration, wholeView, type View } from './view';
import { WaveBins } from './waveform';

export interface TimelineProps {
  vod?: Vod;
  memo: DocRef;
  duration: number;
  time: number;
  shown: number | null;
  fps: number;
  highlight?: Range[];
  removing?: Range | null;
  ranges?: Range[];
  current?: Range | null;
  ownPlayer?: boolean;
  pending?: { start: number; end: number; done: number }[];
  waveform?: Uint8Array;
  pieces?: Band[];
  selectedPiece?: number | null;
  marks?: boolean;
  joins?: number[];
  inserting?: number | null;
  onseek: (t: number) => void;
  onpause: () => void;
  onpiece?: PieceHandlers;
}

const NONE: never[] = [];

// A place on the bar as a style.
export const boxStyle = (p: { left: number; width: number } | null) => (p ? `left:${p.left}%;width:${p.width}%` : '');

export class TimelineState {
  // Each timeline points under a token of its own.
  readonly token = `timeline-${Math.random().toString(36).slice(2)}`;

  element = $state<HTMLElement | undefined>(undefined);
  bar = $state<HTMLElement | undefined>(undefined);
  barWidth = $state(0);
  barHeight = $state(0);
  // The chapters lane and its inside width.
  lane = $state<HTMLElement | undefined>(undefined);
  laneWidth = $state(0);
  view = $state<View>(wholeView(0));
  follow = $state(true);
  grabbed = $state<Range[]>([]);

  // What the VOD page fetches itself: its peaks and its transcribed stretches.
  private ownPeaks = $state<Uint8Array | null>(null);
  private stretches = $state<Stretch[]>([]);
  private asks = 0;
  private durationBefore: number;

  readonly props: TimelineProps;
  readonly pointer: TimelinePointer;
  readonly layout: MarksLayout;
  readonly hover: TimelineHover;
  readonly bins = new WaveBins();

  constructor(props: TimelineProps) {
    this.props = props;
    this.view = untrack(() => wholeView(props.duration));
    this.durationBefore = untrack(() => props.duration);
    const self = this;
    this.pointer = new TimelinePointer({
      get vod() {
        return props.vod;
      },
      get duration() {
        return props.duration;
      },
      get fps() {
        return props.fps;
      },
      get view() {
        return self.view;
      },
      setView: (v) => (this.view = setView(v.start, v.span, props.duration)),
      setFollow: (on) => (this.follow = on),
      get marksShown() {
        return self.marksShown;
      },
      get bands() {
        return self.pieces;
      },
      get stretches() {
        return self.pickable;
      },
      get ownPlayer() {
        return self.ownPlayer;
      },
      get peaks() {
        return self.peaks;
      },
      get element() {
        return self.element;
      },
      get bar() {
        return self.bar;
      },
      onseek: (t) => props.onseek(t),
      onpause: () => props.onpause(),
      get onpiece() {
        return props.onpiece;
      },
      setGrabbed: (list) => (this.grabbed = list),
      markAt: (x, y) => this.layout.drawnAt(x, y)?.id ?? null,
      chapterAt: (x, y) => this.layout.chapterAt(x, y),
    });
    this.layout = new MarksLayout(this);
    this.watchWindow();
    this.watchVod();
    this.watchPicks();
    this.hover = new TimelineHover(this);
  }

  get pieces(): Band[] {
    return this.props.pieces ?? NONE;
  }
  get ownPlayer(): boolean {
    return this.props.ownPlayer ?? false;
  }
  get highlight(): Range[] {
    return this.props.highlight ?? NONE;
  }
  get ranges(): Range[] {
    return this.props.ranges ?? NONE;
  }
  get pending(): { start: number; end: number; done: number }[] {
    return this.props.pending ?? NONE;
  }

  readonly onDoc = $derived.by(() => marks.isOf(this.props.memo));
  readonly marksShown = $derived.by(() => (!!this.props.vod || !!this.props.marks) && this.onDoc);
  readonly picture = $derived.by(() => this.props.shown ?? this.props.time);
  readonly peaks = $derived.by(() => this.props.waveform ?? this.ownPeaks);
  readonly memoKey = $derived.by(() => docKey(this.props.memo));
  readonly vodId = $derived.by(() => this.props.vod?.id);
  readonly gaps = $derived.by(() =>
    this.props.vod && !this.ownPlayer ? untranscribedGaps(this.stretches, this.props.duration) : [],
  );

  // Where things stand: percentages of the bar, or null outside the window.
  readonly at = (t: number) => at(t, this.view);
  readonly span = (a: number, b: number) => place(a, b, this.view);

  private watchWindow() {
    // Whole at first, kept whole while a growing document was shown whole.
    $effect(() => {
      const d = this.props.duration;
      untrack(() => {
        if (d === this.durationBefore) return;
        this.view = viewForDuration(this.view, this.durationBefore, d);
        this.durationBefore = d;
      });
    });

    // Following the playhead while the window is smaller than the document.
    $effect(() => {
      const t = this.props.time;
      untrack(() => {
        if (!this.follow) return;
        const next = followView(this.view, t, this.props.duration);
        if (next) this.view = next;
      });
    });

    // Each window is noted for its document; coming back to it brings its zoom back.
    $effect(() => {
      const v = this.view;
      untrack(() => history.note(this.props.memo, { zoom: { start: v.start, span: v.span } }));
    });
    $effect(() => {
      void this.memoKey;
      untrack(() => {
        this.hover.pictureWidth = 0;
        this.hover.exact.clear();
        const zoom = history.bringBack(this.props.memo)?.zoom;
        if (zoom) {
          this.follow = false;
          this.view = setView(zoom.start, zoom.span, this.props.duration);
        }
      });
    });
  }

  // Peaks and stretches of the VOD, asked again on each of its events; only the newest pair counts.
  private fetchWave(id: number) {
    const n = ++this.asks;
    client.peaks(id).then(
      (p: Uint8Array) => n === this.asks && (this.ownPeaks = p),
      (e: unknown) => console.error('waveform', e),
    );
    client.transcriptStretches(id).then(
      (s: Stretch[]) => n === this.asks && (this.stretches = Array.isArray(s) ? s : []),
      (e: unknown) => console.error('waveform', e),
    );
  }
  private watchVod() {
    $effect(() => {
      const id = this.vodId;
      if (id === undefined || this.props.waveform) return;
      untrack(() => this.fetchWave(id));
      const off = events.vod((v: Vod) => v.id === id && this.fetchWave(id));
      return () =>
        void off.then(
          (stop) => stop(),
          () => {},
        );
    });
  }

  // Stretches between cuts (and where bands meet) that a press can pick.
  readonly bandStarts = $derived.by(() => this.pieces.slice(1).map((b) => b.start));
  readonly pickable = $derived.by(() =>
    cutRanges([...this.layout.cuts.map((m) => m.start), ...this.bandStarts], this.props.duration),
  );
  readonly chosen = $derived.by(() =>
    selections.timeline.items.flatMap((i) =>
      i.kind === 'segment' ? [{ i, box: this.span(i.start, i.end), n: selections.timeline.number(i) }] : [],
    ),
  );
  private watchPicks() {
    $effect(() => {
      const list = this.pickable;
      untrack(() =>
        selections.timeline.keep(
          (i) =>
            i.kind !== 'segment' ||
            list.some((r) => Math.abs(r.start - i.start) < 0.000001 && Math.abs(r.end - i.end) < 0.000001),
        ),
      );
    });
    $effect(() => {
      if (this.vodId !== undefined) cast.load(this.vodId);
    });
    // What an Alt-drag carried stays drawn until the carry ends.
    $effect(() => {
      if (!carry.running && this.grabbed.length > 0) untrack(() => (this.grabbed = []));
    });
  }

  readonly activity = $derived.by(() => (this.props.vod ? (cast.of(this.props.vod.id)?.activity ?? []) : []));
  readonly made = $derived.by(() =>
    this.props.vod && clips.doc && docKey(clips.doc) === this.memoKey ? clips.shown : [],
  );
  readonly joinTimes = $derived.by(() => this.props.joins ?? this.bandStarts);

  // Live resize of a band.
  readonly resizing = $derived.by(() => {
    const drag = this.pointer.drag;
    return drag?.kind === 'resize' && drag.moved ? drag : null;
  });
  readonly pxPerSecond = $derived.by(() => (this.view.span > 0 ? this.barWidth / this.view.span : 0));
  readonly bandsShown = $derived.by(() => {
    const r = this.resizing;
    const pieces = this.pieces;
    const index = r ? pieces.findIndex((b) => b.id === r.id) : -1;
    const live = r && index >= 0 ? { index, ds: r.start - r.from.start, de: r.end - r.from.end } : null;
    return pieces.map((b, i) => {
      const l = live ? liveBand(b, i, live, this.pxPerSecond) : { start: b.start, end: b.end, shift: 0 };
      return { b, i, ...l, box: this.span(l.start, l.end) };
    });
  });
  readonly sizeGuide = $derived.by(() => {
    const r = this.resizing;
    const band = r && this.pieces.find((b) => b.id === r.id);
    if (!r || !band) return null;
    return this.at(r.side === 'end' ? band.end + (r.end - r.from.end) : band.start + (r.start - r.from.start));
  });
  readonly insertAt = $derived.by(() => {
    const drag = this.pointer.drag;
    if (drag?.kind === 'piece' && drag.moved) return slotTime(this.pieces, drag.id, drag.to);
    return this.props.inserting ?? null;
  });

  readonly selectionTitle = $derived.by(() =>
    this.props.vod
      ? `Selected: Split${keys.titleSuffix('cut.here')} cuts both ends`
      : `Selected: Delete${keys.titleSuffix('edit.remove')} takes it out, Split${keys.titleSuffix('cut.here')} cuts both ends`,
  );

  destroy(): void {
    this.pointer.destroy();
    this.hover.exact.clear();
    pointedMark.point(null, this.token);
    if (marks.pointed?.on === 'timeline') marks.pointed = null;
  }
}
