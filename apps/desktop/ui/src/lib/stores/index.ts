// The page's one instance of each store.
import { client } from '$lib/client';
import { KeptChoices } from './choices';
import { ClipFormatPrompt } from './clipFormat.svelte';
import { NavHistory } from './history.svelte';
import { SettingsStore } from './settings.svelte';
import { Toasts } from './toasts.svelte';

export const choices = new KeptChoices({ kept: client.keptChoices, keep: client.keepChoice });
export const settings = new SettingsStore(client, choices);
export const toasts = new Toasts();
export const clipFormat = new ClipFormatPrompt({
  missingClipCodecs: () => client.missingClipCodecs(),
  update: (change) => settings.update(change),
  showUnlessUp: (message) => toasts.showUnlessUp(message),
});
export const history = new NavHistory();
