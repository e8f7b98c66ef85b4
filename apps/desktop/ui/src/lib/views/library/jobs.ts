// What the jobs bar says and shows: the summary by kind, each job's line, the at most three
// rows of the closed-up list, and a local reorder of the waiting jobs.
import type { Job } from '$lib/client/records';

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function jobsSummary(jobs: readonly Job[]): string {
  const count = (kind: Job['kind']) => jobs.filter((j) => j.kind === kind).length;
  const parts: string[] = [];
  const clip = count('clip');
  const edit = count('edit');
  const erase = count('erase');
  const receive = count('receive');
  if (clip) parts.push(`Making ${plural(clip, 'clip', 'clips')}`);
  if (edit) parts.push(`Rendering ${plural(edit, 'edit', 'edits')}`);
  if (erase) parts.push(`Erasing ${plural(erase, 'removed VOD', 'removed VODs')}`);
  if (receive) parts.push(`Receiving ${plural(receive, 'file', 'files')}`);
  return parts.join(' · ');
}

const WORDS: Record<Job['kind'], string> = {
  clip: 'Making the clip',
  edit: 'Rendering',
  erase: 'Erasing',
  receive: 'Receiving',
};

export function jobLine(job: Job): string {
  if (!job.running) return 'Waiting';
  const word = WORDS[job.kind] ?? 'Working';
  return job.progress === null || job.progress === undefined
    ? `${word}…`
    : `${word} · ${Math.round(job.progress * 100)}%`;
}

export const jobKey = (j: Pick<Job, 'kind' | 'id'>) => `${j.kind}-${j.id}`;

export function jobGroups(jobs: readonly Job[]) {
  return {
    running: jobs.filter((j) => j.running && j.kind !== 'erase'),
    waiting: jobs.filter((j) => !j.running && j.kind !== 'erase'),
    erasing: jobs.filter((j) => j.kind === 'erase'),
  };
}

// The rows of the open list: all of them, or three, running first, then waiting, then erasing.
export function shownJobs(jobs: readonly Job[], all: boolean) {
  const { running, waiting, erasing } = jobGroups(jobs);
  if (all) return { running, waiting, erasing, more: 0 };
  const r = running.slice(0, 3);
  const w = waiting.slice(0, 3 - r.length);
  const e = erasing.slice(0, 3 - r.length - w.length);
  return { running: r, waiting: w, erasing: e, more: jobs.length > 3 ? jobs.length - 3 : 0 };
}

// The waiting jobs take the new order in their own places; any other order changes nothing.
export function reorderedJobs(jobs: readonly Job[], ids: readonly number[]): Job[] {
  const waiting = jobGroups(jobs).waiting;
  const byId = new Map(waiting.map((j) => [j.id, j]));
  if (ids.length !== waiting.length || new Set(ids).size !== ids.length || ids.some((id) => !byId.has(id)))
    return [...jobs];
  let at = 0;
  return jobs.map((j) => (!j.running && j.kind !== 'erase' ? byId.get(ids[at++])! : j));
}
