// The four things the first-run setup puts in place, in order, and how each one reads.
import type { SetupItem, SetupStatus } from '$lib/client/records';
import { formatSize } from '$lib/util/text';

export interface ItemRow {
  key: SetupItem;
  name: string;
  does: string;
  page: string;
  present: boolean;
  managed: boolean;
  downloadable: boolean;
  optional: boolean;
  verified: string;
}

const SIGNED = "Larkspool checked it against its makers' official signature, so it wasn't damaged or tampered with.";
const EXACT =
  "Larkspool checked that this is exactly the file that was published, so it wasn't damaged or tampered with.";

export function setupItems(s: SetupStatus): ItemRow[] {
  return [
    {
      key: 'yt-dlp',
      name: 'Video downloader',
      does: 'gets VODs from Kick, Twitch, YouTube and other video sites',
      page: 'https://github.com/yt-dlp/yt-dlp',
      present: s.yt_dlp,
      managed: s.yt_dlp_managed,
      downloadable: true,
      optional: false,
      verified: SIGNED,
    },
    {
      key: 'ffmpeg',
      name: 'Video reader',
      does: 'opens videos so Larkspool can hear them',
      page: 'https://github.com/BtbN/FFmpeg-Builds',
      present: s.ffmpeg,
      managed: s.ffmpeg_managed,
      downloadable: s.can_install_tools,
      optional: false,
      verified: EXACT,
    },
    {
      key: 'model',
      name: 'Speech recognition',
      does: `turns speech into text, about ${formatSize(s.model_bytes)}`,
      page: 'https://huggingface.co/nvidia/parakeet-tdt-0.6b-v3',
      present: s.model,
      managed: true,
      downloadable: true,
      optional: false,
      verified: EXACT,
    },
    {
      key: 'deno',
      name: 'YouTube helper',
      does: 'some YouTube VODs need it',
      page: 'https://github.com/denoland/deno',
      present: s.js_runtime,
      managed: s.js_runtime_managed,
      downloadable: s.can_install_tools,
      optional: true,
      verified: EXACT,
    },
  ];
}

// The main layout needs the model, the downloader and the reader, and no run going on.
export const setupComplete = (s: SetupStatus) => s.model && s.yt_dlp && s.ffmpeg && !s.running;
