// The control bar's Split, Clip and Transcribe on the VOD page, with what they act on: the
// marks, the picks and the stretch at the playhead. Also the transcribe menu on the captions
// button, what the timeline lights while one of them is pointed or an edit is hovered, and the
// line after the actions.
import { invoke } from '$lib/bridge';
import { client } from '$lib/client';
import { keys } from '$lib/keys';
import { clips, edits, marks, selections } from '$lib/stores';
import type { Range } from '$lib/stores/marks.svelte';
import { confirmQuestion } from '$lib/stores/questions';
import { frameStart, rangeAt } from '$lib/timeline/math';
import { pieces, transcribeRest } from '$lib/util/stretches';
import { asText } from '$lib/util/text';
import { carryStretch, dragGesture } from '$lib/views/library/carry.svelte';
import { HoldMenu } from '$lib/views/player/holdMenu.svelte';
import { deletePicked } from '$lib/views/pageActions';
import { pickedClips, pickedStretches } from '$lib/views/windowActions';
import { contextLine, highlightRanges, leadEntry } from './panel';
import type { VodPlayback } from './vodPlayback.svelte';

const ask = (_m: string, args: Record<string, unknown>) => invoke('plugin:dialog|message', args);

export class PanelActions {
  // What the page knows of marks, picks and the stretch at the playhead.
  readonly cuts = $derived(marks.isOf(this.doc) ? marks.list.map((m) => m.start) : []);
  readonly stretchHere = $derived(
    this.duration > 0 ? rangeAt(this.cuts, this.duration, this.display.actual) : undefined,
  );
  readonly current = $derived(
    this.stretchHere && this.cuts.includes(this.stretchHere.start) && this.cuts.includes(this.stretchHere.end)
      ? this.stretchHere
      : null,
  );
  private readonly pickedSegments = $derived(pickedStretches(selections.timeline.items));
  readonly pickedClipIds = $derived(pickedClips(selections.timeline.items, clips.shown));
  readonly selection = $derived(marks.isOf(this.doc) ? marks.selection : null);
  private readonly selecting = $derived(this.selection ? [this.selection] : this.pickedSegments);
  // A selection being cut at both ends before it is clipped.
  private cutting = $state<Promise<Range | null> | null>(null);
  readonly selectionWaits = $derived(!!this.selection || !!this.cutting);
  readonly canClip = $derived(!!this.selection || !!this.stretchHere || this.pickedSegments.length > 0);
  transcribeError = $state<string | null>(null);
  // The Clip button: the anchor of the question before a clip downloads.
  clipButton = $state<HTMLButtonElement | undefined>(undefined);
  clipPointed = $state(false);

  constructor(private readonly playback: VodPlayback) {}

  // Getters, so the fields above read the player only when first asked.
  private get vod() {
    return this.playback.vod;
  }
  private get doc() {
    return this.playback.doc;
  }
  private get display() {
    return this.playback.display;
  }
  private get duration() {
    return this.playback.duration;
  }
  private get local() {
    return this.playback.kind === 'local';
  }

  // The actions.
  private cutSelection(): Promise<Range | null> {
    const p = marks.cutSelection(this.duration);
    this.cutting = p;
    const done = () => {
      if (this.cutting === p) this.cutting = null;
    };
    p.then(done, done);
    return p;
  }

  split = () => {
    if (this.selection) void this.cutSelection();
    else void marks.toggle(this.display.actual, this.display.fps, !this.display.playing);
  };

  async clip() {
    if (this.pickedSegments.length > 0) {
      const ranges = this.pickedSegments;
      selections.timeline.clear();
      return clips.makeAll(ranges);
    }
    const range = this.selection
      ? await this.cutSelection()
      : this.cutting
        ? await this.cutting
        : (this.stretchHere ?? null);
    if (range && range.end > range.start) await clips.make(range.start, range.end);
  }

  // What Clip would carry: the selection on frame starts, else the stretch at the playhead.
  private carried(): Range | null {
    const fps = this.display.fps;
    const r = this.selection
      ? { start: frameStart(this.selection.start, fps), end: frameStart(this.selection.end, fps) }
      : this.stretchHere;
    return r && r.end > r.start ? r : null;
  }

  clipGesture = (node: HTMLElement) => {
    return dragGesture(node, {
      press: (e) => e.button === 0 && this.canClip,
      start: (e) => {
        const r = this.carried();
        if (r)
          carryStretch({
            vod: this.vod,
            ...r,
            local: this.local,
            from: node.getBoundingClientRect(),
            x: e.clientX,
            y: e.clientY,
          });
      },
      click: () => void this.clip(),
    });
  };

  async transcribe() {
    const vod = this.vod;
    this.transcribeError = null;
    const ranges = this.selecting;
    try {
      if (ranges.length > 0) {
        for (const r of ranges) await client.transcribeStretch(vod.id, r.start, r.end);
      } else if (vod.transcribed === 'all') {
        const message = `Transcribe “${vod.title || 'Untitled VOD'}” again? Its current transcript will be replaced, and the audio may need to download again.`;
        if (await confirmQuestion(ask, message, 'Transcribe again')) await client.retranscribeVod(vod.id);
      } else {
        await transcribeRest(client, vod);
      }
    } catch (e) {
      this.transcribeError = asText(e);
    }
  }

  removePickedClips() {
    deletePicked();
  }

  // The transcribe menu on the captions button: its time and the untranscribed stretches are
  // taken when it opens.
  menuFrom = $state(0);
  private menuStretches = $state<Range[]>([]);
  hoveredEntry = $state<string | null>(null);
  readonly transcribeMenu = new HoldMenu({
    selector: '[data-choice]',
    pick: (el) => (el as HTMLElement).click(),
    onopen: () => {
      const vod = this.vod;
      this.menuFrom = this.display.actual;
      this.hoveredEntry = null;
      this.menuStretches = [];
      if (vod.transcribed === 'all') return;
      client.transcriptStretches(vod.id).then(
        (list) => {
          if (!this.transcribeMenu.open) return;
          this.menuStretches = pieces(list ?? [], vod.duration).flatMap((p) =>
            p.request ? [] : [{ start: p.start, end: p.end ?? this.duration }],
          );
        },
        (e: unknown) => console.error('stretches', e),
      );
    },
  });
  readonly lead = $derived({
    ...leadEntry(this.selecting.length > 0, this.vod.transcribed),
    key: keys.labelOf('transcribe.here'),
    run: () => void this.transcribe(),
  });
  readonly pointedEntry = $derived((this.transcribeMenu.pointed as HTMLElement | null)?.dataset.choice ?? null);
  private readonly leadRanges = $derived(
    this.selecting.length > 0
      ? this.selecting
      : this.vod.transcribed === 'all' && this.duration > 0
        ? [{ start: 0, end: this.duration }]
        : this.menuStretches,
  );
  readonly highlight = $derived(
    highlightRanges(
      this.transcribeMenu.open
        ? {
            pointed: this.pointedEntry ?? this.hoveredEntry,
            from: this.menuFrom,
            duration: this.vod.duration,
            lead: this.leadRanges,
          }
        : null,
      this.clipPointed && this.canClip && this.pickedSegments.length === 0
        ? (this.selection ?? this.stretchHere ?? null)
        : null,
    ),
  );

  // What the timeline lights: the clip under the pointer on the bar, else this VOD's pieces
  // in the edit hovered or lit in the library.
  private readonly litEdit = $derived.by(() => {
    const h = edits.hovered as unknown;
    const id =
      typeof h === 'number'
        ? h
        : h && typeof h === 'object' && 'id' in h
          ? (h as { id: number }).id
          : edits.lit?.vodId === this.vod.id
            ? edits.lit.editId
            : null;
    return id === null ? undefined : edits.list.find((e) => e.id === id);
  });
  readonly lit = $derived(
    clips.hovered
      ? [clips.hovered]
      : (this.litEdit?.ranges ?? [])
          .filter((r) => r.vod_id === this.vod.id)
          .map((r) => ({ start: r.start, end: r.end })),
  );
  private readonly fetching = $derived(edits.fetching.get(this.vod.id));
  readonly footage = $derived(
    this.fetching
      ? [
          {
            start: this.fetching.from,
            end: this.fetching.to,
            done: (edits.usable(this.vod.id) ?? this.fetching.from) - this.fetching.from,
          },
        ]
      : [],
  );

  readonly context = $derived(
    contextLine({
      transcribeError: this.transcribeError,
      local: this.local,
      selection: this.selection,
      selectedEdge: marks.selectedEdge,
      mark: marks.selected === null ? null : (marks.all.find((m) => m.id === marks.selected) ?? null),
      current: this.current,
    }),
  );
}
