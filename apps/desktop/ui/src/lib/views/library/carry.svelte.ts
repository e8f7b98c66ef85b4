// Carrying stretches, clips and picked items with the pointer. Inside the window a ghost goes
// with the pointer to a drop target: an edit's row, "Make new edit", the open edit's timeline
// or a clip bar. At the window's edge the carry becomes an operating-system drag of the clips'
// files (dragOut.svelte.ts), made first where they are missing. One carry at a time.
import { client, events, images } from '$lib/client';
import type { Answer } from '$lib/client/commands';
import type { Clip, Vod } from '$lib/client/records';
import { clipFormat, clips, edits, marks, selections, settings, toasts } from '$lib/stores';
import { rangeAt } from '$lib/timeline/math';
import type { Mark } from '$lib/stores/marks.svelte';
import { hasMedia, rangeItem } from '$lib/util/sites';
import { asText } from '$lib/util/text';
import { swallowDragRelease } from '$lib/util/swallow';
import {
  copyItems,
  itemsCountText,
  pickedClips,
  pickedFaces,
  pickedStretches,
  type Face,
} from '$lib/views/windowActions';
import {
  barPart,
  ghostBars,
  itemsFor,
  itemsLabel,
  NO_TARGET,
  stretchLabel,
  taking,
  type DropTarget,
  type InsertionPoint,
  type Span,
} from './carryText';
import { DragOuts, type InWindow } from './dragOut.svelte';
import { Ghost, type GhostFace, type Picture } from './ghost';

export { dragGesture, longPress } from './gestures';

type Home = { el: Element; back: (x: number) => void };

export interface StretchCarry {
  vod: Vod;
  start: number;
  end: number;
  local: boolean;
  peaks?: Uint8Array;
  title?: string;
  clipId?: number;
  highlight?: Mark;
  home?: Home;
  from: DOMRect;
  x: number;
  y: number;
}

// Where a carry starts: the box it comes from and the pointer, with the list it may go back to.
interface CarryStart {
  home?: Home;
  from: DOMRect;
  x: number;
  y: number;
}

// What one carry is started with.
interface Carry extends CarryStart {
  items: Answer[];
  stretches: Span[];
  piece: boolean;
  ghost: Ghost;
  lift(): void;
  // Answers whether it used the files made early.
  put(target: DropTarget, early: Promise<Clip[] | null> | null): Promise<boolean>;
  files?: () => Promise<Clip[] | null>;
  early: boolean;
  vodId?: number;
}

let carrying = $state(false);
let cancelRunning: (() => void) | null = null;

function clearCarry() {
  clips.carrying = null;
  clips.carried = 0;
  show(NO_TARGET);
}

export const dragOuts = new DragOuts({
  dragClips: (ids, picture, drag) => client.dragClips(ids, picture, drag),
  dragBeforeMade: () => client.dragBeforeMade(),
  dragEdit: (id, drag) => client.dragEdit(id, drag),
  keepClip: (id) => client.keepClip(id),
  deleteClip: (id) => client.deleteClip(id),
  setClipRange: (id, start, end) => client.setClipRange(id, start, end),
  events: { dragEnded: events.dragEnded, dragMaking: events.dragMaking },
  clips,
  edits,
  settings: () => settings.value,
  // "Don't ask again" in the prompt turns it off for good.
  prompt: (how, count, remake, what) =>
    settings.value?.suggest_mov_for_resolve !== false && clipFormat.show(how, count, remake, what),
  toasts,
  clearCarry,
  swallowRelease: () => swallowDragRelease(),
});

// The page's own carry, for the library column's handling of the window shell's drag events.
export const carry = {
  get running(): boolean {
    return carrying || dragOuts.out;
  },
  handsOut: (paths: string[]): boolean => dragOuts.handsOut(paths),
  over: (x: number, y: number): void => dragOuts.inWindow?.over(x, y),
  dropped: (x: number, y: number): void => void dragOuts.inWindow?.dropped(x, y),
  leave: (): void => dragOuts.inWindow?.leave(),
};

export const dragEdit = (edit: Parameters<DragOuts['dragEdit']>[0]) => dragOuts.dragEdit(edit);

// The open edit's timeline, while it takes drops: x → where in the edit they go.
let timeline: { el: Element; at: (x: number) => InsertionPoint | null } | null = null;
export function registerTimeline(el: Element, at: (x: number) => InsertionPoint | null): () => void {
  const mine = { el, at };
  timeline = mine;
  return () => {
    if (timeline === mine) timeline = null;
  };
}

const inside = (el: Element, x: number, y: number) => {
  const r = el.getBoundingClientRect();
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
};

function targetAt(x: number, y: number): DropTarget {
  const el = document.elementFromPoint(x, y);
  const edit = el?.closest<HTMLElement>('[data-edit-drop]');
  if (edit) return { edit: Number(edit.dataset.editDrop), timeline: null, bar: false };
  if (el?.closest('[data-new-edit]')) return { edit: 'new', timeline: null, bar: false };
  if (timeline && edits.openId !== null && inside(timeline.el, x, y)) {
    const point = timeline.at(x);
    if (point) return { edit: null, timeline: point, bar: false };
  }
  return { edit: null, timeline: null, bar: [...document.querySelectorAll('.clip-bar')].some((b) => inside(b, x, y)) };
}

const takes = (c: Carry, t: DropTarget) => taking(c, t, clips.doc, edits.openId);

function show(t: DropTarget) {
  clips.overBar = t.bar;
  edits.dropTarget = t.edit;
  edits.inserting = t.timeline?.time ?? null;
}

const atEdge = (x: number, y: number) => x <= 0 || y <= 0 || x >= window.innerWidth - 1 || y >= window.innerHeight - 1;

function begin(c: Carry): void {
  cancelRunning?.();
  const { ghost } = c;
  ghost.fly(c.from, c.x, c.y);
  c.lift();
  document.body.classList.add('timeline-drag');
  window.getSelection()?.removeAllRanges();
  carrying = true;
  const early = c.early && c.files ? c.files() : null;
  const forgetEarly = () =>
    void early?.then(
      (made) => made && dragOuts.forget(made),
      () => {},
    );
  const at = (x: number, y: number) => takes(c, targetAt(x, y));
  let out = false;
  let down = true;

  const move = (e: PointerEvent) => {
    if ((e.buttons & 1) === 0) {
      if (out) down = false;
      else cancel();
      return;
    }
    if (out) return;
    if (c.home && inside(c.home.el, e.clientX, e.clientY)) {
      finish();
      forgetEarly();
      return c.home.back(e.clientX);
    }
    ghost.place(e.clientX, e.clientY);
    show(at(e.clientX, e.clientY));
    if (atEdge(e.clientX, e.clientY)) void goOut();
  };
  const up = (e: PointerEvent) => {
    if (out) {
      down = false;
      return;
    }
    const target = at(e.clientX, e.clientY);
    finish();
    c.put(target, early).then(
      (used) => used || forgetEarly(),
      () => forgetEarly(),
    );
  };
  const key = (e: KeyboardEvent) => {
    if (out || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    cancel();
  };
  const cancelled = () => (out ? (down = false) : cancel());
  function cancel() {
    finish();
    forgetEarly();
  }
  let finished = false;
  function finish() {
    if (finished) return;
    finished = true;
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    window.removeEventListener('pointercancel', cancelled);
    window.removeEventListener('keydown', key, true);
    clearCarry();
    ghost.remove();
    document.body.classList.remove('timeline-drag');
    if (cancelRunning === cancel) cancelRunning = null;
    carrying = cancelRunning !== null;
  }

  async function goOut() {
    out = true;
    if (c.files && c.vodId !== undefined && c.vodId === clips.vodId && clips.asksFor(c.stretches, c.piece)) {
      finish();
      const answer = clips.nextAnswer();
      c.put({ edit: null, timeline: null, bar: true }, early).then(
        (used) => used || forgetEarly(),
        () => forgetEarly(),
      );
      if (await answer) {
        toasts.show(
          c.stretches.length > 1
            ? "Downloading the clips. Drag them from the clip bar when they're ready."
            : "Downloading the clip. Drag it from the clip bar when it's ready.",
        );
      }
      return;
    }
    show(NO_TARGET);
    if (!c.files) return finish();
    ghost.making(true);
    const stillDown = () => down;
    const made = await (early ?? c.files()).catch(() => null);
    let started = false;
    if (made) {
      const list = await dragOuts.prepare(made, stillDown, c.vodId);
      if (list && down) {
        const picture = await ghost.picture().catch(() => null);
        started = await dragOuts.start(list, picture, stillDown, inWindow(c, made));
      }
    }
    finish();
    if (!started && made) dragOuts.forget(made);
  }

  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
  window.addEventListener('pointercancel', cancelled);
  window.addEventListener('keydown', key, true);
  cancelRunning = cancel;
}

// Our drag over our own window again: the carry's lift and targets, its drop by put.
function inWindow(c: Carry, made: Clip[]): InWindow {
  const at = (x: number, y: number) => takes(c, targetAt(x, y));
  return {
    over: (x, y) => {
      c.lift();
      show(at(x, y));
    },
    dropped: (x, y) => {
      const target = at(x, y);
      clearCarry();
      return c.put(target, Promise.resolve(made)).catch(() => false);
    },
    leave: clearCarry,
  };
}

// The picture of a stretch: its first frame when it plays here, else the VOD's thumbnail.
function pictureOf(vod: Vod, start: number, local: boolean): Promise<Picture | null> {
  const thumb = (): Promise<Picture | null> => {
    const name = vod.thumb ?? vod.thumbnail;
    return name
      ? images.thumbUrl(name).then(
          (url) => ({ url, own: false }),
          () => null,
        )
      : Promise.resolve(null);
  };
  if (!local || vod.audio_only) return thumb();
  return client.frame(vod.id, start).then(
    (jpeg: Uint8Array) =>
      jpeg.length > 0
        ? { url: URL.createObjectURL(new Blob([jpeg as BlobPart], { type: 'image/jpeg' })), own: true }
        : thumb(),
    () => thumb(),
  );
}

function stretchFace(vod: Vod, s: Span, local: boolean, peaks?: Uint8Array): GhostFace {
  return {
    picture: pictureOf(vod, s.start, local),
    bars: (peaks ? Promise.resolve(peaks) : client.peaks(vod.id)).then(
      (p: Uint8Array) => ghostBars(p, s),
      () => [],
    ),
  };
}

export function carryStretch(s: StretchCarry): void {
  const { vod, start, end, local, clipId, highlight } = s;
  const span = { start, end };
  const range = { vodId: vod.id, start, end, title: s.title ?? highlight?.text ?? null, highlight: !!highlight };
  const item = clipId !== undefined ? { kind: 'clip', id: clipId } : rangeItem(range);
  const piece = clipId === undefined;
  const onBar = () => clips.vodId === vod.id;
  // Made hidden: they show on the bar only when dropped there.
  const files = async (): Promise<Clip[] | null> => {
    if (onBar()) {
      const clip = await clips.make(start, end, false, piece);
      return clip ? [clip] : null;
    }
    try {
      return [await client.addPieceClip(vod.id, start, end, false)];
    } catch (e) {
      clips.error = asText(e);
      return null;
    }
  };
  const into = (editId: number, index: number | null) =>
    clipId !== undefined
      ? edits.add(editId, clipId, index)
      : highlight
        ? edits.put(editId, [rangeItem(range)], false, index)
        : edits.addRange(editId, range, index);
  const put = async (t: DropTarget, early: Promise<Clip[] | null> | null): Promise<boolean> => {
    if (t.edit === 'new') {
      await edits.createWith(clipId !== undefined ? { clip: clipId } : range);
      return false;
    }
    if (t.edit !== null) return (void (await into(t.edit, null)), false);
    if (t.timeline && edits.openId !== null) return (void (await into(edits.openId, t.timeline.index)), false);
    if (!t.bar) return false;
    if (clips.doc?.kind === 'edit') return (void (await edits.put(clips.doc.id, [rangeItem(range)], true)), false);
    if (!onBar()) return false;
    // The same clip as the early file, now shown: that file is used.
    await early?.catch(() => null);
    await clips.make(start, end, true, piece);
    return true;
  };
  begin({
    items: [item],
    stretches: [span],
    piece,
    ghost: new Ghost([stretchFace(vod, span, local, s.peaks)], stretchLabel(span)),
    lift: () => (clips.carrying = span),
    put,
    files,
    early: local,
    vodId: vod.id,
    home: s.home,
    from: s.from,
    x: s.x,
    y: s.y,
  });
}

export interface FaceRef {
  vodId: number;
  start: number;
  // None: to the VOD's end.
  end: number | null;
}

export interface ItemsCarry extends CarryStart {
  items: Answer[];
  // The pictured stretches of the first items, in item order.
  faces: (FaceRef | Promise<FaceRef | undefined> | undefined)[];
  label: string;
  stretches: Span[];
  files?: () => Promise<Clip[] | null>;
  early: boolean;
  vodId?: number;
}

function itemFace(vods: Promise<Vod[]>, ref: FaceRef | Promise<FaceRef | undefined>): GhostFace {
  const found = Promise.all([vods, ref]).then(([list, r]) => {
    const vod = r && list.find((v) => v.id === r.vodId);
    return vod && r ? { vod, span: { start: r.start, end: r.end ?? vod.duration ?? r.start } } : undefined;
  });
  return {
    picture: found.then((f) => (f ? pictureOf(f.vod, f.span.start, hasMedia(f.vod)) : null)),
    bars: found.then(
      (f) => (f ? client.peaks(f.vod.id).then((p: Uint8Array) => ghostBars(p, f.span)) : []),
      () => [],
    ),
  };
}

export function carryItems(c: ItemsCarry): void {
  const { items } = c;
  if (items.length === 0) return;
  const vods = client.listVods().catch(() => [] as Vod[]);
  const faces = c.faces.slice(0, 3).flatMap((f) => (f ? [itemFace(vods, f)] : []));
  const put = async (t: DropTarget, early: Promise<Clip[] | null> | null): Promise<boolean> => {
    const editBar = clips.doc?.kind === 'edit';
    const list = itemsFor(items, t, editBar, edits.openId);
    if (t.edit === 'new') return (void (await edits.createWith({ items: list })), false);
    if (t.edit !== null) return (void (await edits.put(t.edit, list, false)), false);
    if (t.timeline && edits.openId !== null)
      return (void (await edits.put(edits.openId, list, false, t.timeline.index)), false);
    if (!t.bar) return false;
    if (clips.doc?.kind === 'edit') {
      const made = await early?.catch(() => null);
      if (made) dragOuts.forget(made);
      await edits.put(clips.doc.id, list, true);
      return true;
    }
    if (c.vodId === undefined || clips.vodId !== c.vodId) return false;
    await early?.catch(() => null);
    await clips.makeAll(c.stretches, true);
    return true;
  };
  begin({
    items,
    stretches: c.stretches,
    piece: true,
    ghost: new Ghost(faces, c.label, items.length),
    lift: () => (clips.carried = items.length),
    put,
    files: c.files,
    early: c.early,
    vodId: c.vodId,
    home: c.home,
    from: c.from,
    x: c.x,
    y: c.y,
  });
}

// A picked clip is handed out itself, a picked stretch as a new hidden clip; when one cannot
// be had, those made go again and nothing is handed out.
async function pickedFiles(stretches: readonly Span[], ids: readonly number[]): Promise<Clip[] | null> {
  const made: Clip[] = [];
  const out: Clip[] = [];
  for (const s of stretches) {
    const clip = await clips.make(s.start, s.end, false, true);
    if (!clip) {
      dragOuts.forget(made);
      return null;
    }
    made.push(clip);
    out.push(clip);
  }
  for (const id of ids) {
    const clip = clips.list.find((c) => c.id === id);
    if (!clip) {
      dragOuts.forget(made);
      return null;
    }
    out.push(clip);
  }
  return out;
}

// The stretches and clips picked on the timeline and the clip bar.
export function carryPicked(from: DOMRect, x: number, y: number, home?: StretchCarry['home']): void {
  const doc = clips.doc;
  if (!doc) return;
  const picked = selections.timeline.items;
  const items = copyItems(doc, picked, clips.shown);
  const stretches = pickedStretches(picked);
  const ids = pickedClips(picked, clips.shown);
  const faces = pickedFaces(doc, picked, clips.shown, edits.pieces);
  const counts = itemsCountText(stretches.length, ids.length);
  carryItems({
    items,
    faces: faces.map((f: Face | undefined) => f && { ...f }),
    label: itemsLabel(items.length, faces[0], counts),
    stretches: doc.kind === 'vod' ? stretches : [],
    files: () => pickedFiles(stretches, ids),
    early: doc.kind === 'vod' ? !clips.fromSite : edits.footageHere,
    vodId: doc.kind === 'vod' ? doc.id : undefined,
    home,
    from,
    x,
    y,
  });
}

// A player's long press: the stretch between cuts at its time, carried from the part of the
// timeline's scrubber that shows it, or from the picture when it is out of view. None
// without cuts.
export function playerLongPress(o: { vod: Vod; local: boolean; time: () => number; picture: () => Element | null }) {
  return (): ((x: number, y: number) => void) | null => {
    const cuts = marks.isOf({ kind: 'vod', id: o.vod.id }) ? marks.list.map((m) => m.start) : [];
    if (cuts.length === 0) return null;
    const r = rangeAt(cuts, marks.length || o.vod.duration || 0, o.time());
    if (!r) return null;
    return (x, y) => {
      const scrubber = document.querySelector<HTMLElement>('[data-view-start][data-span]');
      const box = scrubber?.getBoundingClientRect();
      const part =
        scrubber && box
          ? barPart(r, {
              left: box.left,
              width: box.width,
              viewStart: Number(scrubber.dataset.viewStart),
              span: Number(scrubber.dataset.span),
            })
          : null;
      const from =
        part && box
          ? new DOMRect(part.left, box.top, part.right - part.left, box.height)
          : (o.picture()?.getBoundingClientRect() ?? new DOMRect(x, y, 0, 0));
      carryStretch({ vod: o.vod, start: r.start, end: r.end, local: o.local, from, x, y });
    };
  };
}
