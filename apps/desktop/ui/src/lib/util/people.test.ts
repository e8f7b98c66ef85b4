import { describe, expect, it } from 'vitest';
import {
  activityColor,
  activityLabel,
  avatarUrl,
  channelAccount,
  channelLink,
  channelPage,
  initial,
  memberBy,
  memberColor,
  memberIndex,
  memberSubtitle,
  speakerRuns,
  streamerOf,
  timeGroups,
  type CastMember,
} from './people';

const m = (name: string, more: Partial<CastMember> = {}): CastMember => ({
  name,
  player: null,
  aliases: [],
  role: 'guest',
  account: null,
  ...more,
});
const vod = (v: Record<string, unknown>) =>
  ({
    platform: 'twitch',
    url: 'https://www.twitch.tv/videos/1',
    channel: null,
    channel_login: null,
    channel_url: null,
    ...v,
  }) as never;

describe('names and colours', () => {
  const cast = [m('Ana', { aliases: ['Annie', ' Nana '] }), m('Bo'), m('Cy', { aliases: ['ana'] })];
  it.each([
    ['Ana', 0],
    ['  ANA ', 0],
    ['annie', 0],
    ['NANA', 0],
    ['bo', 1],
    ['Cy', 2],
    ['Dee', -1],
    ['', -1],
    ['   ', -1],
  ])('%j is member %i', (name, want) => expect(memberIndex(cast, name)).toBe(want));

  it('colours follow the palette by place, wrapping after eight', () => {
    const nine = Array.from({ length: 9 }, (_, i) => m(`p${i}`));
    expect([
      memberColor(nine, 'p0'),
      memberColor(nine, 'p8'),
      memberColor(nine, 'p1'),
      memberColor(nine, 'nobody'),
    ]).toEqual(['#2f7de1', '#2f7de1', '#d9534f', null]);
  });

  it.each([
    [{ kind: 'Game', name: ' Chess ' }, 'Game: Chess', '#2f7de1'],
    [{ kind: 'just chatting', name: null }, 'Just chatting', '#1f9d6b'],
    [{ kind: 'event', name: '' }, 'Event', '#db2777'],
    [{ kind: 'nap', name: 'x' }, 'Nap: x', '#8c8c86'],
  ])('activity %j reads %j in %s', (a, label, colour) => {
    expect(activityLabel(a)).toBe(label);
    expect(activityColor(a.kind)).toBe(colour);
  });

  it.each([
    [
      m('Ana', { role: 'streamer', player: 'Nan', aliases: ['ana', 'NAN', ' ', 'Annie', 'annie'] }),
      'Streamer · also Annie',
    ],
    [m('Robo', { role: ' TTS ' }), 'TTS'],
  ])('subtitle of %j', (member, want) => expect(memberSubtitle(member)).toBe(want));

  it.each([
    ['  ana', 'A'],
    ['éva', 'É'],
    ['😀 smile', '😀'],
    ['  ', '?'],
  ])('initial of %j is %j', (name, want) => expect(initial(name)).toBe(want));
});

describe('channels', () => {
  const UC = 'UC' + 'a'.repeat(22);
  it.each([
    ['twitch login', vod({ channel_login: 'Ana_1', channel: 'Ana' }), 'twitch:ana_1'],
    ['twitch name', vod({ channel: ' Ana ' }), 'twitch:ana'],
    ['twitch name with a space', vod({ channel: 'Ana B' }), null],
    ['kick url', vod({ platform: 'kick', url: 'https://kick.com/Ana/videos/abc' }), 'kick:ana'],
    ['kick other page', vod({ platform: 'kick', url: 'https://kick.com/ana' }), null],
    ['youtube handle', vod({ platform: 'youtube', channel_login: '@ana.b' }), 'youtube:@ana.b'],
    ['youtube id', vod({ platform: 'youtube', channel_login: UC }), `youtube:${UC}`],
    ['youtube handle url', vod({ platform: 'youtube', channel_url: 'https://m.youtube.com/%40ana/' }), 'youtube:@ana'],
    [
      'youtube channel url',
      vod({ platform: 'youtube', channel_url: `https://www.youtube.com/channel/${UC}` }),
      `youtube:${UC}`,
    ],
    ['youtube url with a port', vod({ platform: 'youtube', channel_url: 'https://youtube.com:444/@ana' }), null],
    ['youtube url of two parts', vod({ platform: 'youtube', channel_url: 'https://youtube.com/@ana/videos' }), null],
    ['youtube url elsewhere', vod({ platform: 'youtube', channel_url: 'https://evil.com/@ana' }), null],
    ['a local file', vod({ platform: 'local', channel: 'ana' }), null],
  ])('%s', (_name, v, want) => {
    const a = channelAccount(v);
    expect(a ? `${a.platform}:${a.login}` : null).toBe(want);
  });

  it.each([
    [{ platform: 'twitch', login: 'ana' }, 'https://www.twitch.tv/ana', 'twitch.tv/ana'],
    [{ platform: 'kick', login: 'a/b' }, 'https://kick.com/a%2Fb', 'kick.com/a%2Fb'],
    [{ platform: 'youtube', login: '@ana' }, 'https://www.youtube.com/@ana', 'youtube.com/@ana'],
    [{ platform: 'youtube', login: UC }, `https://www.youtube.com/channel/${UC}`, `youtube.com/channel/${UC}`],
  ])('page of %j', (a, href, label) => expect(channelPage(a)).toEqual({ href, label }));

  it.each([
    ['twitch', vod({ channel: 'ana' }), null],
    ['youtube', vod({ platform: 'youtube', channel_login: '@ana' }), 'youtube.com/@ana'],
    [
      'other site, sub-host',
      vod({ platform: 'vimeo', url: 'https://vimeo.com/1', channel_url: 'https://www.vimeo.com/ana/' }),
      'vimeo.com/ana',
    ],
    [
      'other site, foreign host',
      vod({ platform: 'vimeo', url: 'https://vimeo.com/1', channel_url: 'https://evil.com/ana' }),
      null,
    ],
    [
      'other site, plain http',
      vod({ platform: 'vimeo', url: 'https://vimeo.com/1', channel_url: 'http://vimeo.com/ana' }),
      null,
    ],
  ])('channel link: %s', (_name, v, label) => expect(channelLink(v)?.label ?? null).toBe(label));
});

describe('streamers', () => {
  const ana = m('Ana', { role: 'guest', account: { platform: 'twitch', login: 'ana_tv' } });
  const anaStreamer = m('Ana', { role: 'streamer', account: { platform: 'twitch', login: 'ana2' } });
  const voice = m('Ana', { role: 'tts', account: { platform: 'twitch', login: 'ana' } });
  it.each([
    ['by name', [ana], 'ana', null, ana],
    ['the streamer among two', [ana, anaStreamer], 'Ana', null, anaStreamer],
    ['by login', [ana], null, 'ANA_TV', ana],
    ['never a voice', [voice], 'ana', 'ana', null],
    ['nothing asked', [ana], '', null, null],
  ])('%s', (_name, cast, name, login, want) => expect(memberBy(cast as CastMember[], name, login)).toBe(want));

  it.each([
    ['no channel', [ana], vod({}), null],
    ['found by account', [ana], vod({ channel: 'Somebody', channel_login: 'ana_tv' }), ana],
    [
      'a member without an account takes the channel account',
      [m('Bo')],
      vod({ channel: 'bo' }),
      m('Bo', { account: { platform: 'twitch', login: 'bo' } }),
    ],
    ['one made from the channel', [], vod({ channel: 'Cy Z' }), m('Cy Z', { role: 'streamer' })],
  ])('streamer: %s', (_name, cast, v, want) => expect(streamerOf(v, cast as CastMember[])).toEqual(want));

  it.each([
    ['twitch', ana, 'https://pics.test/base//', 'https://pics.test/base/avatar/twitch/ana_tv'],
    [
      'kick, encoded',
      m('K', { account: { platform: 'kick', login: 'a b/../x' } }),
      'https://p.test',
      'https://p.test/avatar/kick/a%20b%2F..%2Fx',
    ],
    ['youtube has none', m('Y', { account: { platform: 'youtube', login: '@y' } }), 'https://p.test', null],
    ['a voice has none', voice, 'https://p.test', null],
    ['no account', m('N'), 'https://p.test', null],
    ['an unknown site', m('N', { account: { platform: '../evil', login: 'x' } }), 'https://p.test', null],
    ['no base', ana, null, null],
  ])('avatar: %s', (_name, member, base, want) => expect(avatarUrl(member, base)).toBe(want));
});

describe('speaker runs', () => {
  const l = (start: number, end: number | null, speaker: string | null, divided = false) => ({
    start,
    end,
    speaker,
    divided,
  });
  const runs = (lines: Parameters<typeof speakerRuns>[0], unnamed = true) =>
    speakerRuns(lines, (s) => (s === 'ana' ? 'Ana (Nan)' : s), unnamed).map((r) =>
      r ? `${r.name}@${r.start}${r.unknown ? '?' : ''}` : '-',
    );
  it.each([
    ['20 s apart goes on, 25 s starts anew', [l(0, 5, 'Bo'), l(25, 30, 'Bo'), l(55, 60, 'Bo')], ['Bo@0', '-', 'Bo@55']],
    ['case and display names join', [l(0, 5, 'ana'), l(6, 7, ' Ana (nan) ')], ['Ana (Nan)@0', '-']],
    ['a divided line starts anew', [l(0, 5, 'Bo'), l(6, 7, 'Bo', true)], ['Bo@0', 'Bo@6']],
    ['unnamed lines are Unknown', [l(0, 5, null), l(6, 7, ''), l(8, 9, 'Bo')], ['Unknown@0?', '-', 'Bo@8']],
    [
      'a line without an end measures from its start',
      [l(0, null, 'Bo'), l(20, 21, 'Bo'), l(41.5, 42, 'Bo')],
      ['Bo@0', '-', 'Bo@41.5'],
    ],
    ['a missing line ends the run', [l(0, 5, 'Bo'), null, l(6, 7, 'Bo')], ['Bo@0', '-', 'Bo@6']],
  ])('%s', (_name, lines, want) => expect(runs(lines)).toEqual(want));

  it('unnamed lines that do not count end the run', () =>
    expect(runs([l(0, 5, 'Bo'), l(6, 7, null), l(8, 9, 'Bo')], false)).toEqual(['Bo@0', '-', 'Bo@8']));
});

describe('time groups', () => {
  it('an item joins while it is less than the gap after the first', () => {
    const groups = timeGroups([12, 0, 9.9, 10, 25], (t) => t, 10);
    expect(groups.map((g) => [g.first, g.count, g.members])).toEqual([
      [0, 2, [0, 9.9]],
      [10, 2, [10, 12]],
      [25, 1, [25]],
    ]);
  });
});
