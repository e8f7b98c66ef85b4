import { describe, expect, it } from 'vitest';
import type { Settings } from '$lib/stores/settings.svelte';
import { KeyBindings } from './bindings.svelte';
import { inOut, playKeys, frameSteps, seekSeconds, isEscape, printable } from './handling';
import { ACTIONS, canonicalKey, displayKey, legendKeys, simplest, strokeText, type KeyStroke } from './keymap';
import { buildLegend } from './legend';

const key = (k: string, mods = ''): KeyStroke => ({
  key: k,
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
  metaKey: mods.includes('m'),
});

function bindings(stored?: Record<string, string[]>) {
  const store = {
    value: (stored ? { key_bindings: stored } : undefined) as Settings | undefined,
    updates: [] as Partial<Settings>[],
    async update(change: Partial<Settings> | ((s: Settings) => Partial<Settings>)) {
      const part = typeof change === 'function' ? change(this.value!) : change;
      this.updates.push(part);
      this.value = { ...this.value!, ...part };
    },
  };
  return { keys: new KeyBindings(store), store };
}

describe('key texts', () => {
  it('has 41 actions with unique ids', () => {
    expect(ACTIONS.length).toBe(41);
    expect(new Set(ACTIONS.map((a) => a.id)).size).toBe(41);
  });

  it.each([
    ['Meta+Shift+Z', 'Shift+Meta+z'],
    ['Shift+Meta+z', 'Shift+Meta+z'],
    ['Ctrl++', 'Ctrl++'],
    ['Alt+Ctrl+ArrowLeft', 'Ctrl+Alt+ArrowLeft'],
    [' ', ' '],
    ['F11', 'F11'],
    ['Shift+<', 'Shift+<'],
    ['Shift+', undefined],
    ['Ctrl+Ctrl+a', undefined],
    ['Ctrl+Shift', undefined],
    ['Control', undefined],
    ['Ctrl+arrowLeft', undefined],
    ['', undefined],
  ])('%j is %j', (text, want) => expect(canonicalKey(text)).toBe(want));

  it.each([
    [key('C', 's'), 'Shift+c'],
    [key('<', 's'), 'Shift+<'],
    [key('Shift', 's'), undefined],
    [key('z', 'cm'), 'Ctrl+Meta+z'],
    [key('ArrowLeft', 'a'), 'Alt+ArrowLeft'],
  ])('stroke %j is %j', (e, want) => expect(strokeText(e)).toBe(want));

  it.each([
    ['Ctrl+Shift+z', 'Ctrl+Shift+Z'],
    ['Meta+k', 'Super+K'],
    [' ', 'Space'],
    ['Alt+ArrowRight', 'Alt+→'],
    ['Escape', 'Esc'],
    ['Delete', 'Delete'],
    ['Shift+', 'Shift+'],
  ])('%j shows as %j', (text, want) => expect(displayKey(text)).toBe(want));

  it('makes legend tokens', () => {
    expect(legendKeys(['ArrowLeft', 'ArrowRight'])).toEqual(['←', '→']);
    expect(legendKeys(['Ctrl+Shift+z', 'Ctrl+y'])).toEqual(['Ctrl', '+', 'Shift', '+', 'Z', 'or', 'Ctrl', '+', 'Y']);
    expect(legendKeys(['Ctrl+', 'b'])).toEqual(['B']);
    expect(simplest(['b', 'Ctrl+b', 'Shift+k', 'Ctrl+Shift+k'])).toEqual(['b', 'Shift+k']);
  });
});

describe('bindings', () => {
  it('lays overrides over the defaults, canonical and without repeats', () => {
    expect(bindings().keys.bindingsOf('redo')).toEqual(['Ctrl+Shift+z', 'Ctrl+y']);
    const { keys } = bindings({ 'clip.make': ['Shift+Ctrl+X', 'Ctrl+Shift+x', 'Shift+', 'x'], undo: [] });
    expect(keys.bindingsOf('clip.make')).toEqual(['Ctrl+Shift+x', 'x']);
    expect(keys.is(key('X', 'cs'), 'clip.make')).toBe(true);
    expect(keys.is(key('c'), 'clip.make')).toBe(false);
    expect([keys.labelOf('undo'), keys.titleSuffix('undo')]).toEqual(['', '']);
    expect(keys.titleSuffix('clip.make')).toBe(' (Ctrl+Shift+X)');
    expect(keys.bindingsOf('no.such')).toEqual([]);
  });

  it('stores no list equal to the defaults', async () => {
    const { keys, store } = bindings({ 'clip.make': ['x'] });
    expect(keys.changed('clip.make')).toBe(true);
    await keys.set({ 'clip.make': ['c'], 'cut.here': ['Ctrl+b'] });
    expect(store.value!.key_bindings).toEqual({ 'cut.here': ['Ctrl+b'] });
    expect(keys.changed('clip.make')).toBe(false);
    await keys.reset('cut.here');
    expect(store.value!.key_bindings).toEqual({});
    await keys.set({ undo: [] });
    await keys.resetAll();
    expect(store.updates.at(-1)).toEqual({ key_bindings: {} });
  });

  it('finds clashes, except keys both actions have by default', () => {
    const ids = (list: { id: string }[]) => list.map((a) => a.id);
    const { keys } = bindings({ 'clips.remove': ['Backspace'] });
    expect(ids(keys.conflicts('Delete', 'clip.make'))).toEqual(['library.remove', 'edit.remove', 'mark.remove']);
    expect(ids(keys.conflicts('Delete', 'clips.remove'))).toEqual([]);
    expect(ids(keys.conflicts('ctrl+z', 'clip.make'))).toEqual([]); // not a valid text
    expect(ids(keys.conflicts('Ctrl+Z', 'clip.make'))).toEqual(['undo']);
    expect(ids(keys.conflicts('k', 'no.such'))).toEqual([]);
  });
});

describe('key handling', () => {
  const { keys } = bindings();

  it('tells seeks and frame steps', () => {
    expect(seekSeconds(key('ArrowLeft', 's'), keys)).toBe(-1);
    expect(seekSeconds(key('l'), keys)).toBe(10);
    expect(seekSeconds(key('x'), keys)).toBeUndefined();
    expect(frameSteps(key('>', 's'), 30, keys)).toBe(10);
    expect(frameSteps(key(','), 30, keys)).toBe(-1);
    expect(frameSteps(key('ArrowRight'), 25, keys)).toBe(125);
    expect([isEscape(key('Escape', 's')), isEscape(key('Escape', 'c'))]).toEqual([true, false]);
    expect([printable(key('a', 's')), printable(key('a', 'c')), printable(key('Enter'))]).toEqual([true, false, false]);
  });

  it('plays, steps, seeks and leaves full screen', () => {
    const did: unknown[] = [];
    const player = {
      fullscreen: true,
      togglePlay: () => did.push('toggle'),
      seekBy: (s: number) => did.push(s),
      stepFrames: (n: number) => did.push(`step ${n}`),
      setFullscreen: (on: boolean) => did.push(`full ${on}`),
    };
    const handled = [key('Escape'), key(' '), key('.'), key('j'), key('F11'), key('q')].map((e) =>
      playKeys(e, player, keys),
    );
    expect(handled).toEqual([true, true, true, true, true, false]);
    expect(did).toEqual(['full false', 'toggle', 'step 1', -10, 'full false']);
    const noStep = { ...player, stepFrames: undefined, fullscreen: false };
    expect(playKeys(key('.'), noStep, keys)).toBe(false);
    expect(playKeys(key('Escape'), noStep, keys)).toBe(false);
  });

  it.each([
    ['in', 12, null, [10, 30], 60, { start: 12, end: 30 }],
    ['out', 12, null, [10, 30], 60, { start: 10, end: 12 }],
    ['in', 60, null, [], 60, undefined],
    ['out', 0, null, [], 60, undefined],
    ['in', 12, null, [12.0000001], 60, { start: 12, end: 60 }], // a cut at t does not count
    ['in', 5, { start: 2, end: 8 }, [], 60, { start: 5, end: 8 }],
    ['out', 1, { start: 2, end: 8 }, [], 60, { start: 1, end: 2 }],
    ['out', 2, { start: 2, end: 8 }, [], 60, undefined],
  ] as const)('inOut %s at %s', (which, t, sel, cuts, length, want) =>
    expect(inOut(which, t, sel, cuts, length)).toEqual(want),
  );
});

describe('legend', () => {
  const text = (sections: ReturnType<typeof buildLegend>) =>
    sections.map((s) => [s.heading, s.rows.map((r) => `${r.keys.join(' ')}: ${r.does}`)]);

  it('builds the VOD legend from the effective keys', () => {
    const { keys } = bindings({ 'seek.forward10': ['j'], 'selection.in': [], 'selection.out': [] });
    const got = text(buildLegend({ edit: false, canStep: false, keysOf: (id) => keys.bindingsOf(id) }));
    expect(got).toEqual([
      ['Playing', ['Space or K: play/pause', '← →: 5 s', 'Shift + ← →: 1 s', 'J J: 10 s']],
      [
        'Cutting',
        [
          'B: cut here',
          'C: clip the stretch',
          'Ctrl + C V: copy, paste',
          'T: transcribe',
          'Alt + drag: drag a clip out',
        ],
      ],
      [
        'Marks',
        [
          'M: highlight here',
          'N: chapter here',
          'Enter: rename',
          'Delete: remove',
          ', .: move a frame',
          'Shift + < >: move ten frames',
          '← → or J J: move 5 s or 10 s',
        ],
      ],
      [
        'More',
        [
          'Shift + M: mute',
          'Shift + C: captions',
          'F: full screen',
          'Ctrl + Z: undo',
          'Ctrl + Shift + Z: redo',
          'Esc: deselect',
        ],
      ],
    ]);
  });

  it('builds the edit legend and skips repeated key lists', () => {
    const { keys } = bindings({ 'seek.back10': ['ArrowLeft'], 'seek.forward10': ['ArrowRight'] });
    const got = text(buildLegend({ edit: true, canStep: true, keysOf: (id) => keys.bindingsOf(id) }));
    expect(got[0][1]).toContain(', .: a frame');
    expect(got[1][1]).toEqual([
      'B: cut here, or selection ends',
      'I O: selection start, end',
      'C: clip the stretch',
      'Ctrl + C V: copy, paste',
      'Ctrl + ← →: move the piece',
      'Delete: remove the stretch or piece',
      'E: render',
    ]);
    expect(got[2][1]).toContain('← →: move 5 s or 10 s');
  });
});
