import { describe, expect, it } from 'vitest';
import type { Vod } from '$lib/client/records';
import {
  libraryFound,
  offerLines,
  NOT_ASKED_AGAIN,
  UNREACHABLE,
  WrenfeedStore,
  type Offer,
  type WrenfeedUse,
} from './wrenfeed.svelte';

const vod = (id: number, title = `VOD ${id}`) => ({ id, title }) as Vod;
const offer = (o: Partial<Offer> = {}): Offer => ({
  available: 'available',
  up_to_date: false,
  local_transcript: false,
  newer: false,
  ...o,
});

// Every command answers at once unless the test holds it; calls are recorded in order.
function fake(
  answers: { offer?: unknown; check?: unknown; library?: unknown; fetch?: unknown; use?: WrenfeedUse } = {},
) {
  const calls: string[] = [];
  const toasts: string[] = [];
  const errors: string[] = [];
  const kept: string[] = [];
  const given = (key: keyof typeof answers, otherwise: unknown) => (key in answers ? answers[key] : otherwise);
  const answer = (v: unknown) => (v instanceof Error ? Promise.reject(v.message) : Promise.resolve(v));
  const held: Record<string, (() => void)[]> = {};
  let hold = '';
  const maybeHeld = (name: string, v: unknown) => {
    if (hold !== name) return answer(v);
    return new Promise<void>((r) => (held[name] ??= []).push(r)).then(() => answer(v));
  };
  const store = new WrenfeedStore({
    annotationsOffer: (id) => (
      calls.push(`offer ${id}`),
      maybeHeld('offer', given('offer', offer())) as Promise<Offer>
    ),
    checkAnnotations: (id) =>
      (calls.push(`check ${id}`),
      maybeHeld('check', given('check', { asked: true, can_have: true, offer: offer() }))) as never,
    checkLibraryAnnotations: () => (calls.push('library'), answer(answers.library) as never),
    fetchAnnotations: (id) => (calls.push(`fetch ${id}`), maybeHeld('fetch', given('fetch', {}))),
    readUse: () => (calls.push('settings'), Promise.resolve(answers.use ?? 'ask')),
    keepUse: (u) => kept.push(u),
    toast: (m) => toasts.push(m),
    errorToast: (m) => errors.push(m),
  });
  return {
    store,
    calls,
    toasts,
    errors,
    kept,
    hold: (name: string) => (hold = name),
    release: (name: string) => held[name]?.shift()?.(),
  };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('an offer after adding a VOD', () => {
  it.each([
    ['never', offer(), ['settings'], false, []],
    ['always', offer(), ['settings', 'offer 1', 'fetch 1'], false, ['Found a Wrenfeed for “VOD 1”, and used it.']],
    ['always', offer({ up_to_date: true }), ['settings', 'offer 1'], false, []],
    ['always', offer({ available: 'unknown' }), ['settings', 'offer 1'], false, []],
    ['ask', offer(), ['settings', 'offer 1'], true, []],
    ['ask', offer({ available: 'none' }), ['settings', 'offer 1'], false, []],
    ['ask', null, ['settings', 'offer 1'], false, []],
    ['ask', new Error('That VOD is gone.'), ['settings', 'offer 1'], false, []],
  ] as const)('with %s and offer %j sends %j', async (use, answer, calls, shown, toasts) => {
    const f = fake({ use, offer: answer });
    await f.store.offer(vod(1), true);
    expect(f.calls).toEqual(calls);
    expect(!!f.store.shown).toBe(shown);
    expect(f.toasts).toEqual(toasts);
    if (shown) expect(f.store.shown).toMatchObject({ afterAdd: true, unasked: null, vod: { id: 1 } });
  });

  it('with "always", a failed fetch says why in an error toast', async () => {
    const f = fake({ use: 'always', fetch: new Error('The annotations file gives no length for its VOD.') });
    await f.store.offer(vod(1, 'Finale'), true);
    expect(f.errors).toEqual([
      "Couldn't use the Wrenfeed for “Finale”. The annotations file gives no length for its VOD.",
    ]);
  });

  it('with "always", a second find while the first is fetched fetches once', async () => {
    const f = fake({ use: 'always' });
    f.hold('fetch');
    const first = f.store.offer(vod(1), true);
    await settle();
    await f.store.offer(vod(1), true);
    f.release('fetch');
    await first;
    expect(f.calls.filter((c) => c.startsWith('fetch'))).toEqual(['fetch 1']);
  });
});

describe('one offer at a time', () => {
  it('an offer while one is shown is dropped, not kept for later', async () => {
    const f = fake();
    await f.store.offer(vod(1), false);
    await f.store.offer(vod(2), true);
    expect(f.store.shown?.vod.id).toBe(1);
    f.store.close();
    await settle();
    expect(f.store.shown).toBeNull();
    expect(f.calls).toEqual(['offer 1', 'settings']);
  });

  it('of two offers asked at once, the first answered is shown and the other dropped', async () => {
    const f = fake();
    f.hold('offer');
    const one = f.store.offer(vod(1), false);
    const two = f.store.offer(vod(2), false);
    f.release('offer');
    f.release('offer');
    await Promise.all([one, two]);
    expect(f.store.shown?.vod.id).toBe(1);
  });

  it('a removed VOD takes its offer with it, another VOD leaves it', async () => {
    const f = fake();
    await f.store.offer(vod(1), false);
    f.store.removed(2);
    expect(f.store.shown?.vod.id).toBe(1);
    f.store.removed(1);
    expect(f.store.shown).toBeNull();
  });
});

describe('the gift button', () => {
  it.each([
    ['an offer', { asked: true, can_have: true, offer: offer() }, ['check 1'], null, []],
    [
      'no offer',
      { asked: true, can_have: true, offer: offer({ available: 'none' }) },
      ['check 1'],
      undefined,
      ["There's no Wrenfeed for this VOD any more."],
    ],
    ['asking off', { asked: false, can_have: true, offer: offer() }, ['check 1', 'offer 1'], NOT_ASKED_AGAIN, []],
    ['a refusal', new Error("Couldn't check for a Wrenfeed: timed out"), ['check 1', 'offer 1'], UNREACHABLE, []],
  ] as const)('with %s', async (_, check, calls, unasked, toasts) => {
    const f = fake({ check });
    await f.store.gift(vod(1));
    expect(f.calls).toEqual(calls);
    expect(f.toasts).toEqual(toasts);
    if (unasked === undefined) expect(f.store.shown).toBeNull();
    else expect(f.store.shown).toMatchObject({ afterAdd: false, unasked });
    expect(f.store.asking).toBe(false);
  });

  it("a second VOD's gift while the first one's check runs does nothing", async () => {
    const f = fake();
    f.hold('check');
    const first = f.store.gift(vod(1));
    expect(f.store.asking).toBe(true);
    await f.store.gift(vod(2));
    f.release('check');
    await first;
    expect(f.calls).toEqual(['check 1']);
    expect(f.store.shown?.vod.id).toBe(1);
  });

  it('an offer shown while the check ran wins', async () => {
    const f = fake();
    f.hold('check');
    const gift = f.store.gift(vod(1));
    await f.store.offer(vod(2), false);
    f.release('check');
    await gift;
    expect(f.store.shown?.vod.id).toBe(2);
  });
});

describe("the VOD menu's checks", () => {
  it.each([
    [
      'a VOD from another site',
      { asked: false, can_have: false, offer: null },
      'Wrenfeed is only for Twitch, YouTube and Kick VODs.',
    ],
    ['asking off', { asked: false, can_have: true, offer: null }, 'Wrenfeed is turned off in Settings › Privacy.'],
    [
      'no Wrenfeed',
      { asked: true, can_have: true, offer: offer({ available: 'none' }) },
      "There's no Wrenfeed for this VOD yet.",
    ],
    ['a refusal', new Error('That VOD is gone.'), 'That VOD is gone.'],
  ] as const)('%s toasts %j', async (_, check, toast) => {
    const f = fake({ check });
    await f.store.check(vod(1));
    expect(f.toasts).toEqual([toast]);
    expect(f.store.shown).toBeNull();
  });

  it('a Wrenfeed found is offered, and the VOD shows as checking until then', async () => {
    const f = fake();
    f.hold('check');
    const run = f.store.check(vod(1));
    expect([...f.store.checking]).toEqual([1]);
    await f.store.check(vod(1));
    f.release('check');
    await run;
    expect(f.calls).toEqual(['check 1', 'offer 1']);
    expect(f.store.shown).toMatchObject({ afterAdd: false, unasked: null });
    expect(f.store.checking.size).toBe(0);
  });

  it.each([
    [[], [], 'No new Wrenfeeds for the VODs in your library.'],
    [[4], [], 'Found a Wrenfeed for 1 VOD: use the gift button in the library.'],
    [[], [4, 5], 'Found newer Wrenfeeds for 2 VODs: use the gift button in the library.'],
    [[1, 2, 3], [4], 'Found Wrenfeeds for 3 VODs and a newer Wrenfeed for 1 VOD: use the gift button in the library.'],
  ])('the library check finding %j and newer %j', (found, newer, text) =>
    expect(libraryFound(found, newer)).toBe(text),
  );

  it.each([
    [{ asked: false, confirmed: [], found: [1], newer: [] }, 'Wrenfeed is turned off in Settings › Privacy.'],
    [
      { asked: true, confirmed: [], found: [1], newer: [] },
      'Found a Wrenfeed for 1 VOD: use the gift button in the library.',
    ],
    [new Error("Couldn't check for a Wrenfeed: Couldn't connect"), UNREACHABLE],
  ])('the library check answering %j toasts %j', async (library, toast) => {
    const f = fake({ library });
    await f.store.checkLibrary();
    expect(f.toasts).toEqual([toast]);
  });
});

describe('answering the offer', () => {
  it.each([
    ['after adding, ticked', true, true, ['always']],
    ['after adding, not ticked', true, false, []],
    ['asked for, ticked', false, true, []],
  ])('"Use" %s', async (_, afterAdd, ticked, kept) => {
    const f = fake();
    await f.store.offer(vod(1, 'Finale'), afterAdd);
    await f.store.use(ticked);
    expect(f.kept).toEqual(kept);
    expect(f.calls.at(-1)).toBe('fetch 1');
    expect(f.store.shown).toBeNull();
    expect(f.toasts).toEqual(['“Finale” has its Wrenfeed now.']);
  });

  it.each([
    ['after adding, ticked', true, true, ['never']],
    ['after adding, not ticked', true, false, []],
    ['asked for, ticked', false, true, []],
  ])('"Not now" %s fetches nothing', async (_, afterAdd, ticked, kept) => {
    const f = fake();
    await f.store.offer(vod(1), afterAdd);
    f.store.close(ticked);
    expect(f.kept).toEqual(kept);
    expect(f.calls).not.toContain('fetch 1');
    expect(f.store.shown).toBeNull();
  });

  it('is busy while fetching, and a second "Use" sends nothing', async () => {
    const f = fake();
    await f.store.offer(vod(1), false);
    f.hold('fetch');
    const run = f.store.use();
    expect(f.store.busy).toBe(true);
    await f.store.use();
    f.release('fetch');
    await run;
    expect(f.calls.filter((c) => c === 'fetch 1')).toHaveLength(1);
    expect(f.store.busy).toBe(false);
  });

  it('a failed fetch stays in the dialog as its error, and clears on the next try', async () => {
    const f = fake({ fetch: new Error('That VOD is gone.') });
    await f.store.offer(vod(1), false);
    await f.store.use();
    expect(f.store.shown?.vod.id).toBe(1);
    expect(f.store.error).toBe('That VOD is gone.');
    expect(f.toasts).toEqual([]);
    f.hold('fetch');
    const again = f.store.use();
    expect(f.store.error).toBeNull();
    f.release('fetch');
    await again;
  });

  it('a fetch that fails after the dialog closed says so in a toast', async () => {
    const f = fake({ fetch: new Error('That VOD is gone.') });
    await f.store.offer(vod(1), false);
    f.hold('fetch');
    const run = f.store.use();
    f.store.close();
    f.release('fetch');
    await run;
    expect(f.toasts).toEqual(['That VOD is gone.']);
    expect(f.store.error).toBeNull();
  });

  it('"Use" with nothing shown sends nothing', async () => {
    const f = fake();
    await f.store.use(true);
    expect(f.calls).toEqual([]);
    expect(f.kept).toEqual([]);
  });
});

describe('what the offer dialog says', () => {
  const A = 'A Wrenfeed is available for this VOD: a transcript, chapters and highlights.';
  it.each([
    [{}, null, false, A, false, 'Use'],
    [{ local_transcript: true }, null, false, A, true, 'Use'],
    [{ newer: true, local_transcript: true }, null, false, 'A newer Wrenfeed is available for this VOD.', true, 'Use'],
    [
      { up_to_date: true, local_transcript: true },
      null,
      false,
      'This VOD has the latest Wrenfeed already.',
      false,
      'Replace anyway',
    ],
    [
      { up_to_date: true },
      NOT_ASKED_AGAIN,
      false,
      'When last checked, this VOD had the latest Wrenfeed.',
      false,
      'Replace anyway',
    ],
    [{ newer: true }, UNREACHABLE, false, 'A newer Wrenfeed is available for this VOD.', false, 'Use'],
    [{ up_to_date: true }, null, true, 'This VOD has the latest Wrenfeed already.', false, 'Getting it…'],
  ] as const)('offer %j, note %j, busy %j', (o, unasked, busy, status, replacesLocal, primary) => {
    const lines = offerLines({ vod: vod(1), offer: offer(o), afterAdd: false, unasked }, busy);
    expect(lines).toEqual({ status, replacesLocal, stays: 'The chapters and highlights you made stay.', primary });
  });

  it('after adding, it says what was sent to find it', () => {
    expect(offerLines({ vod: vod(1), offer: offer(), afterAdd: true, unasked: null }, false).stays).toBe(
      "The chapters and highlights you made stay. To find it, Larkspool sent only the VOD's site and id.",
    );
  });
});
