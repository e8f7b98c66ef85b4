// The interface's one model of transcription work: which parts of a VOD are transcribed,
// which are queued and which are missing, the words for each stretch status, and the
// transcribe-from choices. Library rows, the transcript, the player and the search results
// all read these, so they agree on every seam: two parts closer than half a second are one.
import type { Stretch, StretchStatus, Vod } from '$lib/client/records';
import { formatSpan, formatTime } from './text';

export const SEAM = 0.5;

export interface Covered {
  start: number;
  end: number;
}

// A part of the VOD that has no transcript yet; end null means to the end.
export interface Piece {
  start: number;
  end: number | null;
  request: Stretch | undefined;
}

type CoverStretch = Pick<Stretch, 'start' | 'end' | 'status' | 'reached'>;

const WORDS: Record<StretchStatus, string> = {
  queued: 'Waiting to download',
  downloading: 'Downloading',
  ready: 'Waiting to transcribe',
  transcribing: 'Transcribing',
  paused: 'Paused',
  error: 'Failed',
  done: '',
  none: '',
};

export const statusWords = (status: StretchStatus | string): string => WORDS[status as StretchStatus] ?? '';

// What the transcript holds: done stretches whole, others as far as they reached.
export function coveredRanges(stretches: readonly CoverStretch[]): Covered[] {
  const ranges = stretches
    .map((s) =>
      s.status === 'done'
        ? { start: s.start, end: s.end ?? Infinity }
        : s.reached !== null && s.reached !== undefined
          ? { start: s.start, end: s.reached }
          : undefined,
    )
    .filter((r): r is Covered => !!r && r.end > r.start)
    .sort((a, b) => a.start - b.start);
  const merged: Covered[] = [];
  for (const r of ranges) {
    const last = merged.at(-1);
    if (last && r.start <= last.end + SEAM) last.end = Math.max(last.end, r.end);
    else merged.push({ ...r });
  }
  return merged;
}

export function pieces(stretches: readonly Stretch[], duration: number | null | undefined): Piece[] {
  const D = duration !== null && duration !== undefined && duration > 0 ? duration : Infinity;
  const gaps: [number, number][] = [];
  let c = 0;
  for (const r of coveredRanges(stretches)) {
    if (r.start > c + SEAM) gaps.push([c, Math.min(r.start, D)]);
    c = Math.max(c, r.end);
  }
  if (c + SEAM < D) gaps.push([c, D]);

  const open = stretches
    .filter((s) => s.status !== 'done')
    .map((s) => ({ from: Math.max(s.start, s.reached ?? s.start), to: s.end ?? Infinity, stretch: s }))
    .sort((a, b) => a.from - b.from);

  const out: { start: number; end: number; request: Stretch | undefined }[] = [];
  for (const [a, b] of gaps) {
    let k = a;
    for (const r of open) {
      const start = Math.max(r.from, k);
      const end = Math.min(r.to, b);
      if (end - start <= SEAM) continue;
      if (start > k + SEAM) {
        out.push({ start: k, end: start, request: undefined });
        out.push({ start, end, request: r.stretch });
      } else {
        out.push({ start: k, end, request: r.stretch });
      }
      k = end;
    }
    if (b - k > SEAM) out.push({ start: k, end: b, request: undefined });
  }
  return out.map((p) => ({ ...p, end: p.end >= D ? null : p.end }));
}

// Nothing at all for a VOD that was never transcribed: the transcript says so in words.
export function shownPieces(
  stretches: readonly Stretch[],
  duration: number | null | undefined,
  transcribed: Vod['transcribed'],
  lineCount: number,
): Piece[] {
  const all = pieces(stretches, duration);
  if (lineCount === 0 && transcribed === 'none' && !all.some((p) => p.request)) return [];
  return all;
}

// The VOD record follows vod-progress events, so it is fresher for its current stretch.
export function statusText(
  stretch: Pick<Stretch, 'id' | 'status' | 'progress'>,
  vod: Pick<Vod, 'stretch' | 'status' | 'progress'> | undefined,
): string {
  const current = vod && vod.stretch === stretch.id;
  const status = current ? vod.status : stretch.status;
  const progress = current ? vod.progress : stretch.progress;
  const words = statusWords(status);
  if (status === 'downloading' || status === 'transcribing') return `${words} ${Math.floor((progress || 0) * 100)}%`;
  return words;
}

export interface RestClient {
  transcriptStretches(vodId: number): Promise<Stretch[]>;
  transcribeStretch(vodId: number, start: number, end: number | null): Promise<unknown>;
}

// Queues every missing part one after another; the first refusal stops it and is thrown,
// and what was queued before it stays queued.
export async function transcribeRest(client: RestClient, vod: Pick<Vod, 'id' | 'duration'>): Promise<void> {
  const stretches = await client.transcriptStretches(vod.id);
  for (const p of pieces(stretches, vod.duration)) {
    if (!p.request) await client.transcribeStretch(vod.id, p.start, p.end);
  }
}

// Said after a row's status word: which part is being worked on and what waits after it.
export function statusSuffix(
  stretch: Pick<Stretch, 'start' | 'end'> | undefined,
  duration: number | null | undefined,
  waiting: number,
): string {
  let text = '';
  if (stretch && (stretch.start > 0 || stretch.end !== null)) {
    const end = stretch.end ?? duration;
    text =
      end === null || end === undefined
        ? ` · from ${formatTime(stretch.start)}`
        : ` · ${formatSpan(stretch.start, end)}`;
  }
  if (waiting > 0) text += ` · ${waiting} more waiting`;
  return text;
}

export function transcribedTime(stretches: readonly CoverStretch[], duration: number | null | undefined): number {
  const D = duration ?? Infinity;
  return coveredRanges(stretches).reduce((sum, r) => sum + Math.max(0, Math.min(r.end, D) - r.start), 0);
}

// A VOD's line when no work is running on it.
export function transcribedText(
  vod: Pick<Vod, 'transcribed' | 'duration'>,
  stretches: readonly CoverStretch[],
): string {
  if (vod.transcribed === 'some' && vod.duration !== null && vod.duration !== undefined) {
    return `Transcribed ${formatTime(transcribedTime(stretches, vod.duration))} of ${formatTime(vod.duration)}`;
  }
  return vod.transcribed === 'some' ? 'Partly transcribed' : 'Not transcribed';
}

export type ChoiceKey = '300' | '900' | '3600' | 'end' | 'whole';

export interface Choice {
  key: ChoiceKey;
  label: string;
  start: number;
  end: number | null;
}

const CHOICES: { key: ChoiceKey; label: string; length?: number }[] = [
  { key: '300', label: '5 min', length: 300 },
  { key: '900', label: '15 min', length: 900 },
  { key: '3600', label: '1 hour', length: 3600 },
  { key: 'end', label: 'to the end' },
  { key: 'whole', label: 'the whole VOD' },
];

// The transcribe-from choices at `from`, leaving out any whose range a later one repeats.
export function transcribeChoices(from: number, duration: number | null | undefined): Choice[] {
  const known = duration !== null && duration !== undefined && duration > 0;
  const all = CHOICES.map(({ key, label, length }): Choice => {
    const start = key === 'whole' ? 0 : from;
    let end = length === undefined ? null : from + length;
    if (end !== null && known && end >= duration) end = null;
    return { key, label, start, end };
  });
  return all.filter((c, i) => !all.slice(i + 1).some((d) => d.start === c.start && d.end === c.end));
}

export function rangeText(start: number, end: number | null, duration: number | null | undefined): string {
  const to = end ?? duration;
  return to === null || to === undefined ? `from ${formatTime(start)}` : formatSpan(start, to);
}
