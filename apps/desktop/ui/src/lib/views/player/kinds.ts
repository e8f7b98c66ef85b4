// Which player a VOD plays in: its own file (the program's player or the page's video
// element), YouTube's or Twitch's embed, Kick's stream, a Twitch clip's video, or none.
import { hasMedia } from '$lib/util/sites';
import { isTwitchVideo } from './sites';

export type PlayerKind = 'local' | 'youtube' | 'twitch' | 'kick' | 'none';
export type Playing = 'builtin' | 'video' | 'youtube' | 'twitch' | 'clip' | 'kick';

export interface KindVod {
  platform: string;
  platform_id: string;
  url: string;
  media: boolean;
  source_path: string | null;
  audio_only: boolean;
}

// `downloading`: another site's video is downloading into a file that plays as it grows.
export function playerKind(vod: KindVod, downloading = false): PlayerKind {
  if (hasMedia(vod) || vod.source_path) return 'local';
  if (vod.platform === 'youtube' || vod.platform === 'twitch' || vod.platform === 'kick') return vod.platform;
  return downloading ? 'local' : 'none';
}

// What plays the kind, given whether the program's own player is there.
export function playedBy(vod: KindVod, builtin: boolean, downloading = false): Playing | null {
  const kind = playerKind(vod, downloading);
  switch (kind) {
    case 'local':
      return builtin && !vod.audio_only ? 'builtin' : 'video';
    case 'twitch':
      return isTwitchVideo(vod.platform_id) ? 'twitch' : 'clip';
    case 'none':
      return null;
    default:
      return kind;
  }
}
