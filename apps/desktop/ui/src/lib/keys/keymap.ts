// Every keyboard control is an action with a fixed id; this is the map of them, and the one
// form a key text takes (Linux form: "Ctrl+Alt+Shift+Meta+key", Meta shown as "Super").

export type Scope = 'app' | 'player' | 'edit' | 'mark';
export type LegendGroup = 'playing' | 'cutting' | 'marks' | 'more';

export interface Action {
  id: string;
  label: string;
  scope: Scope;
  legend: LegendGroup | null;
  defaults: readonly string[];
}

export const SCOPES: readonly [Scope, string][] = [
  ['app', 'Everywhere'],
  ['player', 'Playing'],
  ['edit', 'In an edit'],
  ['mark', 'With a cut or mark selected'],
];

export const LEGEND_GROUPS: readonly [LegendGroup, string][] = [
  ['playing', 'Playing'],
  ['cutting', 'Cutting'],
  ['marks', 'Marks'],
  ['more', 'More'],
];

const a = (id: string, label: string, scope: Scope, legend: LegendGroup | null, ...defaults: string[]): Action => ({
  id,
  label,
  scope,
  legend,
  defaults,
});
const REMOVE_KEYS = ['Delete', 'Backspace'];

export const ACTIONS: readonly Action[] = [
  a('undo', 'Undo', 'app', 'more', 'Ctrl+z'),
  a('redo', 'Redo', 'app', 'more', 'Ctrl+Shift+z', 'Ctrl+y'),
  a('nav.back', 'Back', 'app', null, 'Alt+ArrowLeft'),
  a('nav.forward', 'Forward', 'app', null, 'Alt+ArrowRight'),
  a('search.focus', 'Search', 'app', null, 'Ctrl+f'),
  a(
    'select.all',
    'Select the whole timeline, all the clips or all the library (where the pointer is)',
    'app',
    null,
    'Ctrl+a',
  ),
  a('view.library', 'Show or hide the library', 'app', null, 'Ctrl+Shift+b'),
  a('view.pane', 'Show or hide the chapters and highlights column', 'app', null, 'Ctrl+Alt+b'),
  a('app.quit', 'Quit Larkspool', 'app', null, 'Ctrl+q'),
  a('library.remove', 'Remove the selected VODs and edits', 'app', null, ...REMOVE_KEYS),
  a('play.toggle', 'Play or pause', 'player', 'playing', ' ', 'k'),
  a('seek.back5', 'Back 5 s', 'player', 'playing', 'ArrowLeft'),
  a('seek.forward5', 'Forward 5 s', 'player', 'playing', 'ArrowRight'),
  a('seek.back1', 'Back 1 s', 'player', 'playing', 'Shift+ArrowLeft'),
  a('seek.forward1', 'Forward 1 s', 'player', 'playing', 'Shift+ArrowRight'),
  a('seek.back10', 'Back 10 s', 'player', 'playing', 'j'),
  a('seek.forward10', 'Forward 10 s', 'player', 'playing', 'l'),
  a('frame.back', 'A frame back', 'player', 'playing', ','),
  a('frame.forward', 'A frame on', 'player', 'playing', '.'),
  a('cut.here', 'Cut here', 'player', 'cutting', 'b', 'Ctrl+b'),
  a('selection.in', 'Start the selection here', 'player', 'cutting', 'i'),
  a('selection.out', 'End the selection here', 'player', 'cutting', 'o'),
  a('clip.make', 'Clip the stretch, or each one selected', 'player', 'cutting', 'c'),
  a('clips.remove', 'Remove the selected clips', 'player', null, ...REMOVE_KEYS),
  a('edit.copy', "Copy the selection, or what's picked", 'player', 'cutting', 'Ctrl+c'),
  a('edit.cut', "Cut: copy what's picked and remove it", 'player', null, 'Ctrl+x'),
  a('edit.paste', 'Paste: on the clip bar, or in an edit after the selection', 'player', 'cutting', 'Ctrl+v'),
  a('transcribe.here', 'Transcribe the selection, or the whole VOD', 'player', 'cutting', 't'),
  a('mark.highlight', 'Highlight here', 'player', 'marks', 'm'),
  a('mark.chapter', 'New chapter here', 'player', 'marks', 'n'),
  a('captions.toggle', 'Captions', 'player', 'more', 'Shift+c'),
  a('mute.toggle', 'Mute', 'player', 'more', 'Shift+m'),
  a('fullscreen.toggle', 'Full screen', 'player', 'more', 'f', 'F11'),
  a('edit.render', 'Export: render the edit', 'edit', 'cutting', 'e'),
  a('edit.pieceEarlier', 'Move the piece here earlier', 'edit', 'cutting', 'Ctrl+ArrowLeft'),
  a('edit.pieceLater', 'Move the piece here later', 'edit', 'cutting', 'Ctrl+ArrowRight'),
  a(
    'edit.remove',
    'Remove the selected lines, pieces and clips, the stretch here or the piece',
    'edit',
    'cutting',
    ...REMOVE_KEYS,
  ),
  a('mark.rename', 'Rename the selected chapter or highlight', 'mark', 'marks', 'Enter'),
  a('mark.remove', 'Remove the selected mark', 'mark', 'marks', ...REMOVE_KEYS),
  a('frame.back10', 'Ten frames back', 'mark', 'marks', 'Shift+<'),
  a('frame.forward10', 'Ten frames on', 'mark', 'marks', 'Shift+>'),
];

export const ACTION_BY_ID: ReadonlyMap<string, Action> = new Map(ACTIONS.map((x) => [x.id, x]));

export const SEEK_STEPS: readonly [string, number][] = [
  ['seek.back5', -5],
  ['seek.forward5', 5],
  ['seek.back1', -1],
  ['seek.forward1', 1],
  ['seek.back10', -10],
  ['seek.forward10', 10],
];

export const FRAME_STEPS: readonly [string, number][] = [
  ['frame.back10', -10],
  ['frame.forward10', 10],
  ['frame.back', -1],
  ['frame.forward', 1],
];

const MODIFIERS = ['Ctrl', 'Alt', 'Shift', 'Meta'] as const;
type Modifier = (typeof MODIFIERS)[number];
const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'AltGraph', 'Meta', 'OS']);

export interface ParsedKey {
  modifiers: Modifier[]; // in canonical order
  key: string;
}

// A key text split into its modifiers and key, or none when it is not a valid binding.
export function parseKey(text: string): ParsedKey | undefined {
  const seen = new Set<Modifier>();
  let rest = text;
  for (;;) {
    const m = MODIFIERS.find((name) => rest.startsWith(`${name}+`) && rest.length > name.length + 1);
    if (!m) break;
    if (seen.has(m)) return undefined;
    seen.add(m);
    rest = rest.slice(m.length + 1);
  }
  if (MODIFIER_KEYS.has(rest) || (MODIFIERS as readonly string[]).includes(rest)) return undefined;
  if ([...rest].length !== 1 && !/^[A-Z][A-Za-z0-9]*$/.test(rest)) return undefined;
  const key = [...rest].length === 1 ? rest.toLowerCase() : rest;
  return { modifiers: MODIFIERS.filter((x) => seen.has(x)), key };
}

const join = (p: ParsedKey) => [...p.modifiers, p.key].join('+');

export function canonicalKey(text: string): string | undefined {
  const p = parseKey(text);
  return p && join(p);
}

export interface KeyStroke {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

// The key text of a key event; none for a modifier key pressed on its own.
export function strokeText(e: KeyStroke): string | undefined {
  if (e.key === '' || MODIFIER_KEYS.has(e.key)) return undefined;
  const flags: [Modifier, boolean][] = [
    ['Ctrl', e.ctrlKey],
    ['Alt', e.altKey],
    ['Shift', e.shiftKey],
    ['Meta', e.metaKey],
  ];
  const key = [...e.key].length === 1 ? e.key.toLowerCase() : e.key;
  return [...flags.filter(([, on]) => on).map(([m]) => m), key].join('+');
}

const KEY_SHOWN: Record<string, string> = {
  ' ': 'Space',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
  Escape: 'Esc',
};

const showModifier = (m: Modifier) => (m === 'Meta' ? 'Super' : m);
const showKey = (key: string) => KEY_SHOWN[key] ?? ([...key].length === 1 ? key.toUpperCase() : key);

export function displayKey(text: string): string {
  const p = parseKey(text);
  if (!p) return text;
  return [...p.modifiers.map(showModifier), showKey(p.key)].join('+');
}

// One legend row's key tokens: bindings with the same modifiers in a row share them, groups
// are separated by "or".
export function legendKeys(bindings: readonly string[]): string[] {
  const parsed = bindings.map(parseKey).filter((p): p is ParsedKey => !!p);
  const tokens: string[] = [];
  let last: string | undefined;
  for (const p of parsed) {
    const mods = p.modifiers.join('+');
    if (last !== mods) {
      if (last !== undefined) tokens.push('or');
      for (const m of p.modifiers) tokens.push(showModifier(m), '+');
      last = mods;
    }
    tokens.push(showKey(p.key));
  }
  return tokens;
}

// Drops each binding that another one with the same key and fewer modifiers makes redundant.
export function simplest(bindings: readonly string[]): string[] {
  return bindings.filter((b) => {
    const p = parseKey(b);
    if (!p) return true;
    return !bindings.some((o) => {
      const q = parseKey(o);
      return (
        !!q &&
        q.key === p.key &&
        q.modifiers.length < p.modifiers.length &&
        q.modifiers.every((m) => p.modifiers.includes(m))
      );
    });
  });
}

// Every pair of the four scopes overlaps; the rule is kept whole for when a scope is added.
export function scopesOverlap(x: Scope, y: Scope): boolean {
  if (x === y || x === 'app' || y === 'app') return true;
  const pair = [x, y].sort().join(' ');
  return pair === 'edit player' || pair === 'mark player' || pair === 'edit mark';
}

export const canonicalDefaults = (action: Action): string[] => effectiveList(action.defaults);

// Canonical, valid, without repeats, in the order given.
export function effectiveList(texts: readonly string[]): string[] {
  const out: string[] = [];
  for (const t of texts) {
    const c = typeof t === 'string' ? canonicalKey(t) : undefined;
    if (c !== undefined && !out.includes(c)) out.push(c);
  }
  return out;
}
