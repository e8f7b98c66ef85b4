// The step line of a download's progress row: what runs, which part of how many, and the
// megabytes of the file so far.
import type { Progress } from '$lib/client/records';

const mb = (bytes: number) => Math.round(bytes / 1_000_000).toLocaleString();

export function stepLine(progress: Progress | null | undefined, waiting?: string): string | undefined {
  const step = progress ? progress.step : waiting;
  if (step === undefined) return undefined;
  let line = step;
  if (progress && progress.parts > 1) line += ` (${progress.part} of ${progress.parts})`;
  line += '…';
  if (progress && progress.step.startsWith('Downloading') && progress.file_done > 0) {
    const size = progress.file_size != null ? ` / ${mb(progress.file_size)}` : '';
    line += ` ${mb(progress.file_done)}${size} MB`;
  }
  return line;
}

// The bar's fill, and whether it slides: a run with progress but no total yet.
export function barValue(progress: Progress | null | undefined): { value: number; indeterminate: boolean } {
  if (!progress) return { value: 0, indeterminate: false };
  if (progress.total == null) return { value: 0, indeterminate: true };
  return { value: progress.total > 0 ? progress.done / progress.total : 0, indeterminate: false };
}
