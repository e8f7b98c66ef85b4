// The window actions of windowActions.ts and copyPaste.ts on the page's own stores: the copy,
// cut and paste keys and the paste event the window root hands over, deleting the picked
// clips, and the pointer position that says where a paste goes.
import { tick } from 'svelte';
import { client } from '$lib/client';
import type { DocRef } from '$lib/client/doc';
import type { Clip } from '$lib/client/records';
import { keys } from '$lib/keys';
import { clips, edits, marks, selections, toasts } from '$lib/stores';
import { writeClipboard } from '$lib/util/clipboard';
import { undoDeps } from '$lib/views/library/rowActions';
import { copyKeys, paste, takesPaste, type CopyDeps, type PasteDeps, type Picks, type VodLookup } from './copyPaste';
import { deletePickedClips, pickedClips, pickedStretches, undoRedo, where } from './windowActions';

let pointer: { x: number; y: number } | null = null;
export const notePointer = (e: PointerEvent) => void (pointer = { x: e.clientX, y: e.clientY });

const undoOn = (doc: DocRef) => void undoRedo(undoDeps, 'undo', doc);
const clipItems = (ids: readonly number[]) => ids.map((id) => ({ kind: 'clip' as const, id }));

function picks(): Picks {
  const t = selections.timeline.items;
  return {
    doc: marks.doc,
    selection: marks.selection,
    bar: clips.doc,
    stretches: pickedStretches(t),
    clips: pickedClips(t, clips.shown),
    rows: selections.library.picking ? [...selections.library.items] : [],
  };
}

// Where select all and paste mean, from the pointer or the focus.
export function zone() {
  const library = document.querySelector('[data-slot="library"]')?.getBoundingClientRect();
  const focused = document.activeElement;
  return where({
    pointer,
    library: library && library.width > 0 ? library : null,
    clipBar: document.querySelector('.clip-bar')?.getBoundingClientRect() ?? null,
    timeline: !!document.querySelector('[data-view-start]') && !!marks.doc && marks.length > 0,
    inLibrary: !!focused?.closest('[role="listbox"][aria-label="Library"]'),
    inClipBar: !!focused?.closest('.clip-bar'),
  });
}

const copyDeps = (vod: VodLookup): CopyDeps => ({
  is: (e, id) => keys.is(e, id),
  inDialog: (e) => !!(e.target as Element | null)?.closest?.('[role="dialog"]'),
  textSelected: () => (window.getSelection()?.toString() ?? '') !== '',
  markPicked: () => marks.selected !== null,
  picks,
  vod,
  openEdit: () => edits.openId,
  copyItems: (items) => client.copyItems(items),
  copiedText: (text) => client.copiedText(text),
  write: (text) => writeClipboard(text),
  toast: (message, action) => void toasts.show(message, action),
  errorToast: (message) => void toasts.error(message),
  undo: undoOn,
  clearPicks: () => selections.timeline.clear(),
  clearSelection: () => marks.clearSelection(),
  clearHovered: () => (clips.hovered = null),
  removeFromEdit: (stretches, ids) => edits.removeFrom([], stretches, ids, true),
  cutClips: (ids) => client.cutClips(ids),
  clipError: (text) => (clips.error = text),
});

// The copy, cut and paste keys: true when the key was taken (the caller prevents its default).
export const clipboardKeys = (e: KeyboardEvent, vod: VodLookup) => copyKeys(e, copyDeps(vod));

const pasteDeps: PasteDeps = {
  modal: () => document.querySelector('[aria-modal="true"]') !== null,
  where: zone,
  doc: () => marks.doc,
  bar: () => clips.doc,
  snippet: (doc) => doc.kind === 'edit' && doc.id === edits.openId && !!edits.open?.snippet_of,
  picks,
  barOrder: () => clips.shown.map((c) => c.id),
  markTime: (doc) => {
    const id = marks.selected;
    return id !== null && marks.isOf(doc) ? (marks.all.find((m) => m.id === id)?.start ?? null) : null;
  },
  playhead: () => marks.now,
  news: () => ({ clips: clips.news, edits: edits.news }),
  pasteItems: (target, bar, at, after, text) => client.pasteItems(target, bar, at, after, text),
  tookView: (view, n) => edits.took(view, n),
  answered: (list, t) => clips.answered(list as Clip[], t),
  reloadBar: (doc) => clips.reload(doc),
  pick: (ids) => {
    selections.timeline.set(clipItems(ids));
    const first = ids[0];
    if (first !== undefined) {
      void tick().then(() =>
        document
          .querySelector(`.clip-bar [data-clip="${first}"]`)
          ?.scrollIntoView({ block: 'nearest', inline: 'nearest' }),
      );
    }
  },
  select: (span) => (marks.selection = span),
  showPaused: (time) => (edits.wanted = { time, play: false }),
  toast: (message, action) => void toasts.show(message, action),
  errorToast: (message) => void toasts.error(message),
  undo: undoOn,
};

// The document's paste event. WebKit raises it outside editable text only when a
// beforepaste listener takes the paste first.
export function onBeforePaste(e: Event) {
  if (takesPaste(e, pasteDeps.modal())) e.preventDefault();
}
export function onPaste(e: ClipboardEvent) {
  if (!takesPaste(e, pasteDeps.modal())) return;
  e.preventDefault();
  const text = (e.clipboardData?.getData('text/plain') ?? '').replace(/\r\n/g, '\n');
  if (text !== '') void paste(text, pasteDeps);
}

// The picked clips of the bar, deleted with a toast that can undo it.
export function deletePicked(): boolean {
  const ids = pickedClips(selections.timeline.items, clips.shown);
  if (ids.length === 0) return false;
  void deletePickedClips(ids, clips.doc, {
    deleteClips: (list) => client.deleteClips(list),
    clearPicks: () => selections.timeline.clear(),
    clearHovered: () => (clips.hovered = null),
    show: (message, action) => void toasts.show(message, action),
    failed: (text) => (clips.error = text),
    undo: undoOn,
  });
  return true;
}
