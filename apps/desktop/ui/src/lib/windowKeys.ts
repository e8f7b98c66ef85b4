// Keys and mouse buttons for the whole window, first match wins: undo and redo of the open
// document, the history's steps, the clipboard, quitting, the columns and the search field.
import { client } from '$lib/client';
import { keys } from '$lib/keys';
import { printable } from '$lib/keys/handling';
import { history } from '$lib/stores';
import { escapeBlursText } from '$lib/util/textFocus';
import { undoDeps } from '$lib/views/library/rowActions';
import { clipboardKeys } from '$lib/views/pageActions';
import { undoRedo } from '$lib/views/windowActions';
import type { AppState } from './appState.svelte';

const FIELD = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';
function inField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && typeof el.closest === 'function' && (!!el.closest(FIELD) || el.isContentEditable);
}

export function windowKeydown(e: KeyboardEvent, app: AppState): void {
  if (e.defaultPrevented || document.querySelector('[aria-modal="true"]')) return;
  // Escape only leaves a text field: a search field would also empty itself.
  if (escapeBlursText(e)) return e.preventDefault();
  const field = inField(e.target);
  const act = (run: () => void) => {
    e.preventDefault();
    run();
  };
  const { layout } = app;
  if (!field && (keys.is(e, 'undo') || keys.is(e, 'redo'))) {
    const doc = app.view ?? (app.vodPage ? { kind: 'vod' as const, id: app.vodPage.vodId } : null);
    if (!doc) return;
    const redo = keys.is(e, 'redo');
    // undoDeps waits for the writes in flight, so an undo never overtakes its change.
    return act(() => void undoRedo(undoDeps, redo ? 'redo' : 'undo', doc));
  }
  if (!field && keys.is(e, 'nav.back')) return act(() => history.goBack());
  if (!field && keys.is(e, 'nav.forward')) return act(() => history.goForward());
  if (!field && clipboardKeys(e, (id) => app.vods.get(id))) return e.preventDefault();
  if (keys.is(e, 'app.quit')) return act(() => void (!e.repeat && client.quit().catch(() => {})));
  if (keys.is(e, 'view.library')) return act(() => !e.repeat && layout.toggleLibrary());
  if (layout.paneIs === 'column' && keys.is(e, 'view.pane')) return act(() => !e.repeat && layout.togglePane());
  if (keys.is(e, 'search.focus') && !(field && printable(e))) {
    return act(() => app.searchBox?.focusAll());
  }
}

// Mouse buttons 3 and 4 walk the history; their own default would leave the page.
export const isSideButton = (e: MouseEvent) => e.button === 3 || e.button === 4;
export function sideButtonUp(e: MouseEvent): void {
  if (!isSideButton(e)) return;
  e.preventDefault();
  if (e.button === 3) history.goBack();
  else history.goForward();
}
