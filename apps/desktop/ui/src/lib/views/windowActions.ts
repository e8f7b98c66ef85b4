// Actions of the main window that several views share: undo and redo with their toasts,
// which part of the window select all and paste mean, the library's own keys, where pasted
// items land, and what the stretches and clips picked on the timeline or the clip bar stand
// for.
import type { Answer } from '$lib/client/commands';
import type { DocRef } from '$lib/client/doc';
import type { ToastAction } from '$lib/stores/toasts.svelte';
import { editRangeToVod, type KeptPiece } from '$lib/timeline/math';
import type { TimelineItem } from '$lib/util/selection.svelte';
import { countsText, withCause } from '$lib/util/text';

export interface UndoDeps {
  undo(view: DocRef): Promise<string | null | { label?: string | null }>;
  redo(view: DocRef): Promise<string | null | { label?: string | null }>;
  // Mark and piece writes still in flight.
  settled(): Promise<unknown>;
  show(message: string, action?: ToastAction): void;
}

const labelOf = (answer: unknown): string | null => {
  if (typeof answer === 'string') return answer;
  if (answer && typeof answer === 'object' && 'label' in answer)
    return (answer as { label?: string | null }).label ?? null;
  return null;
};
const asText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export async function undoRedo(deps: UndoDeps, which: 'undo' | 'redo', view: DocRef | null): Promise<void> {
  if (!view) return;
  await deps.settled();
  const back = which === 'undo' ? 'redo' : 'undo';
  try {
    const label = labelOf(await deps[which](view));
    if (label === null) return deps.show(which === 'undo' ? 'Nothing to undo' : 'Nothing to redo');
    deps.show(`${which === 'undo' ? 'Undone' : 'Redone'}: ${label}`, {
      label: back === 'undo' ? 'Undo' : 'Redo',
      run: () => void undoRedo(deps, back, view),
    });
  } catch (e) {
    deps.show(withCause(`Couldn't ${which}`, asText(e)));
  }
}

export type Where = 'library' | 'clips' | 'timeline' | null;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface WhereState {
  pointer: { x: number; y: number } | null;
  library: Box | null; // the library column, when shown
  clipBar: Box | null; // the clip bar, when shown
  timeline: boolean; // a scrubber shows a document longer than 0
  inLibrary: boolean; // the focus is inside the library list
  inClipBar: boolean; // the focus is inside the clip bar
}

export function where(s: WhereState): Where {
  let place: Where;
  if (s.pointer) {
    const { x, y } = s.pointer;
    const b = s.clipBar;
    if (s.library && x < s.library.right) place = 'library';
    else if (b && x >= b.left && x < b.right && y >= b.top && y < b.bottom) place = 'clips';
    else place = 'timeline';
  } else place = s.inLibrary ? 'library' : s.inClipBar ? 'clips' : 'timeline';
  if (place === 'clips' && !s.clipBar) place = 'timeline';
  if (place === 'timeline' && !s.timeline) place = null;
  return place;
}

// Onto the bar: after the picked clip that comes last in bar order (null: the bar's end).
export function pasteAfter(picked: readonly number[], barOrder: readonly number[]): number | null {
  const at = Math.max(-1, ...picked.map((id) => barOrder.indexOf(id)));
  return at < 0 ? null : barOrder[at];
}

export interface PasteState {
  selected: { start: number; end: number } | null;
  picked: { start: number; end: number }[];
  markTime: number | null;
  playhead: number;
}

export function pasteTime(s: PasteState): number {
  if (s.selected) return s.selected.end;
  if (s.picked.length > 0) return Math.max(...s.picked.map((p) => p.end));
  return s.markTime ?? s.playhead;
}

export const itemsCountText = (stretches: number, clips: number) =>
  countsText([
    [stretches, 'stretch', 'stretches'],
    [clips, 'clip', 'clips'],
  ]);

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
}

export interface LibraryKeyDeps {
  is(e: KeyLike, id: string): boolean;
  editingMark(): boolean;
  dialogOpen(): boolean;
  picking(): { library: boolean; timeline: boolean };
  clearBoth(): void;
  where(): Where;
  pickAllRows(): void;
  pickAllClips(): void;
  selectWholeTimeline(): void;
  removePicked(): void;
}

// The library's keys, for keys outside text fields: true when handled.
export function libraryKeys(e: KeyLike, d: LibraryKeyDeps): boolean {
  if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.metaKey) {
    const p = d.picking();
    if (d.editingMark() || d.dialogOpen() || (!p.library && !p.timeline)) return false;
    d.clearBoth();
    return true;
  }
  if (d.is(e, 'select.all')) {
    const at = d.where();
    if (at === 'clips') d.pickAllClips();
    else if (at === 'library') d.pickAllRows();
    else if (at === 'timeline') d.selectWholeTimeline();
    return true;
  }
  if (d.is(e, 'library.remove') && d.picking().library) {
    if (!e.repeat) d.removePicked();
    return true;
  }
  return false;
}

export interface Stretch {
  start: number;
  end: number;
}

interface BarClip {
  id: number;
  vod_id: number;
  start: number;
  end: number;
  title: string | null;
}

export const pickedStretches = (items: readonly TimelineItem[]): Stretch[] =>
  items.flatMap((i) => (i.kind === 'segment' ? [{ start: i.start, end: i.end }] : []));

// The picked clips that the bar shows, in pick order.
export function pickedClips(items: readonly TimelineItem[], shown: readonly { id: number }[]): number[] {
  const on = new Set(shown.map((c) => c.id));
  return items.flatMap((i) => (i.kind === 'clip' && on.has(i.id) ? [i.id] : []));
}

// Clipboard items of the picks: the stretches, then the clips (on a VOD's bar as the stretch
// they cover, on an edit's bar as themselves).
export function copyItems(doc: DocRef | null, items: readonly TimelineItem[], shown: readonly BarClip[]): Answer[] {
  if (!doc) return [];
  const out: Answer[] = pickedStretches(items).map((s) =>
    doc.kind === 'vod'
      ? { kind: 'range', vodId: doc.id, start: s.start, end: s.end }
      : { kind: 'span', clip: doc.id, from: s.start, to: s.end },
  );
  for (const id of pickedClips(items, shown)) {
    const c = shown.find((x) => x.id === id)!;
    out.push(
      doc.kind === 'vod'
        ? { kind: 'range', vodId: c.vod_id, start: c.start, end: c.end, title: c.title }
        : { kind: 'clip', id },
    );
  }
  return out;
}

export interface Face {
  vodId: number;
  start: number;
  end: number;
}

// The pictured stretch of each picked item, in the order of copyItems: a clip's own, a VOD's
// stretch, an edit's stretch mapped back onto its VOD.
export function pickedFaces(
  doc: DocRef | null,
  items: readonly TimelineItem[],
  shown: readonly BarClip[],
  pieces: readonly KeptPiece[],
): (Face | undefined)[] {
  if (!doc) return [];
  const stretches = pickedStretches(items).map((s) =>
    doc.kind === 'vod' ? { vodId: doc.id, start: s.start, end: s.end } : editRangeToVod(pieces, s.start, s.end),
  );
  const clips = pickedClips(items, shown).map((id) => {
    const c = shown.find((x) => x.id === id)!;
    return { vodId: c.vod_id, start: c.start, end: c.end };
  });
  return [...stretches, ...clips];
}

export interface DeleteDeps {
  deleteClips(ids: number[]): Promise<unknown>;
  clearPicks(): void;
  clearHovered(): void;
  show(message: string, action: ToastAction): void;
  failed(text: string): void;
  undo(doc: DocRef): void;
}

export async function deletePickedClips(ids: readonly number[], doc: DocRef | null, d: DeleteDeps): Promise<void> {
  if (ids.length === 0 || !doc) return;
  d.clearPicks();
  d.clearHovered();
  try {
    await d.deleteClips([...ids]);
    d.show(`${countsText([[ids.length, 'clip', 'clips']])} deleted`, { label: 'Undo', run: () => d.undo(doc) });
  } catch (e) {
    d.failed(asText(e));
  }
}
