// The Transcription, Updates, Privacy and Help sections' texts that depend on the program's
// answers, and the maker's addresses they link to.
import type { GpuStatus } from '$lib/client/records';
import { MAKER_DOMAIN } from '$lib/maker';
import { formatSize } from '$lib/util/text';

// The maker's picture host for the streamers' pictures (core/hosts.h: kMakerImageHost).
export const PICTURE_HOST = `images.${MAKER_DOMAIN}`;
export const makerPage = (path: string) => `https://${MAKER_DOMAIN}${path}`;

// Why the graphics card can't be chosen, or none when it can.
export function gpuReason(status: GpuStatus | undefined): string | undefined {
  if (!status) return 'Checking…';
  if (!status.supported) return 'Not available on this kind of computer.';
  if (!status.worker) return "This version of Larkspool can't use graphics cards.";
  if (!status.gpu) return 'No NVIDIA graphics card found.';
  if (!status.installed)
    return `Needs the GPU add-on, a one-time download of about ${formatSize(status.download_bytes ?? 0)}.`;
  return undefined;
}

// The add-on is installed but the card hasn't the memory free for it right now.
export const gpuBusy = (s: GpuStatus | undefined) => !!s && s.installed && !!s.gpu && s.gpu.free_mb < s.min_free_mb;

export const addonOffered = (s: GpuStatus | undefined) => !!s && s.supported && s.worker && !!s.gpu;

export const REMOVE_GPU_QUESTION = 'Remove the GPU add-on? VODs will be transcribed with the processor.';

export const RESET_QUESTION =
  'Put every setting back as it was when Larkspool was new? Your library, transcripts, clips, edits and videos stay.';

export function repairQuestion(cacheSize: number | undefined): string {
  const size = cacheSize === undefined ? '' : ` (${formatSize(cacheSize)})`;
  return (
    `Repair Larkspool? This deletes the parts it downloaded to run${size}, and any unfinished downloads, ` +
    'then sets it up again. Anything in progress is paused. Your library, transcripts, chats and kept videos ' +
    'stay. The GPU add-on, if you have it, is added again here.'
  );
}

export function repairHint(cacheSize: number | undefined): string {
  const size = cacheSize === undefined ? '' : ` (${formatSize(cacheSize)} in all)`;
  return (
    `Repair deletes the speech model, tools and unfinished downloads${size}, then sets Larkspool up again. ` +
    'Your library, transcripts, chats and videos stay.'
  );
}
