// Who is who in a VOD's annotations: the names, colours and pictures of its cast, the
// streamer of a VOD and its channel account and page, speaker runs for the transcript and
// groups of timed items. Pure functions; every address made here is built from a known site
// or the avatar base, never taken whole from outside text.
import type { Vod } from '$lib/client/records';

export interface Account {
  platform: string;
  login: string;
}

export interface CastMember {
  name: string;
  player: string | null;
  aliases: string[];
  role: string;
  account: Account | null;
  // A streamer id of the annotations host, when the file names one.
  streamer?: string | null;
}

export interface Activity {
  start: number;
  end: number;
  kind: string;
  name: string | null;
}

// Another point of view of the same moment: a stream on a site, and when it began.
export interface Pov {
  player: string;
  account: Account;
  video: { platform: string; id: string };
  start: string;
  duration: number;
}

export interface Annotations {
  cast: CastMember[];
  activity: Activity[];
  povs: Pov[];
  contexts: string[];
}

export const PALETTE = ['#2f7de1', '#d9534f', '#1f9d6b', '#c27c0e', '#8a5cd6', '#0e9aa7', '#c2408a', '#6b8e23'];
const ACTIVITY_COLORS: Record<string, string> = {
  game: '#2f7de1',
  'just chatting': '#1f9d6b',
  event: '#db2777',
  break: '#8c8c86',
};
const OTHER_ACTIVITY = '#8c8c86';

const fold = (s: string) => s.trim().toLowerCase();
const same = (a: string, b: string) => fold(a) === fold(b);
const capital = (s: string) => (s ? [...s][0].toUpperCase() + s.slice([...s][0].length) : s);

// The name, with the player name after it when that is another name.
export function displayName(m: Pick<CastMember, 'name' | 'player'>): string {
  return m.player && !same(m.player, m.name) ? `${m.name} (${m.player})` : m.name;
}

export function displayNameOr(m: Pick<CastMember, 'name' | 'player'> | null | undefined, fallback: string): string {
  return m ? displayName(m) : fallback;
}

// The first member named so, or known by it as an alias; -1 when none.
export function memberIndex(cast: readonly CastMember[], name: string | null | undefined): number {
  const wanted = fold(name ?? '');
  if (!wanted) return -1;
  return cast.findIndex((m) => fold(m.name) === wanted || m.aliases.some((a) => fold(a) === wanted));
}

export function memberOf(cast: readonly CastMember[], name: string | null | undefined): CastMember | null {
  return cast[memberIndex(cast, name)] ?? null;
}

export const paletteColor = (index: number) => PALETTE[index % PALETTE.length];

export function memberColor(cast: readonly CastMember[], name: string | null | undefined): string | null {
  const i = memberIndex(cast, name);
  return i < 0 ? null : paletteColor(i);
}

export const activityColor = (kind: string) => ACTIVITY_COLORS[kind.toLowerCase()] ?? OTHER_ACTIVITY;

export function activityLabel(a: Pick<Activity, 'kind' | 'name'>): string {
  const name = a.name?.trim();
  return name ? `${capital(a.kind)}: ${name}` : capital(a.kind);
}

export const isVoice = (m: Pick<CastMember, 'role'>) => fold(m.role) === 'tts';

export function roleLabel(role: string): string {
  return fold(role) === 'tts' ? 'TTS' : capital(role.trim());
}

// "Streamer · also Ana, Annie": the role, and the other names not already shown.
export function memberSubtitle(m: CastMember): string {
  const shown = [m.name, m.player ?? ''].map(fold);
  const others: string[] = [];
  for (const a of m.aliases) {
    const t = a.trim();
    if (t && !shown.includes(fold(t)) && !others.some((o) => same(o, t))) others.push(t);
  }
  return [roleLabel(m.role), others.length ? `also ${others.join(', ')}` : ''].filter(Boolean).join(' · ');
}

export function initial(name: string): string {
  const first = [...name.trim()][0];
  return first ? first.toUpperCase() : '?';
}

// Channels and streamers.

const TWITCH_LOGIN = /^[a-z0-9_]{1,25}$/;
const YOUTUBE_HANDLE = /^@[\p{L}\p{M}\p{N}._·-]{1,100}$/u;
const YOUTUBE_CHANNEL_ID = /^UC[A-Za-z0-9_-]{22}$/;
const KICK_LOGIN = /^[A-Za-z0-9_.-]+$/;
const STREAMING_SITES = ['twitch', 'kick', 'youtube'];

// An https address without user, password or port, on a host with a dot.
function secureUrl(text: string | null | undefined): URL | null {
  if (!text) return null;
  try {
    const url = new URL(text.trim());
    if (url.protocol !== 'https:' || url.username || url.password || url.port || !url.hostname.includes('.'))
      return null;
    return url;
  } catch {
    return null;
  }
}

const bareHost = (host: string) => host.toLowerCase().replace(/^(www|m)\./, '');

function youtubeFromUrl(text: string | null): string | null {
  const url = secureUrl(text);
  if (!url || bareHost(url.hostname) !== 'youtube.com') return null;
  const parts = url.pathname.replace(/\/+$/, '').split('/').slice(1);
  if (parts.length === 2 && parts[0] === 'channel' && YOUTUBE_CHANNEL_ID.test(parts[1])) return parts[1];
  if (parts.length !== 1) return null;
  try {
    const handle = decodeURIComponent(parts[0]);
    return YOUTUBE_HANDLE.test(handle) ? handle : null;
  } catch {
    return null;
  }
}

type ChannelVod = Pick<Vod, 'platform' | 'url' | 'channel' | 'channel_login' | 'channel_url'>;

// The VOD's channel as an account on its site, when its parts say it plainly.
export function channelAccount(vod: ChannelVod): Account | null {
  switch (vod.platform) {
    case 'twitch': {
      const login = [vod.channel_login, vod.channel].map((t) => fold(t ?? '')).find((t) => TWITCH_LOGIN.test(t));
      return login ? { platform: 'twitch', login } : null;
    }
    case 'kick': {
      const url = secureUrl(vod.url);
      const parts = url && bareHost(url.hostname) === 'kick.com' ? url.pathname.split('/') : [];
      return parts.length >= 3 && parts[2] === 'videos' && KICK_LOGIN.test(parts[1]) && !/^\.+$/.test(parts[1])
        ? { platform: 'kick', login: parts[1].toLowerCase() }
        : null;
    }
    case 'youtube': {
      const login = vod.channel_login?.trim() ?? '';
      if (YOUTUBE_HANDLE.test(login) || YOUTUBE_CHANNEL_ID.test(login)) return { platform: 'youtube', login };
      const fromUrl = youtubeFromUrl(vod.channel_url);
      return fromUrl ? { platform: 'youtube', login: fromUrl } : null;
    }
    default:
      return null;
  }
}

export interface Link {
  href: string;
  label: string;
}

const withoutScheme = (href: string) => href.replace(/^https:\/\//, '').replace(/^www\./, '');
const encodeLogin = (login: string) =>
  login.startsWith('@') ? '@' + encodeURIComponent(login.slice(1)) : encodeURIComponent(login);

// The account's page on its site.
export function channelPage(a: Account): Link | null {
  let href: string;
  if (a.platform === 'twitch') href = `https://www.twitch.tv/${encodeLogin(a.login)}`;
  else if (a.platform === 'kick') href = `https://kick.com/${encodeLogin(a.login)}`;
  else if (a.platform === 'youtube')
    href = a.login.startsWith('@')
      ? `https://www.youtube.com/${encodeLogin(a.login)}`
      : `https://www.youtube.com/channel/${encodeLogin(a.login)}`;
  else return null;
  return { href, label: withoutScheme(href) };
}

// A channel page link for a VOD whose site the program doesn't know by name.
export function channelLink(vod: ChannelVod): Link | null {
  if (vod.platform === 'youtube') {
    const a = channelAccount(vod);
    return a ? channelPage(a) : null;
  }
  if (STREAMING_SITES.includes(vod.platform) || vod.platform === 'local') return null;
  const channel = secureUrl(vod.channel_url);
  const page = secureUrl(vod.url);
  if (!channel || !page) return null;
  const host = channel.hostname.toLowerCase();
  const of = page.hostname.toLowerCase();
  if (host !== of && !host.endsWith(`.${of}`)) return null;
  return { href: channel.href, label: withoutScheme(channel.href).replace(/\/$/, '') };
}

// The member known by the name or the login; the streamer among several.
export function memberBy(
  cast: readonly CastMember[],
  name: string | null | undefined,
  login: string | null | undefined,
): CastMember | null {
  const n = fold(name ?? '');
  const l = fold(login ?? '');
  if (!n && !l) return null;
  const found = cast.filter((m) => {
    if (!m.account || isVoice(m)) return false;
    const own = fold(m.account.login);
    return (n && (fold(m.name) === n || fold(m.player ?? '') === n || own === n)) || (l && own === l);
  });
  return found.find((m) => fold(m.role) === 'streamer') ?? found[0] ?? null;
}

// The VOD's streamer: the cast's member for its channel, else one made from the channel.
export function streamerOf(vod: ChannelVod, cast: readonly CastMember[]): CastMember | null {
  const channel = vod.channel?.trim();
  if (!channel) return null;
  const account = channelAccount(vod);
  const byAccount = memberBy(cast, channel, account?.login ?? vod.channel_login);
  if (byAccount) return byAccount;
  const named = cast.find((m) => !isVoice(m) && (same(m.name, channel) || same(m.player ?? '', channel)));
  if (named) return account ? { ...named, account } : named;
  return { name: channel, player: null, aliases: [], role: 'streamer', account };
}

const AVATAR_SITES = ['twitch', 'kick'];

// The member's picture under the avatar base; none without a base or a site picture.
export function avatarUrl(
  m: Pick<CastMember, 'role' | 'account'> | null | undefined,
  base: string | null | undefined,
): string | null {
  if (!m || !base || isVoice(m) || !m.account || !AVATAR_SITES.includes(m.account.platform) || !m.account.login)
    return null;
  return `${base.replace(/\/+$/, '')}/avatar/${m.account.platform}/${encodeLogin(m.account.login)}`;
}

// Transcript and timeline.

export const SPEAKER_PAUSE = 20;

export interface SpeakerLine {
  start: number;
  end: number | null;
  speaker: string | null;
  divided?: boolean;
}

export interface SpeakerRun {
  name: string;
  start: number;
  unknown?: true;
}

// Where a speaker's label goes: a new speaker, a divided line, or a pause of over 20 s.
export function speakerRuns(
  lines: readonly (SpeakerLine | null | undefined)[],
  name: (speaker: string) => string,
  unnamedCount: boolean,
): (SpeakerRun | null)[] {
  let previous: { key: string; end: number } | null = null;
  return lines.map((line) => {
    if (!line || (!line.speaker?.trim() && !unnamedCount)) {
      previous = null;
      return null;
    }
    const speaker = line.speaker?.trim() ?? '';
    const shown = speaker ? name(speaker).trim() : 'Unknown';
    const key = speaker ? shown.toLowerCase() || ' ' : '';
    const goesOn = previous && !line.divided && previous.key === key && line.start - previous.end <= SPEAKER_PAUSE;
    previous = { key, end: Math.max(line.end ?? line.start, line.start) };
    if (goesOn) return null;
    return speaker ? { name: shown, start: line.start } : { name: shown, start: line.start, unknown: true };
  });
}

export interface TimeGroup<T> {
  first: T;
  count: number;
  members: T[];
}

// Items closer than the gap to their group's first item join it.
export function timeGroups<T>(items: readonly T[], time: (item: T) => number, gap: number): TimeGroup<T>[] {
  const groups: TimeGroup<T>[] = [];
  for (const item of [...items].sort((a, b) => time(a) - time(b))) {
    const last = groups.at(-1);
    if (last && time(item) < time(last.first) + gap) {
      last.members.push(item);
      last.count++;
    } else groups.push({ first: item, count: 1, members: [item] });
  }
  return groups;
}
