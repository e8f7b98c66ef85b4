import { describe, expect, it } from 'vitest';
import { progressFraction, stepLine, type StepProgress } from './progress';

const at = (over: Partial<StepProgress>): StepProgress => ({
  step: 'Downloading the model',
  file_done: 0,
  file_size: null,
  part: 1,
  parts: 1,
  ...over,
});

describe('download step line', () => {
  const cases: [string, StepProgress | undefined, string, string | undefined][] = [
    [
      'second of three parts',
      at({ part: 2, parts: 3, file_done: 12_300_000, file_size: 200_000_000 }),
      '',
      'Downloading the model (2 of 3)… 12 / 200 MB',
    ],
    ['one part, size unknown', at({ file_done: 3_600_000 }), '', 'Downloading the model… 4 MB'],
    ['nothing received yet', at({ file_size: 200_000_000 }), '', 'Downloading the model…'],
    [
      'a step that is not a download',
      at({ step: "Checking yt-dlp's release signature", file_done: 5_000_000 }),
      '',
      "Checking yt-dlp's release signature…",
    ],
    [
      'digit grouping',
      at({ file_done: 1_234_000_000, file_size: 2_000_000_000 }),
      '',
      'Downloading the model… 1,234 / 2,000 MB',
    ],
    ['waiting', undefined, 'Downloading the GPU add-on', 'Downloading the GPU add-on…'],
    ['nothing at all', undefined, '', undefined],
  ];
  it.each(cases)('%s', (_name, progress, waiting, want) => {
    expect(stepLine(progress, waiting)).toBe(want);
  });

  it('fills the bar by done over total, and slides without a total', () => {
    expect(progressFraction({ done: 50, total: 200 })).toBe(0.25);
    expect(progressFraction({ done: 50, total: null })).toBeUndefined();
    expect(progressFraction({ done: 0, total: 0 })).toBe(0);
    expect(progressFraction(undefined)).toBeUndefined();
  });
});
