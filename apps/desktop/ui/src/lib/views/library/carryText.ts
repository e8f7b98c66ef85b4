// The carry's small rules that need no page: its labels, where on an edit's timeline a
// pointer would put things, which carried items a target takes, how the ghosts of a stack
// stand behind each other, and which dropped files are the page's own.
import type { Answer } from '$lib/client/commands';
import { PEAKS_PER_SECOND, waveformBins } from '$lib/timeline/math';
import { formatSpan, formatTime } from '$lib/util/text';

export interface Span {
  start: number;
  end: number;
}

// The label of one stretch: its length, two blanks, then where it lies.
export const stretchLabel = (s: Span) => `${formatTime(s.end - s.start)}  ${formatSpan(s.start, s.end)}`;

// A single item with a face shows its stretch; anything else its counts.
export const itemsLabel = (count: number, face: Span | undefined, counts: string) =>
  count === 1 && face ? stretchLabel(face) : counts;

// The edit row's tip while clips are carried.
export const dropTip = (carried: number, title: string) =>
  `Drop to add ${carried > 1 ? 'them' : 'it'} to the end of “${title}”`;

// Where a stretch stands on a bar showing viewStart + span over its width; none when it is
// out of view.
export function barPart(
  s: Span,
  bar: { left: number; width: number; viewStart: number; span: number },
): { left: number; right: number } | null {
  if (!(bar.span > 0)) return null;
  const x = (t: number) => bar.left + ((t - bar.viewStart) / bar.span) * bar.width;
  const left = Math.max(bar.left, x(s.start));
  const right = Math.min(bar.left + bar.width, x(s.end));
  return right > left ? { left, right } : null;
}

export interface InsertionPoint {
  index: number;
  time: number;
}

export type EditTarget = number | 'new' | null;

export interface DropTarget {
  edit: EditTarget;
  timeline: InsertionPoint | null;
  bar: boolean;
}

export const NO_TARGET: DropTarget = { edit: null, timeline: null, bar: false };

// What a target takes of the carried items: an edit takes all but itself (its timeline no
// spans either), an edit's clip bar takes everything.
export function itemsFor(items: readonly Answer[], t: DropTarget, editBar: boolean, openEdit: number | null): Answer[] {
  const into = t.edit === 'new' ? null : t.edit !== null ? t.edit : t.timeline ? openEdit : undefined;
  if (into !== undefined) {
    return items.filter((i) => !(i.kind === 'clip' && i.id === into) && !(t.timeline && i.kind === 'span'));
  }
  return t.bar && editBar ? [...items] : [];
}

// Only a target that would take something counts: a VOD's clip bar takes stretches of that
// VOD (another VOD's times would make a wrong clip there), every other target the items it
// would be given.
export function taking(
  c: { items: readonly Answer[]; stretches: readonly Span[]; vodId?: number },
  t: DropTarget,
  bar: { kind: 'vod' | 'edit'; id: number } | null,
  openEdit: number | null,
): DropTarget {
  const editBar = bar?.kind === 'edit';
  if (t.bar && !editBar)
    return c.stretches.length > 0 && c.vodId !== undefined && bar?.kind === 'vod' && c.vodId === bar.id ? t : NO_TARGET;
  return itemsFor(c.items, t, editBar, openEdit).length > 0 ? t : NO_TARGET;
}

// Offsets of the cards behind the front ghost (the second and third faces, then up to seven
// blank cards), each 18 ÷ their number pixels further down and right than the one before.
export function stackOffsets(items: number, faces: number): { face: boolean; offset: number }[] {
  const behindFaces = Math.max(0, Math.min(2, faces - 1, items - 1));
  const blanks = Math.max(0, Math.min(7, items - 1 - behindFaces));
  const n = behindFaces + blanks;
  return Array.from({ length: n }, (_, i) => ({ face: i < behindFaces, offset: ((i + 1) * 18) / n }));
}

// The ghost's waveform: the stretch's levels, one bar every 2 pixels, each the loudest of its
// bins as a fraction.
export function ghostBars(peaks: Uint8Array | null | undefined, s: Span, width = 160): number[] {
  if (!peaks || !(s.end > s.start)) return [];
  const from = Math.max(0, Math.floor(s.start * PEAKS_PER_SECOND));
  const to = Math.max(from, Math.ceil(s.end * PEAKS_PER_SECOND));
  return waveformBins(peaks.subarray(from, to), s.end - s.start, Math.floor(width / 2));
}

// The folder a clip's file stands for: its name without the extension, and a name like
// "12-3" taken back to "12".
function folderOf(file: string): string {
  const slash = file.lastIndexOf('/');
  const name = file.slice(slash + 1);
  const dot = name.lastIndexOf('.');
  let stem = dot > 0 ? name.slice(0, dot) : name;
  if (/^\d+-\d+$/.test(stem)) stem = stem.replace(/-\d+$/, '');
  return `${file.slice(0, slash + 1)}${stem}/`;
}

// Dropped paths are ours when each is one of the drag's files or lies in such a file's folder.
export function ownFiles(files: readonly string[], paths: readonly string[]): boolean {
  if (files.length === 0 || paths.length === 0) return false;
  const folders = files.map(folderOf);
  return paths.every((p) => files.includes(p) || folders.some((f) => p.startsWith(f)));
}
