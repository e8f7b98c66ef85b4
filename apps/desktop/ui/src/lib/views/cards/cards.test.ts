import { describe, expect, it } from 'vitest';
import type { Vod } from '$lib/client/records';
import type { CastMember, Pov } from '$lib/util/people';
import { account, readCard, readIndex } from './cardFiles';
import { CardCache } from './cards.svelte';
import { cardView, streamerRequest, streamLink } from './cardView';

const card = (more: Record<string, unknown> = {}) => ({ format: 'larkspool-streamer', version: 1, id: 'ana', ...more });
const m = (more: Partial<CastMember> = {}): CastMember => ({
  name: 'Ana',
  player: null,
  aliases: [],
  role: 'streamer',
  account: null,
  ...more,
});

describe('card files', () => {
  it.each([
    ['the card asked for', card(), 'ana', true],
    ['another id', card({ id: 'bo' }), 'ana', false],
    ['version 2', card({ version: 2 }), 'ana', false],
    ['another format', card({ format: 'larkspool-streamers' }), 'ana', false],
    ['not an object', [card()], 'ana', false],
    ['an id with capitals', card({ id: 'Ana' }), 'Ana', false],
  ])('%s', (_name, file, id, accepted) => expect(readCard(file, id) !== null).toBe(accepted));

  it.each([
    [{ platform: ' Twitch ', login: ' ana_1 ' }, 'twitch:ana_1'],
    [{ platform: 'youtube', login: '@ana.b' }, 'youtube:@ana.b'],
    [{ platform: 'kick', login: '@ana' }, null],
    [{ platform: 'twitch', login: '...' }, null],
    [{ platform: 'twitch', login: 'a b' }, null],
    [{ platform: 'vimeo', login: 'ana' }, null],
    [{ platform: 'twitch' }, null],
  ])('account %j', (a, want) => {
    const got = account(a);
    expect(got ? `${got.platform}:${got.login}` : null).toBe(want);
  });

  it('keeps the fields that pass, each on its own', () => {
    const sixty = Array.from({ length: 60 }, (_, i) => ({ platform: 'twitch', login: `c${i}` }));
    const read = readCard(
      card({
        name: '  Ana  ',
        avatar: { platform: 'kick', login: 'x y' },
        channels: [{ platform: 'twitch', login: 'ANA' }, { platform: 'twitch', login: 'ana' }, 'junk', ...sixty],
        aliases: ['Annie', '', 'Annie', 'x'.repeat(201), 5],
        socials: [
          { url: 'https://www.x.com/ana/', label: ' ' },
          { url: 'http://x.com' },
          { url: 'javascript:alert(1)' },
          { url: 'https://bsky.app/a', label: 'Bluesky' },
        ],
        contexts: {
          nopixel: {
            characters: [
              { name: 'Mia', wiki: 'https://wiki.test/Mia' },
              { name: 'Zed', wiki: 'http://wiki.test/Zed' },
              { name: '' },
            ],
          },
          other: { title: 'Other City', characters: [{ name: 'Q' }] },
          empty: { title: 'Empty', characters: [] },
          'Bad Id': { characters: [{ name: 'R' }] },
        },
      }),
      'ana',
    )!;
    expect(read.name).toBe('Ana');
    expect(read.avatar).toBeNull();
    // Of the first 50 entries: ANA (ana is the same), junk skipped, then c0..c46.
    expect(read.channels.length).toBe(48);
    expect(read.channels.at(-1)?.login).toBe('c46');
    expect(read.aliases).toEqual(['Annie']);
    expect(read.socials).toEqual([
      { url: 'https://www.x.com/ana/', label: null },
      { url: 'https://bsky.app/a', label: 'Bluesky' },
    ]);
    expect(read.contexts).toEqual([
      {
        id: 'nopixel',
        title: 'NoPixel',
        characters: [
          { name: 'Mia', wiki: 'https://wiki.test/Mia' },
          { name: 'Zed', wiki: null },
        ],
      },
      { id: 'other', title: 'Other City', characters: [{ name: 'Q', wiki: null }] },
    ]);
  });

  it.each([
    [
      { format: 'larkspool-streamers', version: 1, accounts: { 'Twitch/Ana': ' ana ', 'kick/bo': 'Not An Id' } },
      [['twitch/ana', 'ana']],
    ],
    [{ format: 'larkspool-streamers', version: 2, accounts: { 'twitch/ana': 'ana' } }, null],
    [{ format: 'larkspool-streamer', version: 1, accounts: {} }, null],
  ])('index %j', (file, want) => {
    const got = readIndex(file);
    expect(got ? [...got] : null).toEqual(want);
  });
});

describe('card view', () => {
  const kick = { platform: 'kick', login: 'ana' };
  const yt = { platform: 'youtube', login: '@ana' };
  it('without a card: the member alone', () => {
    const v = cardView({ member: m({ aliases: ['ana', ' ', 'Annie'], account: kick }), name: 'Ana' }, null, [
      'nopixel',
    ]);
    expect(v).toEqual({ name: 'Ana', avatar: kick, aliases: ['Annie'], channels: [kick], socials: [], sections: [] });
  });

  it("with a card: its names, the member's account added, a Kick picture before a YouTube channel", () => {
    const file = readCard(
      card({
        name: 'Ana Real',
        channels: [yt],
        aliases: ['ana real', 'Nan'],
        socials: [{ url: 'https://www.x.com/ana/' }],
        contexts: { nopixel: { characters: [{ name: 'Mia' }] }, other: { characters: [{ name: 'Q' }] } },
      }),
      'ana',
    );
    const v = cardView({ member: m({ aliases: ['Annie'], account: kick }), name: 'Ana' }, file, [
      'nopixel',
      'nopixel',
      'gone',
    ]);
    expect(v).toEqual({
      name: 'Ana Real',
      avatar: kick,
      aliases: ['Nan'],
      channels: [yt, kick],
      socials: [{ href: 'https://www.x.com/ana/', label: 'x.com/ana' }],
      sections: [{ id: 'nopixel', title: 'NoPixel', characters: [{ name: 'Mia', wiki: null }] }],
    });
  });

  it("a VOD's streamer: from its cast, else from its channel", () => {
    const vod = {
      platform: 'twitch',
      url: 'https://www.twitch.tv/videos/1',
      channel: 'Bo',
      channel_login: 'bo',
      channel_url: null,
    } as Vod;
    const bo = m({ name: 'Bo', role: 'guest', account: { platform: 'twitch', login: 'bo' } });
    const r = streamerRequest(vod, [m(), bo]);
    expect([r.member, r.name, r.color, r.account, r.page]).toEqual([
      bo,
      'Bo',
      '#d9534f',
      { platform: 'twitch', login: 'bo' },
      null,
    ]);
    expect(streamerRequest(vod, []).member).toEqual(m({ name: 'Bo', account: { platform: 'twitch', login: 'bo' } }));
  });
});

describe('stream link', () => {
  const twitch = { platform: 'twitch', login: 'Bo' };
  const pov = (
    start: string,
    duration: number,
    video = { platform: 'twitch', id: 'v77' },
    account = { platform: 'twitch', login: ' bo ' },
  ): Pov => ({
    player: 'Bo',
    account,
    video,
    start,
    duration,
  });
  const vod = { started_at: '2024-05-01T10:00:00Z' };
  const bo = m({ name: 'Bo', account: twitch });
  const link = (
    member: CastMember,
    povs: Pov[],
    moment: number | null = 100,
    library: { id: number; platform: string; platform_id: string }[] = [],
    open = (_id: number, _t: number) => {},
  ) => streamLink(member, vod, moment, povs, library, open);

  it.each([
    [
      'a stream on at the moment, on Twitch',
      [pov('2024-05-01T09:59:00Z', 600)],
      'https://www.twitch.tv/videos/77?t=0h2m40s',
      "Bo's stream at 2:40 · twitch.tv",
    ],
    [
      'the moment exactly at its end',
      [pov('2024-05-01T10:00:40Z', 60)],
      'https://www.twitch.tv/videos/77?t=0h1m0s',
      "Bo's stream at 1:00 · twitch.tv",
    ],
    [
      'the later of two streams',
      [pov('2024-05-01T09:00:00Z', 7200), pov('2024-05-01T10:01:00Z', 600, { platform: 'twitch', id: '88' })],
      'https://www.twitch.tv/videos/88?t=0h0m40s',
      "Bo's stream at 0:40 · twitch.tv",
    ],
    [
      'YouTube',
      [pov('2024-05-01T10:00:00Z', 600, { platform: 'youtube', id: 'abc' })],
      'https://www.youtube.com/watch?v=abc&t=100s',
      "Bo's stream at 1:40 · youtube.com",
    ],
    [
      'Kick',
      [pov('2024-05-01T10:00:00Z', 600, { platform: 'kick', id: 'k1' })],
      'https://kick.com/bo/videos/k1',
      "Bo's stream at 1:40 · kick.com, from its start",
    ],
  ])('%s', (_name, povs, href, title) => {
    const l = link(bo, povs)!;
    expect([l.href, l.title, l.outside, !!l.pov]).toEqual([href, title, true, true]);
  });

  it.each([
    ['a stream that started 10 s after the moment', [pov('2024-05-01T10:01:50Z', 600)]],
    ["another account's stream", [pov('2024-05-01T10:00:00Z', 600, undefined, { platform: 'kick', login: 'bo' })]],
  ])('%s: the channel page, no stream', (_name, povs) => {
    const l = link(bo, povs)!;
    expect([l.href, l.title, l.pov]).toEqual(['https://www.twitch.tv/Bo', 'twitch.tv/Bo', null]);
  });

  it('no moment, a voice or no account: no stream', () => {
    expect(link(bo, [pov('2024-05-01T10:00:00Z', 600)], null)?.pov).toBeNull();
    expect(link(m({ role: 'tts', account: twitch }), [])).toBeNull();
    expect(link(m(), [])).toBeNull();
  });

  it('a stream in the library opens there, at its moment', () => {
    const opened: [number, number][] = [];
    const l = link(
      bo,
      [pov('2024-05-01T09:59:00Z', 600)],
      100,
      [{ id: 4, platform: 'twitch', platform_id: '77' }],
      (id, t) => opened.push([id, t]),
    )!;
    expect([l.title, l.outside]).toEqual(["Bo's stream at 2:40 · in your library", false]);
    l.follow!();
    expect(opened).toEqual([[4, 160]]);
  });
});

describe('card cache', () => {
  function program(cards: Record<string, () => Promise<unknown>>, index: () => Promise<unknown> = async () => null) {
    const asked: string[] = [];
    const cache = new CardCache({
      streamerCard: (id) => (asked.push(id), cards[id]()),
      streamerIndex: () => (asked.push('index'), index()),
    });
    return { cache, asked };
  }

  it('asks once per id, also while the first question waits', async () => {
    const p = program({ ana: async () => card() });
    const [a, b] = await Promise.all([p.cache.card('ana'), p.cache.card('ana')]);
    expect([a?.id, b?.id, p.asked]).toEqual(['ana', 'ana', ['ana']]);
  });

  it('a failed question is asked again; an unacceptable file is not', async () => {
    let fails = true;
    const p = program({
      ana: () => (fails ? Promise.reject('down') : Promise.resolve(card())),
      bo: async () => card(),
    });
    expect(await p.cache.card('ana')).toBeNull();
    fails = false;
    expect((await p.cache.card('ana'))?.id).toBe('ana');
    expect(await p.cache.card('bo')).toBeNull();
    expect(await p.cache.card('bo')).toBeNull();
    expect(p.asked).toEqual(['ana', 'ana', 'bo']);
  });

  it("finds the id by the member's own, else by the index; fresh asks both again", async () => {
    const p = program({ ana: async () => card(), bo: async () => card({ id: 'bo' }) }, async () => ({
      format: 'larkspool-streamers',
      version: 1,
      accounts: { 'twitch/bo': 'bo' },
    }));
    expect((await p.cache.of({ streamer: 'ana' }, { platform: 'twitch', login: 'bo' }))?.id).toBe('ana');
    expect((await p.cache.of({ streamer: 'Not an id' }, { platform: 'twitch', login: 'BO' }))?.id).toBe('bo');
    expect(await p.cache.of({}, null)).toBeNull();
    expect((await p.cache.fresh({}, { platform: 'twitch', login: 'bo' }))?.id).toBe('bo');
    expect(p.asked).toEqual(['ana', 'index', 'bo', 'index', 'bo']);
  });
});
