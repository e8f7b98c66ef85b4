// The sites' embedded players: their addresses, the frames' names and the message forms of
// YouTube's and Twitch's player protocols.
import { platformNumber } from '$lib/util/sites';
import { twitchTime } from '$lib/util/text';

export const YOUTUBE_ORIGIN = 'https://www.youtube-nocookie.com';
export const TWITCH_ORIGIN = 'https://player.twitch.tv';
export const PLAIN_FRAME = 'larkspool-plain';
export const READY_WAIT = 10_000; // ms: a frame that never says it is ready counts as opened then
export const LISTEN_EVERY = 250; // ms

export interface SiteVod {
  platform: string;
  platform_id: string;
}

export function youtubeUrl(vod: SiteVod, start: number, play: boolean, origin: string): string {
  const q = new URLSearchParams({
    enablejsapi: '1',
    origin,
    start: String(Math.max(0, Math.floor(start))),
    autoplay: play ? '1' : '0',
    playsinline: '1',
    rel: '0',
    controls: '0',
    disablekb: '1',
    fs: '0',
  });
  return `${YOUTUBE_ORIGIN}/embed/${encodeURIComponent(vod.platform_id)}?${q}`;
}

export function twitchUrl(
  vod: SiteVod,
  start: number,
  play: boolean,
  page: { hostname: string; href: string },
): string {
  const q = new URLSearchParams({
    video: platformNumber({ ...vod, url: '' }),
    parent: page.hostname || 'localhost',
    referrer: page.href,
    time: twitchTime(start),
    autoplay: play ? 'true' : 'false',
  });
  return `${TWITCH_ORIGIN}/?${q}`;
}

// A Twitch id of digits (with an optional leading "v") is a past broadcast; others are clips.
export const isTwitchVideo = (id: string) => /^v?\d+$/.test(id);

export const youtubeCommand = (func: string, args: unknown[] = []) =>
  JSON.stringify({ event: 'command', func, args, id: 1, channel: 'widget' });
export const YOUTUBE_LISTENING = JSON.stringify({ event: 'listening', id: 1, channel: 'widget' });

export const TWITCH_PROXY = 'twitch-embed-player-proxy';
export const twitchCommand = (eventName: number, params: unknown = null) => ({
  eventName,
  params,
  namespace: TWITCH_PROXY,
});
export const TWITCH = { pause: 2, play: 3, seek: 4, muted: 10, volume: 11 } as const;

// A message from a frame counts only when its own window sent it from the player's origin.
export function fromFrame(
  e: { source: unknown; origin: string },
  frame: { contentWindow: unknown } | null,
  origin: string,
): boolean {
  return !!frame && e.source !== null && e.source === frame.contentWindow && e.origin === origin;
}

// A YouTube message as an object; texts that are not JSON are nothing.
export function youtubeMessage(data: unknown): Record<string, unknown> | null {
  if (typeof data === 'string') {
    try {
      const o = JSON.parse(data);
      return o && typeof o === 'object' ? o : null;
    } catch {
      return null;
    }
  }
  return data && typeof data === 'object' ? (data as Record<string, unknown>) : null;
}
