// The Storage section's texts, which follow the sizes the settings view keeps fresh.
import { formatSize } from '$lib/util/text';
import { sizeEstimate } from '$lib/util/sites';

const known = (bytes: number | undefined): bytes is number => bytes !== undefined && bytes > 0;

export function videosHint(mediaSize: number | undefined): string {
  return (
    'Videos kept here to play and clip: those of VODs from sites other than Kick, Twitch and YouTube, and of ' +
    'those three when downloaded with the button at the left of their row' +
    (known(mediaSize) ? `. They use ${formatSize(mediaSize)}` : '') +
    '. Delete one with the crossed-out camera in its row to free up space; its transcript stays.'
  );
}

export const heightHint = (height: number) =>
  `Up to ${height}p, for kept videos and clips. An hour is about ${sizeEstimate(height)}. Applies to videos downloaded from now on.`;

export function footageHint(bytes: number | undefined): string {
  return (
    'Clips and edits of VODs from Kick, Twitch and YouTube fetch the stretches of video they need. What your ' +
    'edits use is kept, as the site may not have it any more; the rest goes about an hour after its last use, ' +
    'and is fetched again if needed.' +
    (known(bytes) ? ` Fetched video takes ${formatSize(bytes)} now.` : '')
  );
}

export const canDelete = (bytes: number | undefined, deleting: boolean) => !deleting && known(bytes);

export function deleteVideosQuestion(mediaSize: number | undefined): string {
  const size = known(mediaSize) ? ` (${formatSize(mediaSize)})` : '';
  return `Delete all downloaded videos${size}? Transcripts and clips stay; the videos play from their sites instead. Downloads under way stop.`;
}

export const keptNote = (n: number) =>
  `${n} still being transcribed from ${n === 1 ? 'its video was' : 'their videos were'} kept.`;
