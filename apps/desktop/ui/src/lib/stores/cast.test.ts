import { describe, expect, it } from 'vitest';
import { CastStore, displayName, roleLabel } from './cast.svelte';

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
