// The page's one keyboard bindings record, over the settings store.
import { settings } from '$lib/stores';
import { KeyBindings } from './bindings.svelte';

export const keys = new KeyBindings(settings);
