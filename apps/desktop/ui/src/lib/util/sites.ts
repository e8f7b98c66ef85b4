// Sites of VODs: their names, links to a moment, download heights and what they cost, and
// the texts made from a VOD's parts.
import { formatTime, twitchTime } from './text';

export interface SiteVod {
  platform: string;
  platform_id: string;
  url: string;
  source_path?: string | null;
  media?: string | boolean | null;
}

const SITE_LABELS: Record<string, string> = {
  youtube: 'YouTube',
  twitch: 'Twitch',
  kick: 'Kick',
  local: 'Local file',
};

const withoutWww = (host: string) => host.replace(/^www\./i, '');

export function siteLabel(vod: SiteVod): string {
  const known = SITE_LABELS[vod.platform];
  if (known) return known;
  try {
    return withoutWww(new URL(vod.url).hostname);
  } catch {
    return vod.platform;
  }
}

export const onStreamingSite = (vod: Pick<SiteVod, 'platform'>) => ['youtube', 'twitch', 'kick'].includes(vod.platform);
export const onOtherSite = (vod: SiteVod) => !onStreamingSite(vod) && vod.platform !== 'local';
export const fromSite = (vod: SiteVod) => !vod.source_path && vod.platform !== 'local';
export const hasMedia = (vod: SiteVod) => !!vod.media || vod.platform === 'local';

// The platform id without a leading "v" before a digit.
export const platformNumber = (vod: SiteVod) => vod.platform_id.replace(/^v(?=\d)/, '');
const isPastBroadcast = (vod: SiteVod) => /^v?\d+$/.test(vod.platform_id);

export function momentLink(vod: SiteVod, seconds: number): string {
  const t = Math.max(0, Math.floor(seconds)) || 0;
  switch (vod.platform) {
    case 'youtube':
      return `https://www.youtube.com/watch?v=${encodeURIComponent(vod.platform_id)}&t=${t}s`;
    case 'twitch':
      return isPastBroadcast(vod) ? `https://www.twitch.tv/videos/${platformNumber(vod)}?t=${twitchTime(t)}` : vod.url;
    case 'kick':
      return vod.url;
    default:
      try {
        const url = new URL(vod.url);
        url.searchParams.set('t', String(t));
        return url.href;
      } catch {
        return vod.url;
      }
  }
}

export function momentLinkLabel(vod: SiteVod): string {
  return vod.platform === 'kick'
    ? `Copy a link to this VOD (${siteLabel(vod)}'s links can't say a time)`
    : 'Copy a link to this moment';
}

export const VIDEO_HEIGHTS = [480, 720, 1080] as const;
export const DEFAULT_VIDEO_HEIGHT = 1080;
const GB_PER_HOUR: Record<number, [number, number]> = { 480: [0.7, 1.2], 720: [1.5, 2.5], 1080: [3, 5] };

export function sizeEstimate(height: number, hours = 1): string {
  const [low, high] = (GB_PER_HOUR[height] ?? GB_PER_HOUR[1080]).map((gb) => gb * hours);
  if (high < 1) {
    const mb = (gb: number) => Math.max(1, Math.round((gb * 1000) / 10) * 10);
    return `${mb(low)} to ${mb(high)} MB`;
  }
  const gb = (v: number) => (v < 10 ? String(Math.round(v * 10) / 10) : String(Math.round(v)));
  return `${gb(low)} to ${gb(high)} GB`;
}

// What "Copy chapters" puts on the clipboard for a video description.
export function chaptersText(chapters: readonly { start: number; text?: string | null }[]): string {
  return chapters
    .map((c) => `${formatTime(c.start)} ${(c.text ?? '').replace(/\s+/g, ' ').trim() || 'Untitled chapter'}`)
    .join('\n');
}

export interface RangeInput {
  vodId: number;
  start: number;
  end: number;
  title?: string | null;
  highlight?: boolean;
}

export function rangeItem(r: RangeInput) {
  return r.highlight
    ? { kind: 'highlight' as const, vodId: r.vodId, start: r.start, end: r.end, title: r.title || 'Highlight' }
    : { kind: 'range' as const, vodId: r.vodId, start: r.start, end: r.end, title: r.title ?? null };
}
