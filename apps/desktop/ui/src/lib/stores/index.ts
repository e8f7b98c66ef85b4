// The page's one instance of each store.
import { invoke } from '$lib/bridge';
import { client } from '$lib/client';
import { KeptChoices } from './choices';
import { ClipFormatPrompt } from './clipFormat.svelte';
import { NavHistory } from './history.svelte';
import { SettingsStore } from './settings.svelte';
import { Toasts } from './toasts.svelte';

// The two kept-choice commands are called past the client.
export const choices = new KeptChoices({
  kept: () => invoke('kept_choices'),
  keep: (key, value) => invoke('keep_choice', { key, value }),
});
export const settings = new SettingsStore(client, choices);
export const toasts = new Toasts();
export const clipFormat = new ClipFormatPrompt({
  missingClipCodecs: () => client.missingClipCodecs(),
  update: (change) => settings.update(change),
  showUnlessUp: (message) => toasts.showUnlessUp(message),
});
export const history = new NavHistory();
