// What the settings tests share: a program that opens on the main layout (the speech model's
// files in place, ffmpeg the system's, a stand-in yt-dlp on PATH), opening the settings and a
// section, reading settings.json back, and the colours the theme draws with.
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Program, tinyModelEnv, waitFor } from './program.mjs';

// A folder of stand-in programs ({name: shell script}) to put first on PATH.
export function toolsOnPath(scripts) {
  const bin = mkdtempSync(join(tmpdir(), 'larkspool-tools-'));
  for (const [name, text] of Object.entries(scripts)) {
    writeFileSync(join(bin, name), text);
    chmodSync(join(bin, name), 0o755);
  }
  return bin;
}

const YT_DLP = '#!/bin/sh\necho 2025.01.01\n';

// The speech model's files as the setup counts them (the release table's names and sizes),
// sparse: nothing here transcribes.
const MODEL = ['parakeet-tdt-0.6b-v3-int8wo', [['decoder.int8.onnx', 47_233_763], ['encoder.int8.onnx', 41_894_229], ['encoder.int8.weights', 854_036_480], ['joiner.int8.onnx', 6_549_064], ['tokens.txt', 93_939]]];

function layInCountedModel(p) {
  const models = join(p.data, 'models', MODEL[0]);
  mkdirSync(models, { recursive: true });
  for (const [name, size] of MODEL[1]) {
    writeFileSync(join(models, name), '');
    truncateSync(join(models, name), size);
  }
}

// The program on its main layout; `tools` adds stand-ins to PATH, `prepare` seeds more. With
// a test release table in `env` the tiny model stands in for the speech model.
export async function startReady({ settings = {}, tools = {}, env = {}, window, screen, prepare } = {}) {
  const bin = toolsOnPath({ 'yt-dlp': YT_DLP, ...tools });
  const tiny = 'LARKSPOOL_TEST_RELEASES' in env;
  const p = await Program.start({
    env: { ...(tiny ? tinyModelEnv() : {}), ...env, PATH: `${bin}:${env.PATH ?? '/usr/bin:/bin'}` },
    window,
    screen,
    prepare: async (p) => {
      p.seedData({ settings });
      if (tiny) p.layInTinyModel();
      else layInCountedModel(p);
      if (prepare) await prepare(p);
    },
  });
  await p.waitFor('button[aria-label="Settings"]');
  return p;
}

export const settingsFile = (p) => join(p.data, 'settings.json');
export const stored = (p) => JSON.parse(readFileSync(settingsFile(p), 'utf8'));

// Waits until settings.json holds what `pick` answers truthy for, and answers it.
export const storedWhen = (p, pick, what) =>
  waitFor(() => {
    try {
      return pick(stored(p));
    } catch {
      return undefined;
    }
  }, what);

export async function openSettings(p) {
  if (!(await p.page(() => !!document.querySelector('[aria-label="Settings sections"]')))) {
    await p.$('button[aria-label="Settings"]').click();
  }
  await p.waitFor('[aria-label="Settings sections"]');
}

export async function showSection(p, id) {
  await openSettings(p);
  await p.$(`[data-section="${id}"]`).click();
  return p.waitFor(`[data-pane="${id}"]`);
}

export async function closeSettings(p) {
  await p.$('[aria-modal="true"] button[aria-label="Close"]').click();
  await waitFor(async () => !(await p.page(() => !!document.querySelector('[aria-modal="true"]'))), 'the settings to close');
}

// The theme's colours as the page's style sheet gives them.
export const THEMES = {
  light: { surface: [255, 255, 255], text: [0x1b, 0x1b, 0x19] },
  dark: { surface: [0x1c, 0x1c, 0x1b], text: [0xec, 0xec, 0xe9] },
};

const near = (a, b, by) => a.every((v, i) => Math.abs(v - b[i]) <= by);

// The element's box on the X display (the window sits at the screen's corner, undecorated).
const box = (p, selector) =>
  p.page((_h, s) => {
    const b = document.querySelector(s).getBoundingClientRect();
    return { left: Math.round(b.left), top: Math.round(b.top), right: Math.round(b.right), bottom: Math.round(b.bottom) };
  }, selector);

// The pixel of the box most unlike the background: where the text is drawn at full strength.
function inkOf(frame, b, background) {
  let best = background;
  let far = -1;
  for (let y = b.top; y < b.bottom; y++)
    for (let x = b.left; x < b.right; x++) {
      const c = frame.rgb(x, y);
      const d = Math.abs(c[0] - background[0]) + Math.abs(c[1] - background[1]) + Math.abs(c[2] - background[2]);
      if (d > far) [far, best] = [d, c];
    }
  return best;
}

// The dialog's background at two empty points and its text at two headings, on the display
// (which shows a change a moment after the page makes it).
export async function checkColours(p, theme, name) {
  const want = THEMES[theme];
  const dialog = await box(p, '[aria-modal="true"]');
  const pane = await box(p, '[data-pane]');
  const points = [
    [dialog.left + 6, dialog.bottom - 6],
    [Math.round((pane.left + pane.right) / 2), dialog.bottom - 6],
  ];
  const texts = [await box(p, '[aria-modal="true"] h2'), await box(p, '[aria-label="Settings sections"] [aria-current="true"]')];
  const seen = async () => {
    const frame = await p.grab();
    return {
      background: points.map(([x, y]) => frame.rgb(x, y)),
      // Full-strength text sits near the text colour (the current section's on the soft accent).
      text: texts.map((b) => inkOf(frame, b, want.surface)),
    };
  };
  const fits = ({ background, text }) =>
    background.every((c) => near(c, want.surface, 3)) && text.every((c) => near(c, want.text, 60));
  let last;
  try {
    await waitFor(async () => fits((last = await seen())), `${name} drawn`);
  } catch {
    throw new Error(`${name}: drawn ${JSON.stringify(last)}, wanted ${JSON.stringify(want)}`);
  }
  await p.screenshot(name);
  await p.grabPng(`${name}-display`);
}

// The last question the page asked, as it sent it.
export const lastQuestion = (p) => p.sent('plugin:dialog|message').at(-1)?.args.message;
