// What a streamer card shows, made from the cast member a view passes and the card file when
// it came: the name and other names, the picture's account, channels, social links, the
// characters per role-play context of the VOD, and the link to the person's own stream at
// the same moment when the VOD's annotations know it.
import type { Vod } from '$lib/client/records';
import {
  channelAccount,
  channelLink,
  channelPage,
  displayName,
  isVoice,
  memberColor,
  streamerOf,
  type Account,
  type CastMember,
  type Link,
  type Pov,
} from '$lib/util/people';
import { formatTime, twitchTime } from '$lib/util/text';
import { sameAccount, type CardContext, type StreamerCardFile } from './cardFiles';

// What a view passes when it opens the card.
export interface CardRequest {
  member: CastMember;
  name: string;
  color: string | null;
  vod: Vod | null;
  moment: number | null;
  account?: Account | null;
  page?: Link | null;
}

export interface CardView {
  name: string;
  avatar: Account | null;
  aliases: string[];
  channels: Account[];
  socials: Link[];
  sections: CardContext[];
}

const fold = (s: string) => s.trim().toLowerCase();

export function cardView(
  request: Pick<CardRequest, 'member' | 'name'>,
  card: StreamerCardFile | null,
  vodContexts: readonly string[],
): CardView {
  const member = request.member;
  const name = card?.name ?? request.name;
  const channels = card?.channels ?? [];
  const own = member.account;
  const avatar =
    card?.avatar ??
    [own, ...channels].find((a): a is Account => !!a && a.platform !== 'youtube') ??
    own ??
    channels[0] ??
    null;
  const aliases: string[] = [];
  for (const a of card && card.aliases.length > 0 ? card.aliases : member.aliases) {
    const t = a.trim();
    if (t && fold(t) !== fold(name) && !aliases.some((o) => fold(o) === fold(t))) aliases.push(t);
  }
  const socials = (card?.socials ?? []).map((s) => ({
    href: s.url,
    label:
      s.label ??
      s.url
        .replace(/^https:\/\//, '')
        .replace(/^www\./, '')
        .replace(/\/$/, ''),
  }));
  const sections = [...new Set(vodContexts)].flatMap((id) => card?.contexts.filter((c) => c.id === id) ?? []);
  return {
    name,
    avatar,
    aliases,
    channels: own && !channels.some((c) => sameAccount(c, own)) ? [...channels, own] : channels,
    socials,
    sections,
  };
}

// The card for a VOD's streamer, as the VOD's head or row opens it.
export function streamerRequest(vod: Vod, cast: readonly CastMember[]): CardRequest {
  const member = streamerOf(vod, cast) ?? { name: '', player: null, aliases: [], role: 'streamer', account: null };
  return {
    member,
    name: displayName(member),
    color: memberColor(cast, member.name),
    vod,
    moment: null,
    account: channelAccount(vod),
    page: ['youtube', 'twitch', 'kick'].includes(vod.platform) ? null : channelLink(vod),
  };
}

export interface StreamLink {
  href: string;
  title: string;
  // Opens the library's VOD at the stream's moment; none for a link that leaves the program.
  follow: (() => void) | null;
  pov: { stream: Pov; offset: number } | null;
  outside: boolean;
}

type LibraryVod = Pick<Vod, 'id' | 'platform' | 'platform_id'>;
const noV = (id: string) => id.replace(/^v/, '');

// The stream of the same account that was on at the VOD's moment; the latest started wins.
function povAt(account: Account, vod: Pick<Vod, 'started_at'> | null, moment: number | null, povs: readonly Pov[]) {
  if (!vod?.started_at || moment === null || !Number.isFinite(moment)) return null;
  const began = Date.parse(vod.started_at);
  if (!Number.isFinite(began)) return null;
  const at = began / 1000 + moment;
  let best: { stream: Pov; offset: number; start: number } | null = null;
  for (const p of povs) {
    const start = Date.parse(p.start) / 1000;
    if (
      !Number.isFinite(start) ||
      p.account.platform !== account.platform ||
      fold(p.account.login) !== fold(account.login)
    )
      continue;
    if (at < start || at > start + p.duration) continue;
    if (!best || start > best.start) best = { stream: p, offset: Math.min(Math.max(at - start, 0), p.duration), start };
  }
  return best && { stream: best.stream, offset: best.offset };
}

export function streamLink(
  member: CastMember,
  vod: Pick<Vod, 'started_at'> | null,
  moment: number | null,
  povs: readonly Pov[],
  library: readonly LibraryVod[],
  open?: ((vodId: number, seconds: number) => void) | null,
): StreamLink | null {
  const account = member.account;
  if (!account || isVoice(member)) return null;
  const pov = povAt(account, vod, moment, povs);
  if (!pov) {
    const page = channelPage(account);
    return page && { href: page.href, title: page.label, follow: null, pov: null, outside: true };
  }
  const { stream, offset } = pov;
  const at = `${stream.player}'s stream at ${formatTime(offset)} · `;
  const video = stream.video;
  const mine = library.find(
    (v) =>
      v.platform === video.platform &&
      (video.platform === 'twitch' ? noV(v.platform_id) === noV(video.id) : v.platform_id === video.id),
  );
  if (mine && open)
    return { href: '#', title: `${at}in your library`, follow: () => open(mine.id, offset), pov, outside: false };
  const id = encodeURIComponent(video.platform === 'twitch' ? noV(video.id) : video.id);
  if (video.platform === 'twitch')
    return {
      href: `https://www.twitch.tv/videos/${id}?t=${twitchTime(offset)}`,
      title: `${at}twitch.tv`,
      follow: null,
      pov,
      outside: true,
    };
  if (video.platform === 'youtube')
    return {
      href: `https://www.youtube.com/watch?v=${id}&t=${Math.floor(offset)}s`,
      title: `${at}youtube.com`,
      follow: null,
      pov,
      outside: true,
    };
  if (video.platform === 'kick')
    return {
      href: `https://kick.com/${encodeURIComponent(fold(stream.account.login))}/videos/${id}`,
      title: `${at}kick.com, from its start`,
      follow: null,
      pov,
      outside: true,
    };
  return null;
}
