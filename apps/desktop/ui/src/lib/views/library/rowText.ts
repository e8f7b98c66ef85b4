// The words of the library rows: a VOD's transcription state and an edit's render state.
import type { Edit, StretchStatus } from '$lib/client/records';
import { formatSpan, formatTime, withCause } from '$lib/util/text';
import { statusWords } from '$lib/util/stretches';
import { onStreamingSite, sizeEstimate } from '$lib/util/sites';

export interface StretchLike {
  id?: number;
  start: number;
  end: number | null;
  status: StretchStatus | string;
}

export const statusWord = (status: string) => statusWords(status);

export function statusSuffix(stretch: StretchLike | undefined, duration: number | null, waiting: number): string {
  let text = '';
  if (stretch && (stretch.start > 0 || stretch.end !== null)) {
    if (stretch.end === null && duration === null) text += ` · from ${formatTime(stretch.start)}`;
    else text += ` · ${formatSpan(stretch.start, stretch.end ?? duration ?? 0)}`;
  }
  if (waiting > 0) text += ` · ${waiting} more waiting`;
  return text;
}

const SEAM = 0.5;

// The done stretches joined across seams of up to half a second.
export function coveredParts(stretches: readonly StretchLike[]): { start: number; end: number }[] {
  const done = stretches
    .filter((s) => s.status === 'done')
    .map((s) => ({ start: s.start, end: s.end ?? Infinity }))
    .sort((a, b) => a.start - b.start);
  const parts: { start: number; end: number }[] = [];
  for (const s of done) {
    const last = parts.at(-1);
    if (last && s.start <= last.end + SEAM) last.end = Math.max(last.end, s.end);
    else parts.push({ ...s });
  }
  return parts;
}

export function transcribedTime(stretches: readonly StretchLike[], duration: number | null): number {
  const d = duration ?? Infinity;
  return coveredParts(stretches).reduce((sum, p) => sum + Math.max(0, Math.min(p.end, d) - p.start), 0);
}

export function notTranscribedLine(
  transcribed: string,
  stretches: readonly StretchLike[],
  duration: number | null,
): string {
  if (transcribed === 'some' && duration !== null)
    return `Transcribed ${formatTime(transcribedTime(stretches, duration))} of ${formatTime(duration)}`;
  return transcribed === 'some' ? 'Partly transcribed' : 'Not transcribed';
}

// Whether a vod-progress update applies to the row: the same stretch, or work starting.
export function progressApplies(
  oldStretch: number | null,
  oldStatus: string,
  stretch: number,
  status: string,
): boolean {
  const working = (s: string) => s === 'downloading' || s === 'transcribing';
  return oldStretch === stretch || (working(status) && !working(oldStatus));
}

export function editState(
  edit: Pick<Edit, 'pieces' | 'length' | 'status' | 'current'>,
  progress: number | undefined,
): string {
  if (!edit.pieces) return 'Empty';
  let text = `${edit.pieces} ${edit.pieces === 1 ? 'piece' : 'pieces'} · ${formatTime(edit.length)}`;
  if (edit.status === 'cutting')
    text += ` · rendering ${progress === undefined ? '…' : `${Math.round(progress * 100)}%`}`;
  else if (edit.status === 'error') text += " · couldn't render";
  else if (edit.status === 'ready') text += edit.current ? ' · rendered' : ' · changed since rendered';
  return text;
}

// The size part of the download texts: only with a known length.
const about = (height: number, duration: number | null) =>
  duration === null ? '' : `, about ${sizeEstimate(height, duration / 3600)}`;

// The video button's tooltip: a running download's progress, the last failure, or the offer.
export function videoButtonTitle(
  vod: { platform: string; duration: number | null },
  height: number,
  progress: number | undefined,
  error: string | undefined,
): string {
  if (progress !== undefined) return `Downloading the video, ${Math.floor(progress * 100)}%. Click to stop.`;
  if (error) return withCause("Couldn't download the video", error, 'Click to try again.');
  const then = onStreamingSite(vod) ? 'It then plays here, exact to the frame.' : 'It plays here as it downloads.';
  return `Download the video, up to ${height}p${about(height, vod.duration)}. ${then}`;
}

// The download popover's line under the quality choice.
export const videoQualityLine = (height: number, duration: number | null) =>
  `Up to ${height}p${about(height, duration)}. It's kept until you delete it.`;
