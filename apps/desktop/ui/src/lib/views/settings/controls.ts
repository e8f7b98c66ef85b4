// The keyboard editor's logic: which actions a filter finds, grouped by where they act, and
// what a key pressed on the recorder does. The map and its record of overrides are
// $lib/keys'; this only decides.
import { ACTIONS, SCOPES, displayKey, strokeText, type Action, type KeyStroke, type Scope } from '$lib/keys/keymap';

export interface KeySource {
  bindingsOf(id: string): string[];
  conflicts(binding: string, id: string): Action[];
}

export interface Group {
  scope: Scope;
  heading: string;
  actions: Action[];
}

export function matches(action: Action, filter: string, keys: KeySource): boolean {
  const f = filter.trim().toLowerCase();
  if (f === '') return true;
  if (action.label.toLowerCase().includes(f)) return true;
  return keys.bindingsOf(action.id).some((b) => displayKey(b).toLowerCase().includes(f));
}

export function groups(filter: string, keys: KeySource): Group[] {
  return SCOPES.map(([scope, heading]) => ({
    scope,
    heading,
    actions: ACTIONS.filter((a) => a.scope === scope && matches(a, filter, keys)),
  })).filter((g) => g.actions.length > 0);
}

export const noMatchText = (filter: string) => `No control matches “${filter.trim()}”.`;

export type RecorderStep =
  | { kind: 'pass' } // Tab: the focus moves on, which ends recording
  | { kind: 'ignore' } // auto-repeat, a lone modifier, a dead key: still waiting
  | { kind: 'cancel' }
  | { kind: 'same' } // the action has it already
  | { kind: 'add'; binding: string }
  | { kind: 'clash'; binding: string; with: Action[] };

const NO_KEY = new Set(['Dead', 'Unidentified', 'Process']);

export interface RecorderKey extends KeyStroke {
  code?: string;
  repeat?: boolean;
}

export function recorderStep(e: RecorderKey, id: string, keys: KeySource): RecorderStep {
  // WebKitGTK names Shift+Tab's key "Unidentified"; its code is still Tab.
  if (e.key === 'Tab' || e.code === 'Tab') return { kind: 'pass' };
  if (e.repeat) return { kind: 'ignore' };
  if (e.key === 'Escape') return { kind: 'cancel' };
  const binding = NO_KEY.has(e.key) ? undefined : strokeText(e);
  if (binding === undefined) return { kind: 'ignore' };
  if (keys.bindingsOf(id).includes(binding)) return { kind: 'same' };
  const clash = keys.conflicts(binding, id);
  return clash.length === 0 ? { kind: 'add', binding } : { kind: 'clash', binding, with: clash };
}

// One save: the action gains the key, every clashing action loses it.
export function replaceChanges(id: string, binding: string, clash: readonly Action[], keys: KeySource) {
  const changes: Record<string, string[]> = { [id]: [...keys.bindingsOf(id), binding] };
  for (const a of clash) changes[a.id] = keys.bindingsOf(a.id).filter((b) => b !== binding);
  return changes;
}

export const OPTION_KEY = 'Alt';

// The fixed keys the map doesn't hold; nothing separates the option key's name from its "+".
export const FIXED_KEYS_NOTE = [
  'Always the same: Esc cancels, deselects, leaves full screen and closes; Tab moves between buttons; keys typed in a',
  'text box are its own;',
  `${OPTION_KEY}+↑/↓ moves a row of the library, and Enter or F2 renames a clip; with the mouse,`,
  `${OPTION_KEY}+drag`,
  "on the timeline or Clip drags a clip out, and the mouse's back and forward buttons go back and forward.",
].join(' ');

export const RESET_ALL_QUESTION = 'Put every keyboard control back as it was when Larkspool was new?';
