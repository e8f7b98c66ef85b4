// The line over a download's bar: the step, which part of how many, and the megabytes so far.
import type { Progress } from '$lib/client/records';

export type StepProgress = Pick<Progress, 'step' | 'file_done' | 'file_size' | 'part' | 'parts'>;

const megabytes = (bytes: number) => Math.round(bytes / 1_000_000).toLocaleString();

// None when there is neither progress nor a waiting text.
export function stepLine(progress: StepProgress | null | undefined, waiting = ''): string | undefined {
  if (!progress) return waiting === '' ? undefined : `${waiting}…`;
  let line = progress.step;
  if (progress.parts > 1) line += ` (${progress.part} of ${progress.parts})`;
  line += '…';
  if (progress.step.startsWith('Downloading') && progress.file_done > 0) {
    line += ` ${megabytes(progress.file_done)}`;
    if (progress.file_size != null) line += ` / ${megabytes(progress.file_size)}`;
    line += ' MB';
  }
  return line;
}

// The bar's fill: none while the total is unknown (the bar then slides).
export function progressFraction(progress: Pick<Progress, 'done' | 'total'> | null | undefined): number | undefined {
  if (!progress || progress.total == null) return undefined;
  return progress.total > 0 ? progress.done / progress.total : 0;
}
