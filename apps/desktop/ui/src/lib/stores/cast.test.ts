import { describe, expect, it } from 'vitest';
import {
  annotationsOf,
  BUILT_IN_AVATAR_BASE,
  CastStore,
  displayName,
  memberColor,
  memberIndex,
  roleLabel,
} from './cast.svelte';

describe('cast names', () => {
  it.each([
    ['Ana', 'ana', 'Ana'],
    ['Ana', ' ANA ', 'Ana'],
    ['Ana', 'Ana2', 'Ana (Ana2)'],
    ['Ana', null, 'Ana'],
  ])('%s playing as %s is %s', (name, player, want) => expect(displayName({ name, player })).toBe(want));

  it.each([
    ['tts', 'TTS'],
    [' TTS ', 'TTS'],
    ['streamer', 'Streamer'],
    ['', ''],
  ])('role %j reads %j', (role, want) => expect(roleLabel(role)).toBe(want));
});

describe('cast store', () => {
  function fake() {
    const asked: number[] = [];
    const answers: ((a: unknown) => void)[] = [];
    const refusals: ((e: unknown) => void)[] = [];
    let imported: (id: number) => void = () => {};
    const store = new CastStore({
      vodAnnotations: (id) => {
        asked.push(id);
        return new Promise((resolve, reject) => {
          answers.push(resolve);
          refusals.push(reject);
        });
      },
      annotationsImported: (h) => {
        imported = h;
      },
    });
    return { store, asked, answers, refusals, imported: (id: number) => imported(id) };
  }
  const ana = { name: 'Ana', player: null, aliases: [], role: 'streamer', account: null };

  it('asks once per VOD and keeps the answer', async () => {
    const f = fake();
    f.store.load(1);
    f.store.load(1);
    expect(f.asked).toEqual([1]);
    f.answers[0]({ cast: [ana], activity: [], povs: [], contexts: [] });
    await expect.poll(() => f.store.of(1)?.cast.map((m) => m.name)).toEqual(['Ana']);
  });

  it('a refusal leaves the VOD without a cast', async () => {
    const f = fake();
    f.store.load(2);
    f.refusals[0](new Error('Unknown command: vod_annotations'));
    await Promise.resolve();
    expect(f.store.of(2)).toBeNull();
  });

  it('annotations imported again are asked for again', async () => {
    const f = fake();
    f.store.load(3);
    f.answers[0](null);
    f.imported(3);
    f.imported(4); // never shown: not asked
    expect(f.asked).toEqual([3, 3]);
    f.answers[1]({ cast: [ana] });
    await expect.poll(() => f.store.of(3)?.cast.length).toBe(1);
  });
});

describe('cast store lookups and pictures', () => {
  const answer = {
    cast: [
      {
        name: 'Ana',
        aliases: ['Annie'],
        role: 'streamer',
        player: 'Nan',
        account: { platform: 'twitch', login: 'ana' },
        streamer: 'ana',
      },
      { name: 'Bo', aliases: [], role: 'guest' },
      { name: 7, aliases: [], role: 'guest' },
      'junk',
    ],
    activity: [
      { start: 0, end: 5, kind: 'game', name: 'Chess' },
      { start: 'x', end: 5, kind: 'game' },
    ],
    povs: [
      {
        player: 'Bo',
        account: { platform: 'kick', login: 'bo' },
        video: { platform: 'kick', id: 'v1' },
        start: '2024-01-01T00:00:00Z',
        duration: 60,
      },
      { player: 'x' },
    ],
    contexts: ['nopixel', 3],
  };

  it('keeps what reads and drops the rest, item by item', () => {
    const a = annotationsOf(answer)!;
    expect([
      a.cast.map((m) => m.name),
      a.cast[0].streamer,
      a.cast[1].account,
      a.activity.length,
      a.povs.map((p) => p.video.id),
      a.contexts,
    ]).toEqual([['Ana', 'Bo'], 'ana', null, 1, ['v1'], ['nopixel']]);
    expect(annotationsOf({ cast: 'none' })).toBeNull();
  });

  it.each([
    ['Ana', 0, '#2f7de1'],
    ['annie', 0, '#2f7de1'],
    [' ANNIE ', 0, '#2f7de1'],
    ['BO', 1, '#d9534f'],
    ['Nan', -1, null],
    ['', -1, null],
  ])("a loaded VOD's speaker %j is member %i", async (name, index, colour) => {
    const store = new CastStore({ vodAnnotations: async () => answer, annotationsImported: () => {} });
    store.load(9);
    await expect.poll(() => store.of(9)?.cast.length).toBe(2);
    const cast = store.of(9)!.cast;
    expect([memberIndex(cast, name), memberColor(cast, name)]).toEqual([index, colour]);
  });

  function withSettings(settings: { load_cast_pictures?: boolean } | undefined, base: () => Promise<unknown>) {
    let asked = 0;
    let loads = 0;
    const store = new CastStore({
      vodAnnotations: async () => null,
      annotationsImported: () => {},
      settings: () => settings,
      loadSettings: async () => void loads++,
      avatarBase: () => (asked++, base()),
    });
    return { store, asked: () => asked, loads: () => loads };
  }

  it.each([
    [
      'the program names a base',
      { load_cast_pictures: true },
      () => Promise.resolve('http://127.0.0.1:9/pics'),
      'http://127.0.0.1:9/pics',
    ],
    ['it names none', {}, () => Promise.resolve(null), BUILT_IN_AVATAR_BASE],
    ['it fails', {}, () => Promise.reject('no'), BUILT_IN_AVATAR_BASE],
  ])('the avatar base when %s', async (_name, settings, base, want) => {
    const f = withSettings(settings, base);
    expect(f.store.avatarBase()).toBeNull();
    await expect.poll(() => f.store.avatarBase()).toBe(want);
    expect([f.asked(), f.loads()]).toEqual([1, 1]);
  });

  it('no avatar base while pictures are off or the settings are unread', async () => {
    let settings: { load_cast_pictures?: boolean } | undefined = { load_cast_pictures: true };
    const store = new CastStore({
      vodAnnotations: async () => null,
      annotationsImported: () => {},
      settings: () => settings,
      avatarBase: async () => 'http://127.0.0.1:9/pics',
    });
    await expect.poll(() => store.avatarBase()).toBe('http://127.0.0.1:9/pics');
    settings = { load_cast_pictures: false };
    expect(store.avatarBase()).toBeNull();
    settings = undefined;
    expect(store.avatarBase()).toBeNull();
  });

  it('counts imports per VOD and reloads their marks', () => {
    let imported: (id: number) => void = () => {};
    const reloaded: number[] = [];
    const store = new CastStore({
      vodAnnotations: async () => null,
      annotationsImported: (h) => void (imported = h),
      reloadMarks: (id) => reloaded.push(id),
    });
    imported(5);
    imported(5);
    imported(6);
    expect([store.imports(5), store.imports(6), store.imports(7), reloaded]).toEqual([2, 1, 0, [5, 5, 6]]);
  });
});
