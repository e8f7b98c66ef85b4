// A data folder the first-run setup counts as complete, so a test starts in the main layout:
// the speech model's files as setup checks them (names and sizes of core/paths/models.h,
// sparse: nothing here transcribes) and a yt-dlp in the library's own tools folder; ffmpeg
// and a script runtime come from the computer.
import { chmodSync, mkdirSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const MODEL_FOLDER = 'parakeet-tdt-0.6b-v3-int8wo';
const MODEL_FILES = [
  ['decoder.int8.onnx', 47_233_763],
  ['encoder.int8.onnx', 41_894_229],
  ['encoder.int8.weights', 854_036_480],
  ['joiner.int8.onnx', 6_549_064],
  ['tokens.txt', 93_939],
];

export function readyData(p) {
  const models = join(p.data, 'models', MODEL_FOLDER);
  mkdirSync(models, { recursive: true });
  for (const [name, size] of MODEL_FILES) {
    writeFileSync(join(models, name), '');
    truncateSync(join(models, name), size);
  }
  const bin = join(p.data, 'bin');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'yt-dlp'), '#!/bin/sh\necho 2026.01.01\n');
  chmodSync(join(bin, 'yt-dlp'), 0o755);
}
