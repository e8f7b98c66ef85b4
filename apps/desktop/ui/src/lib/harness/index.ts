// Only in the test builds: what the GUI tests reach from WebDriver. The stores and the client
// are the page's own instances; a scene mounts shared pieces on their own.
import { mount, unmount } from 'svelte';
import { listen } from '$lib/bridge';
import { client, events } from '$lib/client';
import { keys } from '$lib/keys';
import { strokeText } from '$lib/keys/keymap';
import { mayHandle } from '$lib/keys/handling';
import { clipFormat, clips, edits, selections, settings, theme, toasts, updates } from '$lib/stores';
import { layers, marks, pendingWrites } from '$lib/stores';
import { settingsWindow } from '$lib/views/settings/sections.svelte';
import Scenes from './Scenes.svelte';

let shown: Record<string, unknown> | undefined;

// `leave` takes the page's own screens away, with their window listeners, before a scene.
export function install(leave: () => void = () => {}): void {
  (window as unknown as Record<string, unknown>).__larkspool_harness = {
    client,
    events,
    listen,
    keys,
    strokeText,
    mayHandle,
    settings,
    toasts,
    clipFormat,
    theme,
    updates,
    layers,
    marks,
    pendingWrites,
    edits,
    clips,
    selections,
    settingsWindow,
    // The named scene alone on the page; its log is window.__larkspool_log.
    scene(name: string) {
      if (shown) void unmount(shown);
      leave();
      document.querySelector('main')?.remove();
      (window as unknown as Record<string, unknown>).__larkspool_log = [];
      shown = mount(Scenes, { target: document.body, props: { name } });
    },
  };
}
