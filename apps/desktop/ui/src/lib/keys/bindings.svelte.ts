// The user's key overrides from the settings laid over the map's defaults. Views never
// compare raw keys: they ask this record whether an event is an action, so a rebinding
// takes effect everywhere at once.
import type { Change, Settings } from '$lib/stores/settings.svelte';
import {
  ACTIONS,
  ACTION_BY_ID,
  canonicalDefaults,
  canonicalKey,
  displayKey,
  effectiveList,
  scopesOverlap,
  strokeText,
  type Action,
  type KeyStroke,
} from './keymap';

export interface SettingsSource {
  readonly value: Settings | undefined;
  update(change: Change): Promise<void>;
}

export function effectiveMap(overrides: Record<string, unknown>): Map<string, string[]> {
  return new Map(
    ACTIONS.map((a) => {
      const own = Object.hasOwn(overrides, a.id) ? overrides[a.id] : undefined;
      return [a.id, effectiveList(Array.isArray(own) ? own : a.defaults)];
    }),
  );
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export class KeyBindings {
  private readonly map = $derived(effectiveMap(this.overrides));

  constructor(private readonly settings: SettingsSource) {}

  get overrides(): Record<string, string[]> {
    return this.settings.value?.key_bindings ?? {};
  }

  bindingsOf(id: string): string[] {
    return this.map.get(id) ?? [];
  }

  is(e: KeyStroke, id: string): boolean {
    const text = strokeText(e);
    return text !== undefined && this.bindingsOf(id).includes(text);
  }

  labelOf(id: string): string {
    const first = this.bindingsOf(id)[0];
    return first === undefined ? '' : displayKey(first);
  }

  // What a tooltip ends with: the action's key in parentheses, when it has one.
  titleSuffix(id: string): string {
    const label = this.labelOf(id);
    return label === '' ? '' : ` (${label})`;
  }

  // Actions that share a key by default (Delete on the four remove actions) don't clash: the
  // views tell them apart by what is selected.
  conflicts(binding: string, id: string): Action[] {
    const key = canonicalKey(binding);
    const action = ACTION_BY_ID.get(id);
    if (key === undefined || !action) return [];
    const mine = canonicalDefaults(action).includes(key);
    return ACTIONS.filter(
      (other) =>
        other.id !== id &&
        scopesOverlap(action.scope, other.scope) &&
        this.bindingsOf(other.id).includes(key) &&
        !(mine && canonicalDefaults(other).includes(key)),
    );
  }

  changed(id: string): boolean {
    const action = ACTION_BY_ID.get(id);
    return !!action && !sameList(this.bindingsOf(id), canonicalDefaults(action));
  }

  // The record never holds a list equal to the action's defaults.
  set(changes: Record<string, string[]>): Promise<void> {
    return this.settings.update((now) => {
      const bindings = { ...now.key_bindings };
      for (const [id, list] of Object.entries(changes)) {
        const action = ACTION_BY_ID.get(id);
        if (action && sameList(list, canonicalDefaults(action))) delete bindings[id];
        else bindings[id] = [...list];
      }
      return { key_bindings: bindings };
    });
  }

  reset(id: string): Promise<void> {
    const action = ACTION_BY_ID.get(id);
    return action ? this.set({ [id]: canonicalDefaults(action) }) : Promise.resolve();
  }

  resetAll(): Promise<void> {
    return this.settings.update({ key_bindings: {} });
  }
}
