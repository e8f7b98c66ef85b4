// What the window frame's GUI tests share: a data folder the first-run setup counts as
// complete, so a test starts in the main layout (the speech model's files as setup checks them,
// names and sizes of core/paths/models.h, sparse: nothing here transcribes; a yt-dlp in the
// library's own tools folder; ffmpeg and a script runtime from the computer), a screenshot
// taken once the page has drawn, and an element's computed style.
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

// Ready for the main layout, with the given settings and choices in the data folder.
export function readyData(p, { settings, choices } = {}) {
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
  p.seedData({ settings, choices });
}

// A page screenshot once the page has drawn what it holds.
export async function shot(p, name) {
  await p.page(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
  await p.screenshot(name);
}

export const style = (p, selector, prop) =>
  p.page(
    (_h, s, prop) => {
      const el = document.querySelector(s);
      if (!el) return null;
      const css = getComputedStyle(el);
      return css.getPropertyValue(prop) || css.getPropertyValue(`-webkit-${prop}`);
    },
    selector,
    prop,
  );
