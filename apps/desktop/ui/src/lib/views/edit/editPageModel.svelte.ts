// What the edit page does: what lies at the playhead, the Split, Remove and Clip under the
// player, trims and the other handlers of the timeline's pieces, carrying things away, the
// keys, and the links to the pieces' VODs. It holds the open edit, its player and the dragged
// edge's frame; the page and the parts it draws with take this one object.
import type { Overlay } from '$lib/client/commands';
import type { Vod } from '$lib/client/records';
import { keys } from '$lib/keys';
import { mayHandle, playKeys } from '$lib/keys/handling';
import { clips, edits, marks, selections, toasts } from '$lib/stores';
import { frameStart, nudgeEdge } from '$lib/timeline/math';
import { hasMedia } from '$lib/util/sites';
import { countsText } from '$lib/util/text';
import { carryPicked, carryStretch, dragGesture, longPress } from '$lib/views/library/carry.svelte';
import { undoDeps } from '$lib/views/library/rowActions';
import { captionOverlay, noticeOverlay, posterOverlay } from '$lib/views/player/overlay';
import type { PieceHandlers, Side } from '$lib/views/timeline/bands';
import { handleMarkKeys } from '$lib/views/timeline/markKeys';
import { undoRedo } from '$lib/views/windowActions';
import { EdgeFrame } from './edgeFrame.svelte';
import { editKeys } from './keyOrder';
import { OpenEdit } from './openEdit.svelte';
import { insertionAt, moveTarget, pieceLabel, shownAt, stepTarget, stretchIn, topItems, type Bar } from './pieces';
import { EditPlayback } from './editPlayback.svelte';
import { contextLine, EMPTY_TEXT } from './texts';
import { EditWaveform } from './waveform.svelte';

const NEAR = 0.000001;
const near = (a: number, b: number) => Math.abs(a - b) < NEAR;

// What the page is given by the window.
export interface EditPageHost {
  vods(): Map<number, Vod>;
  // Opens a VOD's page at a time, keeping the edit's lit pieces.
  openVod(id: number, time: number): void;
}

export class EditPageModel {
  readonly open = new OpenEdit(() => this.host.vods());
  readonly playback = new EditPlayback(this.open);
  readonly edge = new EdgeFrame(this.playback.display);
  readonly waveform = new EditWaveform();

  // The page's elements, bound where they are drawn.
  stageBox = $state<HTMLDivElement | undefined>(undefined);
  timelineBox = $state<HTMLDivElement | undefined>(undefined);
  screenHost = $state<HTMLDivElement | undefined>(undefined);
  clipButton = $state<HTMLButtonElement | undefined>(undefined);
  stageW = $state(0);
  stageH = $state(0);
  pressAt = { x: 0, y: 0 };
  // The pointer is on Remove: what it would take out is drawn so.
  removePointed = $state(false);

  // The playhead and what lies there.
  readonly here = $derived(shownAt(this.open.shown, this.playback.display.actual));
  readonly hereBand = $derived.by(() => {
    const here = this.here;
    return here ? this.open.bands.find((b) => b.id === this.open.laid.bandOf.get(here.piece.id)) : undefined;
  });
  readonly cuts = $derived(marks.isOf(this.open.doc) ? marks.list.map((m) => m.start) : []);
  readonly stretch = $derived(this.hereBand ? stretchIn(this.hereBand, this.cuts, this.playback.display.actual) : null);
  readonly context = $derived.by(() => {
    const edit = this.open.edit;
    if (!edit) return { text: '', error: false };
    const p = this.here?.piece;
    return contextLine(
      edit,
      p
        ? {
            index: this.open.pieces.indexOf(p),
            count: this.open.pieces.length,
            label: pieceLabel(p),
            vodTitle: this.host.vods().get(p.vod_id)?.title || p.vod_title,
            group: p.group ? (p.group.title ?? '') : null,
            open: !!p.group && p.group.id === this.open.openGroup,
            hole: p.hole,
          }
        : null,
    );
  });

  constructor(private readonly host: EditPageHost) {}

  // Trims: by a dragged edge or by frame keys on a selected edge, one at a time.
  private trimming = false;
  private async trimBand(id: number, start: number, end: number, side: Side) {
    this.trimming = true;
    const ok = await edits.trim(id, start, end);
    this.trimming = false;
    const b = this.open.bands.find((x) => x.id === id);
    if (ok && b) marks.edgeHandled(id, { start: b.start, end: b.end }, side);
  }
  private readonly edgeBand = $derived(
    marks.isOf(this.open.doc) && marks.piece !== null && marks.selectedEdge !== null
      ? this.open.bands.find((b) => b.id === marks.piece && b.range)
      : undefined,
  );
  private trimByKeys(frames: number) {
    const b = this.edgeBand;
    const side = marks.selectedEdge;
    if (this.trimming || !b?.range || !side) return;
    const r = nudgeEdge(
      { start: b.range.start, end: b.range.end, max: b.range.max ?? undefined },
      side,
      frames,
      this.playback.display.fps,
    );
    this.playback.pause();
    void this.trimBand(b.id, r.start, r.end, side);
  }

  readonly onpiece: PieceHandlers = {
    move: (id, index) => {
      const t = moveTarget(this.open.bands, this.open.openGroup, id, index);
      if (t) void edits.move(t.id, t.index);
    },
    open: (id) => {
      const b = this.open.bands.find((x) => x.id === id);
      if (b?.inGroup) this.open.openGroup = null;
      else if (b?.group) this.open.openGroup = id;
    },
    resize: (id, start, end, side) => {
      this.edge.clear();
      void this.trimBand(id, start, end, side);
    },
    handled: (id, side) => {
      const b = this.open.bands.find((x) => x.id === id);
      if (b) marks.edgeHandled(id, { start: b.start, end: b.end }, side);
    },
    resizing: (id, side, value) => {
      const p = this.open.laid.members.get(id)?.[0];
      if (value === null || !p) return this.edge.clear();
      this.edge.want(id, side, value, p.vod_id);
    },
    carry: (id, x, y, rect, home) => this.carryBand(id, x, y, rect, home),
  };

  // Actions under the player.
  private undoToast(text: string, id: number) {
    toasts.show(text, { label: 'Undo', run: () => void undoRedo(undoDeps, 'undo', { kind: 'edit', id }) });
  }

  readonly split = () => {
    if (!this.here) return;
    const display = this.playback.display;
    if (marks.selection) void marks.cutSelection(this.open.length, this.open.joins);
    else void marks.toggle(display.actual, display.fps, !display.playing);
  };

  readonly removeHere = async () => {
    const id = this.open.edit?.id;
    const band = this.hereBand;
    const s = this.stretch;
    if (id === undefined || !band || !s) return;
    if (s.whole) {
      if (await edits.removePiece(band.id)) this.undoToast('Piece removed', id);
    } else if (await edits.removeStretch(s.start, s.end)) this.undoToast('Stretch removed', id);
  };

  private async removeSelection() {
    const id = this.open.edit?.id;
    if (id !== undefined && (await edits.removeSelection())) this.undoToast('Lines removed', id);
  }

  private pickedStretches() {
    return selections.timeline.items.flatMap((it) => (it.kind === 'segment' ? [{ start: it.start, end: it.end }] : []));
  }

  private async removePicked() {
    const id = this.open.edit?.id;
    if (id === undefined) return;
    const pieceIds: number[] = [];
    const stretches: [number, number][] = [];
    const clipIds: number[] = [];
    for (const it of selections.timeline.items) {
      if (it.kind === 'segment') {
        const b = this.open.bands.find((x) => near(x.start, it.start) && near(x.end, it.end));
        if (b) pieceIds.push(b.id);
        else stretches.push([it.start, it.end]);
      } else if (this.open.onClipBar && clips.list.some((c) => c.id === it.id)) clipIds.push(it.id);
    }
    selections.timeline.clear();
    const count = pieceIds.length + stretches.length;
    if (count + clipIds.length === 0) return;
    if (await edits.removeFrom(pieceIds, stretches, clipIds)) {
      const list = countsText([
        [count, 'piece', 'pieces'],
        [clipIds.length, 'clip', 'clips'],
      ]);
      this.undoToast(`${list} removed`, id);
    }
  }

  private async moveBy(by: -1 | 1) {
    const band = this.hereBand;
    if (!band) return;
    const t = stepTarget(this.open.bands, this.open.openGroup, band.id, by);
    if (!t) return;
    const offset = this.playback.display.actual - band.start;
    if (await edits.move(t.id, t.index)) {
      const moved = this.open.bands.find((b) => b.id === band.id);
      if (moved) this.playback.seek(moved.start + offset);
    }
  }

  private clipIt() {
    if (!this.open.edit || this.open.snippetOf || !this.here) return;
    const picked = this.pickedStretches();
    if (picked.length > 0) return void clips.makeAll(picked);
    if (!this.open.onClipBar) return;
    const r = marks.selection ?? this.stretch;
    if (r) void clips.make(r.start, r.end);
  }

  // Carrying: a band from the timeline, or what lies at the playhead from the picture's long
  // press or the Clip button.
  private carryBand(
    id: number,
    x: number,
    y: number,
    rect: DOMRect,
    home?: { el: Element; back: (x: number) => void },
  ) {
    const band = this.open.bands.find((b) => b.id === id);
    const members = this.open.laid.members.get(id) ?? [];
    const p = members.length === 1 && !band?.group ? members[0] : undefined;
    const vod = p && this.host.vods().get(p.vod_id);
    const items = selections.timeline.items;
    const others =
      !!band &&
      items.length > 1 &&
      items.some((it) => it.kind === 'segment' && near(it.start, band.start) && near(it.end, band.end));
    if (others || !p || !vod) {
      if (items.length > 0) carryPicked(rect, x, y, home);
      return;
    }
    carryStretch({
      vod,
      start: p.start,
      end: p.end,
      local: hasMedia(vod),
      title: pieceLabel(p) || undefined,
      from: rect,
      x,
      y,
      home,
    });
  }

  private barOf(): (Bar & { el: HTMLElement }) | null {
    const el = this.timelineBox?.querySelector<HTMLElement>('.scrubber');
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { el, left: r.left, width: r.width, viewStart: Number(el.dataset.viewStart), span: Number(el.dataset.span) };
  }
  // The timeline's box of a stretch, or none when it is out of view.
  private barRect(start: number, end: number): DOMRect | null {
    const bar = this.barOf();
    if (!bar || !(bar.width > 0) || !(bar.span > 0) || end <= bar.viewStart || start >= bar.viewStart + bar.span)
      return null;
    const x = (t: number) => bar.left + ((t - bar.viewStart) / bar.span) * bar.width;
    const left = Math.max(bar.left, x(start));
    const right = Math.min(bar.left + bar.width, x(end));
    const r = bar.el.getBoundingClientRect();
    return new DOMRect(left, r.top, Math.max(4, right - left), r.height);
  }

  private carryHere(x: number, y: number, button?: DOMRect): boolean {
    const band = this.hereBand;
    const s = this.stretch;
    if (this.open.snippetOf || !band || !s) return false;
    if (button && this.pickedStretches().length > 0) {
      carryPicked(button, x, y);
      return true;
    }
    const selection = button ? marks.selection : null;
    const r = selection ?? s;
    const from =
      button ?? this.barRect(r.start, r.end) ?? this.stageBox?.getBoundingClientRect() ?? new DOMRect(x, y, 0, 0);
    if (!selection && s.whole) this.carryBand(band.id, x, y, from);
    else {
      selections.timeline.set([{ kind: 'segment', start: r.start, end: r.end }]);
      carryPicked(from, x, y);
    }
    return true;
  }

  readonly clipGesture = (node: HTMLElement) =>
    dragGesture(node, {
      press: () => !this.open.snippetOf && !!this.hereBand,
      start: (_e, at) => void this.carryHere(at.x, at.y, this.clipButton?.getBoundingClientRect()),
      click: () => this.clipIt(),
    });
  readonly stagePress = (node: HTMLElement) =>
    longPress(node, {
      action: () =>
        this.open.snippetOf || !this.hereBand ? null : () => void this.carryHere(this.pressAt.x, this.pressAt.y),
      click: () => this.playback.togglePlay(),
    });

  // Where carried things dropped on the timeline go in.
  dropAt(x: number) {
    return insertionAt(x, this.barOf(), topItems(this.open.bands, this.open.openGroup), this.open.length);
  }

  // What the picture shows over it, or undefined while there is no player or no picture.
  overlay(): Overlay | null | undefined {
    const box = { width: this.stageW, height: this.stageH };
    const pb = this.playback;
    if (!pb.player || box.width <= 0 || box.height <= 0) return undefined;
    const edge = this.edge.edge;
    if (edge) return posterOverlay(edge.image, this.edge.label, box);
    if (this.open.shown.length === 0) return noticeOverlay(EMPTY_TEXT, box);
    if (pb.message) return noticeOverlay(pb.message, box);
    const caption = pb.caption;
    return caption ? captionOverlay(caption.text, box, pb.fullscreen) : null;
  }

  readonly onKey = (e: KeyboardEvent) => {
    const open = this.open;
    const edit = open.edit;
    if (!edit || !mayHandle(e)) return;
    const pb = this.playback;
    const display = pb.display;
    const p = pb.player;
    const used = editKeys(
      e,
      {
        player: !!p,
        snippet: !!open.snippetOf,
        shown: open.shown.length > 0,
        groupOpen: open.openGroup !== null,
        picked: selections.timeline.picking,
        trimming: !!this.edgeBand,
        fps: display.fps,
      },
      keys,
      {
        render: () => open.renderable && edit && void edits.render(edit.id),
        captions: () => pb.captionsAvailable && pb.toggleCaptions(),
        mute: () => pb.sound?.toggleMute(),
        split: this.split,
        move: (by) => void this.moveBy(by),
        inOut: (which) =>
          marks.inOut(
            which,
            frameStart(display.actual, display.fps),
            [...open.bands.flatMap((b) => [b.start, b.end]), ...this.cuts],
            open.length,
          ),
        clip: () => this.clipIt(),
        mark: (kind) => void marks.add(kind, display.actual, display.fps),
        trim: (frames) => this.trimByKeys(frames),
        markKeys: () =>
          handleMarkKeys(e, { fps: display.fps, length: open.length, pause: pb.pause, seekTo: (t) => pb.seek(t) }),
        closeGroup: () => (open.openGroup = null),
        removePicked: () => void this.removePicked(),
        remove: () => void (marks.selection ? this.removeSelection() : this.removeHere()),
        playKeys: () =>
          playKeys(
            e,
            {
              togglePlay: pb.togglePlay,
              seekBy: (s) => pb.seek(Math.max(0, (pb.pending ?? display.actual) + s)),
              stepFrames: p ? (n) => p.step(n) : undefined,
              fullscreen: pb.fullscreen,
              setFullscreen: (on) => (pb.fullscreen = on),
            },
            keys,
          ),
      },
    );
    if (used) e.preventDefault();
  };

  // The links to the pieces' VODs, and a snippet's way back to where it was clipped from.
  openSource(vodId: number, start: number) {
    const edit = this.open.edit;
    if (!edit) return;
    this.open.pointedVod = null;
    edits.lit = { editId: edit.id, vodId };
    this.host.openVod(vodId, start);
  }

  readonly goBack = () => {
    const edit = this.open.edit;
    const s = this.open.source;
    if (!edit || !s) return;
    clips.pick = edit.id;
    if (s.kind === 'vod') this.host.openVod(s.id, this.open.pieces.find((p) => p.vod_id === s.id)?.start ?? 0);
    else edits.openEdit(s.id);
  };
}
