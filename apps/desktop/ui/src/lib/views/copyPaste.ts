// Copy, cut and paste of what is selected or picked: into the program's own clipboard and, as
// text, into the system's; cut also takes it away where that makes sense; a paste hands the
// system clipboard's text to the program, which pastes onto the clip bar or the timeline of
// the document in view.
import type { Answer } from '$lib/client/commands';
import type { DocRef } from '$lib/client/doc';
import type { ToastAction } from '$lib/stores/toasts.svelte';
import { momentLink, type SiteVod } from '$lib/util/sites';
import { asText, countsText, formatSpan, formatTime, withCause } from '$lib/util/text';
import { itemsCountText, pasteAfter, pasteTime, type Stretch, type Where } from './windowActions';
import type { Copied } from '$lib/client/records';

export type { Copied };

export type VodLookup = (id: number) => (SiteVod & { title: string }) | undefined;

const more = (n: number) => (n === 1 ? ' + 1 more piece' : ` + ${n} more pieces`);

// One line per item: its title, and for a piece of a VOD where it lies and a link to that
// moment (or the VOD's title when it plays from a file here).
export function copiedText(items: readonly Copied[], vod: VodLookup): string {
  return items
    .map((i) => {
      if (!i.first) return i.title;
      const v = vod(i.first.vodId);
      const where = v && !v.source_path ? momentLink(v, i.first.start) : `— “${v?.title || i.first.vodTitle}”`;
      return `${i.title} [${formatSpan(i.first.start, i.first.end)}] ${where}${i.pieces > 1 ? more(i.pieces - 1) : ''}`;
    })
    .join('\n');
}

export function copyToast(items: readonly Copied[], vod: VodLookup): string {
  if (items.length === 1) {
    const [i] = items;
    if (i.kind === 'clip') return `Copied “${i.title}”`;
    return `Copied ${formatTime(i.length)}${i.first ? ` of “${vod(i.first.vodId)?.title || i.first.vodTitle}”` : ''}`;
  }
  const clips = items.filter((i) => i.kind === 'clip').length;
  return `Copied ${countsText([
    [clips, 'clip', 'clips'],
    [items.length - clips, 'stretch', 'stretches'],
  ])}`;
}

export interface PasteAnswer {
  view?: Answer | null;
  clips?: { id: number }[];
  found?: { id: number }[];
  span?: [number, number] | null;
  dropped?: number | unknown[];
  refused?: number | unknown[];
}

const count = (x: number | unknown[] | undefined) => (Array.isArray(x) ? x.length : Number(x) || 0);

export function pasteToast(a: PasteAnswer): string {
  const span = a.span;
  const n = a.clips?.length ?? 0;
  let text = span ? `Pasted ${formatTime(span[1] - span[0])}` : `Pasted ${n} ${n === 1 ? 'clip' : 'clips'}`;
  const dropped = count(a.dropped);
  if (dropped > 0) text += `, less ${dropped} ${dropped === 1 ? 'piece' : 'pieces'} whose VOD is gone`;
  const refused = count(a.refused);
  if (refused > 0) text += `; ${refused} of another VOD left out (those go in an edit)`;
  return text;
}

// What the page holds at the moment of a copy or a paste.
export interface Picks {
  // The document store's document and its time selection.
  doc: DocRef | null;
  selection: Stretch | null;
  // The clip store's document, the picked stretches and the picked clips it shows.
  bar: DocRef | null;
  stretches: Stretch[];
  clips: number[];
  // The library rows picked, while the library is picking.
  rows: { kind: 'vod' | 'edit'; id: number }[];
}

export interface CopyDeps {
  is(e: KeyboardEvent, id: string): boolean;
  inDialog(e: KeyboardEvent): boolean;
  textSelected(): boolean;
  markPicked(): boolean;
  picks(): Picks;
  vod: VodLookup;
  openEdit(): number | null;
  copyItems(items: Answer[]): Promise<Copied[]>;
  copiedText(text: string): Promise<unknown>;
  write(text: string): Promise<unknown>;
  toast(message: string, action?: ToastAction): void;
  errorToast(message: string): void;
  undo(doc: DocRef): void;
  clearPicks(): void;
  clearSelection(): void;
  clearHovered(): void;
  removeFromEdit(stretches: [number, number][], clips: number[]): Promise<boolean>;
  cutClips(ids: number[]): Promise<unknown>;
  clipError(text: string): void;
}

const rangeOf = (doc: DocRef, s: Stretch): Answer =>
  doc.kind === 'vod'
    ? { kind: 'range', vodId: doc.id, start: s.start, end: s.end }
    : { kind: 'span', clip: doc.id, from: s.start, to: s.end };

// The first of: the selection, the picks on the bar's document, the picked library rows.
export function copied(p: Picks): Answer[] {
  if (p.doc && p.selection) return [rangeOf(p.doc, p.selection)];
  const bar = p.bar;
  if (bar && (p.clips.length > 0 || p.stretches.length > 0)) {
    return [...p.clips.map((id) => ({ kind: 'clip', id })), ...p.stretches.map((s) => rangeOf(bar, s))];
  }
  return p.rows.map((r) => (r.kind === 'vod' ? { kind: 'vod', id: r.id } : { kind: 'clip', id: r.id }));
}

// Answers whether it took the key: text selected in the page, and a picked mark, copy the
// usual way; a paste is left to the web view, which raises the paste event.
export function copyKeys(e: KeyboardEvent, d: CopyDeps): boolean {
  const which = d.is(e, 'edit.copy') ? 'copy' : d.is(e, 'edit.cut') ? 'cut' : d.is(e, 'edit.paste') ? 'paste' : null;
  if (!which || d.inDialog(e)) return false;
  if (which === 'paste') return e.repeat;
  if (d.textSelected() || d.markPicked()) return false;
  if (!e.repeat) void copy(which, d);
  return true;
}

export async function copy(which: 'copy' | 'cut', d: CopyDeps): Promise<void> {
  const p = d.picks();
  const items = copied(p);
  if (items.length === 0) return d.toast('Select a stretch (I and O) or clips to copy');
  let toast: string;
  try {
    const answer = await d.copyItems(items);
    const text = copiedText(answer, d.vod);
    await d.write(text);
    await d.copiedText(text);
    toast = copyToast(answer, d.vod);
  } catch (e) {
    return d.errorToast(withCause("Couldn't copy", asText(e)));
  }
  if (which === 'copy') return d.toast(toast);

  const bar = p.bar;
  if (bar?.kind === 'edit' && bar.id === d.openEdit()) {
    const stretches = (p.selection ? [p.selection] : p.stretches).map((s): [number, number] => [s.start, s.end]);
    if (stretches.length === 0 && p.clips.length === 0) return d.toast(toast);
    d.clearPicks();
    d.clearSelection();
    if (await d.removeFromEdit(stretches, p.clips)) {
      d.toast(`Cut ${itemsCountText(stretches.length, p.clips.length)}`, { label: 'Undo', run: () => d.undo(bar) });
    }
    return;
  }
  if (bar && p.clips.length > 0) {
    d.clearPicks();
    d.clearHovered();
    try {
      await d.cutClips(p.clips);
      d.toast(`Cut ${countsText([[p.clips.length, 'clip', 'clips']])}`, { label: 'Undo', run: () => d.undo(bar) });
    } catch (e) {
      d.clipError(asText(e));
    }
    return;
  }
  d.toast(`${toast} (a VOD's stretch stays)`);
}

export interface PasteDeps {
  // A modal dialog is open.
  modal(): boolean;
  where(): Where;
  // The document store's document (with a length) and the clip store's.
  doc(): DocRef | null;
  bar(): DocRef | null;
  // The open edit when it was made as a snippet of something: it takes pastes on its timeline.
  snippet(doc: DocRef): boolean;
  picks(): Picks;
  barOrder(): number[];
  markTime(doc: DocRef): number | null;
  playhead(): number;
  news(): { clips: number; edits: number };
  pasteItems(
    target: DocRef,
    bar: boolean,
    at: number | null,
    after: number | null,
    text: string,
  ): Promise<PasteAnswer | null>;
  tookView(view: Answer, n: number): void;
  answered(clips: { id: number }[], t: number): void;
  reloadBar(doc: DocRef): void;
  pick(ids: number[]): void;
  select(span: Stretch): void;
  showPaused(time: number): void;
  toast(message: string, action?: ToastAction): void;
  errorToast(message: string): void;
  undo(doc: DocRef): void;
}

const FIELDS = 'input, textarea, select, [contenteditable]:not([contenteditable="false"]), [role="dialog"]';

// A paste this handler takes: not handled yet, not aimed at a field or a dialog.
export function takesPaste(e: Event, modal: boolean): boolean {
  if (e.defaultPrevented || modal) return false;
  const target = e.target as Element | null;
  if (
    target &&
    typeof target.closest === 'function' &&
    (target.closest(FIELDS) || (target as HTMLElement).isContentEditable)
  )
    return false;
  return true;
}

export async function paste(text: string, d: PasteDeps): Promise<void> {
  const zone = d.where();
  const doc = d.doc();
  if (!zone || zone === 'library' || !doc) return;
  const onBar = (zone === 'clips' || doc.kind === 'vod') && !d.snippet(doc);
  const target = onBar ? d.bar() : doc;
  if (!target) return;
  const p = d.picks();
  const after = onBar ? pasteAfter(p.clips, d.barOrder()) : null;
  const at = onBar
    ? null
    : pasteTime({ selected: p.selection, picked: p.stretches, markTime: d.markTime(target), playhead: d.playhead() });
  const n = d.news();
  let answer: PasteAnswer | null;
  try {
    answer = await d.pasteItems(target, onBar, at, after, text);
  } catch (e) {
    return d.errorToast(asText(e));
  }
  if (!answer) return;
  if (answer.view) d.tookView(answer.view, n.edits);
  const undo = { label: 'Undo', run: () => d.undo(target) };
  if (onBar) {
    const fresh = answer.clips ?? [];
    const found = answer.found ?? [];
    d.answered([...fresh, ...found], n.clips);
    if (after !== null && fresh.length > 0) d.reloadBar(target);
    d.pick([...fresh, ...found].map((c) => c.id));
    if (fresh.length === 0) return d.toast('Already on the clip bar.');
  } else if (answer.span && doc.kind === target.kind && doc.id === target.id) {
    d.select({ start: answer.span[0], end: answer.span[1] });
    d.showPaused(answer.span[0]);
  }
  d.toast(pasteToast(answer), undo);
}
