// What a library row can do beyond its buttons: its menu items, putting items into an edit
// (with a toast that can undo it), and removing VODs and edits after asking.
import { invoke } from '$lib/bridge';
import { client } from '$lib/client';
import type { Answer } from '$lib/client/commands';
import type { Edit, Vod } from '$lib/client/records';
import { cardCache, cast, edits, pendingWrites, toasts, wrenfeed } from '$lib/stores';
import { streamerRequest } from '$lib/views/cards/cardView';
import { confirmQuestion, threeWayQuestion } from '$lib/stores/questions';
import { writeClipboard } from '$lib/util/clipboard';
import { fromSite, momentLink, siteLabel } from '$lib/util/sites';
import { asText, withCause } from '$lib/util/text';
import { undoRedo } from '$lib/views/windowActions';
import { refreshing, removing } from './VodRow.svelte';
import { removeRows, type RemovalDeps } from './removal';
import type { MenuItem } from '$lib/components/Menu.svelte';

const ask = (_m: string, args: Record<string, unknown>) => invoke('plugin:dialog|message', args);

export const undoDeps = {
  undo: (view: Answer) => client.undo(view),
  redo: (view: Answer) => client.redo(view),
  settled: () => pendingWrites.settled(),
  show: (message: string, action?: { label: string; run: () => void }) => void toasts.show(message, action),
};

export const removalDeps: RemovalDeps = {
  ask: async (message, buttons) => {
    if (buttons.length === 3) return threeWayQuestion(ask, message, buttons[0], buttons[1], buttons[2]);
    return (await confirmQuestion(ask, message, buttons[0], buttons[1])) ? buttons[0] : undefined;
  },
  holders: (vodId) => edits.forVod(vodId).map((e) => ({ id: e.id, title: e.title })),
  deleteEdit: (id) => edits.remove(id),
  deleteVod: (id, deleteVideo, anyway) => client.deleteVod(id, deleteVideo, anyway),
  removing,
  toastError: (m) => void toasts.error(m),
};

const named = (v: Vod) => ({ id: v.id, title: v.title || 'Untitled VOD' });

export function removeThese(
  vods: readonly Vod[],
  list: readonly Edit[],
  options: { onRemove?: (id: number) => void; confirmed?: () => void } = {},
) {
  return removeRows(removalDeps, vods.map(named), list, options);
}

// Clipboard items of library rows: a VOD whole, an edit as a clip.
export const rowItem = (row: { kind: 'vod' | 'edit'; id: number }) =>
  row.kind === 'vod' ? { kind: 'vod', id: row.id } : { kind: 'clip', id: row.id };

export async function putIntoEdit(editId: number, title: string, bar: boolean, items: Answer[]): Promise<void> {
  const kept = items.filter(
    (i) => !(i.kind === 'clip' && i.id === editId) && (bar || !(i.kind === 'span' && i.clip === editId)),
  );
  if (kept.length === 0) return;
  if (await edits.put(editId, kept, bar)) {
    toasts.show(`Added to “${title}”${bar ? ', on its clip bar' : ''}`, {
      label: 'Undo',
      run: () => void undoRedo(undoDeps, 'undo', { kind: 'edit', id: editId }),
    });
  } else if (edits.error) {
    toasts.error(withCause(`Couldn't add to “${title}”`, edits.error));
  }
}

export async function copyLink(vod: Vod, at: number): Promise<boolean> {
  try {
    await writeClipboard(momentLink(vod, at));
    return true;
  } catch (e) {
    console.error('copy failed', e);
    return false;
  }
}

const openLink = (url: string) => invoke('plugin:opener|open_url', { url }).catch((e) => toasts.error(asText(e)));

export function vodMenuItems(
  vod: Vod,
  at: number,
  options: { addToEdit?: () => void; onRemove?: (id: number) => void },
): MenuItem[] {
  const items: MenuItem[] = [];
  const local = !!vod.source_path || vod.platform === 'local';
  if (vod.source_path || vod.media || vod.partial) {
    items.push({
      label: 'Show in folder',
      icon: 'folder',
      run: () => client.showFile(vod.id).catch((e) => toasts.error(asText(e))),
    });
  }
  if (!local) {
    items.push({ label: `Open on ${siteLabel(vod)}`, icon: 'external', run: () => void openLink(momentLink(vod, at)) });
    const timed = vod.platform !== 'kick' && at > 0;
    items.push({
      label: timed ? 'Copy link to this moment' : 'Copy link',
      icon: 'copy',
      run: async () => void toasts.show((await copyLink(vod, at)) ? 'Link copied' : "Couldn't copy the link"),
    });
  }
  if (options.addToEdit) items.push({ label: 'Add to edit…', icon: 'plus', run: options.addToEdit });
  if (!local) {
    items.push({
      label: 'Refresh details',
      icon: 'redo',
      run: () => void refreshDetails(vod),
    });
  }
  items.push({
    label: 'Remove…',
    icon: 'trash',
    danger: true,
    run: () => void removeThese([vod], [], { onRemove: options.onRemove }),
  });
  return items;
}

// The library's VOD menu also checks for Wrenfeeds, just before its last item.
export function withWrenfeedChecks(items: MenuItem[], vod: Vod): MenuItem[] {
  if (!fromSite(vod) || items.length === 0) return items;
  return [
    ...items.slice(0, -1),
    { label: 'Check for a Wrenfeed', icon: 'gift', run: () => void wrenfeed.check(vod) },
    { label: 'Check all VODs for Wrenfeeds', icon: 'gift', run: () => void wrenfeed.checkLibrary() },
    ...items.slice(-1),
  ];
}

export function editMenuItems(edit: Edit, options: { addToEdit?: () => void }): MenuItem[] {
  const items: MenuItem[] = [];
  if (edit.status === 'ready' && edit.file_path) {
    items.push({
      label: 'Show in folder',
      icon: 'folder',
      run: () => client.showEdit(edit.id).catch((e) => (edits.error = asText(e))),
    });
  }
  if (options.addToEdit) items.push({ label: 'Add to edit…', icon: 'plus', run: options.addToEdit });
  items.push({ label: 'Delete edit…', icon: 'trash', danger: true, run: () => void removeThese([], [edit]) });
  return items;
}

export async function refreshDetails(vod: Vod): Promise<void> {
  if (refreshing.has(vod.id)) return;
  refreshing.add(vod.id);
  try {
    const fresh: Vod | null = await client.refreshDetails(vod.id);
    if (!fresh) return;
    // The channel may have changed: its streamer's card is asked anew.
    const streamer = streamerRequest(fresh, cast.of(fresh.id)?.cast ?? []);
    void cardCache.fresh(streamer.member, streamer.account);
    toasts.show(`Refreshed the details of “${fresh.title || vod.title}”.`);
  } catch (e) {
    toasts.error(withCause(`Couldn't refresh the details of “${vod.title}”.`, asText(e)));
  } finally {
    refreshing.delete(vod.id);
  }
}
