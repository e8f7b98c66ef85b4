import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { KeptChoices } from './choices';
import { ClipFormatPrompt, cantSwitchText, doneText, promptText } from './clipFormat.svelte';
import { confirmQuestion, threeWayQuestion } from './questions';
import { isOn, SettingsStore, wrenfeedUse, type Settings } from './settings.svelte';
import { Toasts } from './toasts.svelte';
import { ToastedError } from './toastedError.svelte';

const tick = () => new Promise((r) => setTimeout(r, 0));

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const DEFAULTS = {
  theme: 'system',
  show_keys: false,
  suggest_mov_for_resolve: true,
  key_bindings: {},
} as unknown as Settings;

function settingsProgram(initial: Partial<Settings> = {}) {
  const saves: { settings: Settings; done: ReturnType<typeof deferred> }[] = [];
  let loads = 0;
  let loadFails = false;
  const kept = new Map<string, string>();
  const store = new SettingsStore(
    {
      getSettings: async () => {
        loads++;
        if (loadFails) throw "get_settings isn't available in this build yet.";
        return { ...DEFAULTS, ...initial };
      },
      setSettings: (s) => {
        const done = deferred();
        saves.push({ settings: s, done });
        return done.promise;
      },
      resetSettings: async () => ({ ...DEFAULTS }),
    },
    { get: (k) => kept.get(k), keep: (k, v) => void kept.set(k, v) },
  );
  return {
    store,
    saves,
    kept,
    loads: () => loads,
    failLoads: (on: boolean) => (loadFails = on),
  };
}

describe('settings store', () => {
  it('sends quick updates one at a time, the later with both changes', async () => {
    const p = settingsProgram();
    await p.store.load();
    const first = p.store.update({ theme: 'dark' });
    const second = p.store.update((now) => ({ show_keys: !now.show_keys }));
    await tick();
    expect(p.store.value).toMatchObject({ theme: 'dark', show_keys: true }); // shown at once
    expect(p.saves.length).toBe(1);
    expect(p.saves[0].settings).toMatchObject({ theme: 'dark', show_keys: true });
    p.saves[0].done.resolve(null);
    await first;
    await tick();
    expect(p.saves.length).toBe(2);
    expect(p.saves[1].settings).toMatchObject({ theme: 'dark', show_keys: true, suggest_mov_for_resolve: true });
    p.saves[1].done.reject('settings.json is read-only.');
    await second;
    expect(p.store.error).toBe('settings.json is read-only.');
    expect(p.store.value).toMatchObject({ theme: 'dark' }); // the optimistic value stays
    const third = p.store.update({ theme: 'light' });
    await tick();
    p.saves[2].done.resolve(null);
    await third;
    expect(p.store.error).toBeUndefined();
  });

  it('merges what a function gives, not substitutes it', async () => {
    const p = settingsProgram({ show_keys: true });
    const seen: Settings[] = [];
    p.store.onSaved((s) => seen.push(s));
    const done = p.store.update((now) => ({ theme: now.show_keys ? 'dark' : 'light' }));
    await tick();
    p.saves[0].done.resolve(null);
    await done;
    expect(seen).toEqual([{ ...DEFAULTS, show_keys: true, theme: 'dark' }]);
  });

  it('loads once, asks again after a failure, and does nothing without a record', async () => {
    const p = settingsProgram();
    p.failLoads(true);
    await expect(p.store.load()).rejects.toBe("get_settings isn't available in this build yet.");
    expect(p.store.error).toBe("get_settings isn't available in this build yet.");
    await p.store.update({ theme: 'dark' });
    expect(p.saves.length).toBe(0);
    p.failLoads(false);
    await Promise.all([p.store.load(), p.store.load()]);
    await p.store.load();
    expect(p.loads()).toBe(3);
  });

  it('moves an old kept choice into the settings once', async () => {
    const p = settingsProgram();
    p.kept.set('larkspool.resolveHintSeen', 'true');
    p.kept.set('larkspool.clipNoteHidden', 'false');
    await p.store.load();
    await tick();
    expect(p.saves.length).toBe(1);
    expect(p.saves[0].settings.suggest_mov_for_resolve).toBe(false);
    expect(p.saves[0].settings).not.toHaveProperty('ask_before_downloading', false);
    p.saves[0].done.resolve(null);
    await tick();
    expect(p.kept.get('larkspool.resolveHintSeen')).toBe('in settings');
    expect(p.kept.get('larkspool.clipNoteHidden')).toBe('false');
  });

  it('reads booleans as on unless exactly false', () => {
    expect(isOn(undefined, 'show_keys')).toBe(true);
    expect(isOn({} as Settings, 'show_keys')).toBe(true);
    expect(isOn({ show_keys: false } as Settings, 'show_keys')).toBe(false);
    expect(wrenfeedUse({} as Settings)).toBe('ask');
    expect(wrenfeedUse({ use_wrenfeed: 'never' } as Settings)).toBe('never');
  });
});

describe('kept choices', () => {
  function choicesProgram(kept: unknown, old: Record<string, string> = {}) {
    const writes: [string, string, ReturnType<typeof deferred>][] = [];
    let read = false;
    const storage = {
      get length() {
        read = true;
        return Object.keys(old).length;
      },
      key: (i: number) => Object.keys(old)[i] ?? null,
      getItem: (k: string) => old[k] ?? null,
    } as Storage;
    const choices = new KeptChoices(
      {
        kept: async () => {
          if (kept instanceof Error) throw kept;
          return kept;
        },
        keep: (key, value) => {
          const d = deferred();
          writes.push([key, value, d]);
          return d.promise;
        },
      },
      () => storage,
    );
    return { choices, writes, wasRead: () => read };
  }

  it('copies the old browser choices once, into an empty file', async () => {
    const p = choicesProgram({}, { 'larkspool.volume': '0.5', other: 'x', 'larkspool.empty': '' });
    await p.choices.load();
    expect(p.choices.get('larkspool.volume')).toBe('0.5');
    expect(p.writes.map(([k, v]) => [k, v])).toEqual([['larkspool.volume', '0.5']]);

    const q = choicesProgram({ 'larkspool.pane': 'hidden' }, { 'larkspool.volume': '0.5' });
    await q.choices.load();
    expect(q.wasRead()).toBe(false);
    expect(q.choices.get('larkspool.volume')).toBeUndefined();

    const failed = choicesProgram(new Error('kept_choices failed'), { 'larkspool.speed': '2' });
    await failed.choices.load();
    expect(failed.choices.get('larkspool.speed')).toBe('2');
  });

  it('writes one at a time, only the latest value, skipping repeats', async () => {
    const p = choicesProgram({ 'larkspool.pane': 'shown' });
    await p.choices.load();
    p.choices.keep('larkspool.pane', 'shown'); // the same again: nothing
    expect(p.writes.length).toBe(0);
    p.choices.keep('larkspool.volume', '0.1');
    p.choices.keep('larkspool.volume', '0.2');
    p.choices.keep('larkspool.pane', 'hidden');
    p.choices.keep('larkspool.volume', '0.3');
    expect(p.writes.map(([k, v]) => [k, v])).toEqual([['larkspool.volume', '0.1']]);
    p.writes[0][2].reject('disk full'); // a failed write is dropped
    await tick();
    p.writes[1][2].resolve(null);
    await tick();
    expect(p.writes.map(([k, v]) => [k, v])).toEqual([
      ['larkspool.volume', '0.1'],
      ['larkspool.pane', 'hidden'],
      ['larkspool.volume', '0.3'],
    ]);
  });

  it('reads numbers only within their range', async () => {
    const p = choicesProgram({ a: '0.5', b: '7', c: 'loud', d: '' });
    await p.choices.load();
    expect(['a', 'b', 'c', 'd', 'e'].map((k) => p.choices.number(k, 0, 1))).toEqual([
      0.5,
      undefined,
      undefined,
      undefined,
      undefined,
    ]);
  });
});

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('hides a toast after 6 s unless a newer one replaced it', () => {
    const t = new Toasts();
    const first = t.show('Copied.');
    vi.advanceTimersByTime(5000);
    const second = t.show('Saved.');
    vi.advanceTimersByTime(1500);
    expect(t.shown).toMatchObject({ message: 'Saved.', seq: second });
    expect(second).toBe(first + 1);
    vi.advanceTimersByTime(4500);
    expect(t.shown).toBeUndefined();
  });

  it('keeps the toast up and its first timer for the same message', () => {
    const t = new Toasts();
    const seq = t.show('Copied.');
    vi.advanceTimersByTime(4000);
    expect(t.showUnlessUp('Copied.')).toBe(seq);
    vi.advanceTimersByTime(2000);
    expect(t.shown).toBeUndefined();
    t.error('Copied.');
    expect(t.showUnlessUp('Copied.')).not.toBe(seq); // an error is replaced
  });

  it('keeps error and stay toasts, and drops only its own', () => {
    const t = new Toasts();
    const old = t.error('That VOD is gone.');
    vi.advanceTimersByTime(60_000);
    expect(t.shown).toMatchObject({ message: 'That VOD is gone.', error: true });
    const now = t.stay('Working…');
    t.drop(old);
    expect(t.shown?.seq).toBe(now);
    t.drop(now);
    expect(t.shown).toBeUndefined();
  });
});

describe("a store's error toast", () => {
  it('replaces its own toast, takes it back on null, and leaves a newer one of others', () => {
    const t = new Toasts();
    const e = new ToastedError(t);
    e.set('That VOD is gone.');
    e.set('That clip is gone.');
    expect([e.text, t.shown?.message]).toEqual(['That clip is gone.', 'That clip is gone.']);
    e.set(null);
    expect([e.text, t.shown]).toEqual([null, undefined]);
    e.set('That edit is gone.');
    t.show('Copied.');
    e.set(null);
    expect(t.shown?.message).toBe('Copied.');
  });
});

describe('questions', () => {
  it('asks with custom buttons and reads the answer', async () => {
    const asked: unknown[] = [];
    const ask = (answer: unknown) => async (command: string, args: Record<string, unknown>) => {
      asked.push([command, args]);
      if (answer instanceof Error) throw answer;
      return answer;
    };
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await confirmQuestion(ask('Remove'), 'Remove “A”?', 'Remove')).toBe(true);
    expect(asked[0]).toEqual([
      'plugin:dialog|message',
      { message: 'Remove “A”?', kind: 'warning', buttons: { OkCancelCustom: ['Remove', 'Cancel'] } },
    ]);
    expect(await confirmQuestion(ask('Keep'), 'm', 'Remove', 'Keep')).toBe(false);
    expect(await confirmQuestion(ask(true), 'm', 'Remove')).toBe(true);
    expect(await confirmQuestion(ask(new Error('no window')), 'm', 'Remove')).toBe(false);
    expect(await threeWayQuestion(ask('Delete it too'), 'm', 'Delete it too', 'Keep it', 'Cancel')).toBe(
      'Delete it too',
    );
    expect(await threeWayQuestion(ask('Cancel'), 'm', 'Delete it too', 'Keep it', 'Cancel')).toBeUndefined();
    expect(await threeWayQuestion(ask(new Error('no window')), 'm', 'a', 'b', 'c')).toBeUndefined();
    expect(err).toHaveBeenCalledWith("couldn't ask", expect.anything());
    err.mockRestore();
  });
});

describe('clip-format prompt', () => {
  it('writes its texts', () => {
    const table: [Parameters<typeof promptText>, string][] = [
      [
        ['refused', 3, 'clip'],
        "DaVinci Resolve can't open MP4 clips on Linux, so the clips weren't dropped there. MOV clips work.",
      ],
      [
        ['refused', 1, 'clip'],
        "DaVinci Resolve can't open MP4 clips on Linux, so the clip wasn't dropped there. MOV clips work.",
      ],
      [
        ['refused', 2, 'edit'],
        "DaVinci Resolve can't open MP4 clips on Linux, so the edit wasn't dropped there. MOV clips work.",
      ],
      [['maybe', 2, 'clip'], "Dropping in DaVinci Resolve? It can't open MP4 clips on Linux. MOV clips work."],
    ];
    for (const [args, text] of table) expect(promptText(...args)).toBe(text);
    expect(doneText('refused', 3, 'clip')).toBe('Clips are MOV now. Drag them again from the clip bar.');
    expect(doneText('maybe', 1, 'clip')).toBe('Clips are MOV now. Drag it again.');
    expect(doneText('maybe', 1, 'edit')).toBe("Clips are MOV now. Drag the edit again once it's rendered.");
    expect(cantSwitchText({ missing: ['h265'], own: true })).toBeUndefined();
    expect(cantSwitchText({ missing: ['dnxhr', 'prores'], own: true })).toBe(
      "Larkspool's ffmpeg can't make MOV clips.",
    );
    expect(cantSwitchText({ missing: ['dnxhr'], own: false })).toBe(
      "Your system's ffmpeg can't make MOV DNxHR, so pick MOV ProRes in Settings › Encoding.",
    );
  });

  function promptProgram(codecs: Promise<{ missing?: string[]; own?: boolean }>) {
    const updates: unknown[] = [];
    const toasts: string[] = [];
    const prompt = new ClipFormatPrompt({
      missingClipCodecs: () => codecs,
      update: async (c) => void updates.push(c),
      showUnlessUp: (m) => toasts.push(m),
    });
    return { prompt, updates, toasts };
  }

  it('switches to MOV and says how to drag again', async () => {
    const p = promptProgram(Promise.resolve({ missing: [], own: true }));
    let remade = 0;
    p.prompt.show('refused', 3, () => remade++);
    await p.prompt.answer(true, false);
    expect(p.updates).toEqual([{ clip_codec: 'dnxhr', clip_format: 'mov' }]);
    expect(remade).toBe(1);
    expect(p.toasts).toEqual(['Clips are MOV now. Drag them again from the clip bar.']);
    expect(p.prompt.shown).toBeUndefined();
  });

  it('says why it cannot switch, changing only the asking', async () => {
    const p = promptProgram(Promise.resolve({ missing: ['dnxhr', 'prores'], own: true }));
    p.prompt.show('maybe', 1);
    await tick();
    expect(p.prompt.cantSwitch).toBe("Larkspool's ffmpeg can't make MOV clips.");
    await p.prompt.answer(true, true);
    expect(p.toasts).toEqual(["Larkspool's ffmpeg can't make MOV clips."]);
    expect(p.updates).toEqual([{ suggest_mov_for_resolve: false }]);
  });

  it('changes nothing for Not now, and counts a failed question as nothing missing', async () => {
    const p = promptProgram(Promise.reject('ffmpeg is gone.'));
    p.prompt.show('maybe', 1);
    await p.prompt.answer(false, false);
    expect(p.updates).toEqual([]);
    p.prompt.show('maybe', 1);
    await p.prompt.answer(true, false);
    expect(p.updates).toEqual([{ clip_codec: 'dnxhr', clip_format: 'mov' }]);
  });

  it('ignores a late codec answer for an older prompt', async () => {
    const late = deferred<{ missing: string[] }>();
    let answers = [late.promise, Promise.resolve({ missing: [] as string[] })];
    const prompt = new ClipFormatPrompt({
      missingClipCodecs: () => answers.shift()!,
      update: async () => {},
      showUnlessUp: () => 0,
    });
    prompt.show('maybe', 1);
    prompt.show('maybe', 2);
    late.resolve({ missing: ['dnxhr'] });
    await tick();
    expect(prompt.cantSwitch).toBeUndefined();
    answers = [];
  });
});
