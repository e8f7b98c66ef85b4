// The first-run setup screen on an empty data folder, downloading from the loopback release
// server: the running state, each item checked as the next one starts, a cancel, a damaged
// download, and the main layout once everything is in.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Program, needDisplay, releaseTableEnv, settles, startReleaseServer, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const DAMAGED = 'A download was damaged or changed on the way, so Larkspool threw it away. Try again.';

const buttons = (p) =>
  p.page(() => [...document.querySelectorAll('.setup-screen .actions button')].map((b) => [b.textContent.trim(), b.disabled]));
// The line under an item's name, without its hover tip.
const itemLine = (p, key) =>
  p.page((_h, key) => {
    const line = document.querySelector(`[data-item="${key}"] .about > :nth-child(2)`)?.cloneNode(true);
    line?.querySelector('[role="tooltip"]')?.remove();
    return line?.textContent.trim() ?? null;
  }, key);

test('the setup downloads what is missing, shows how far it got and ends in the main layout', OPTIONS, async () => {
  const releases = await startReleaseServer();
  const scratch = mkdtempSync(join(tmpdir(), 'larkspool-setup-'));
  let p;
  try {
    // Only yt-dlp is on this PATH: ffmpeg, the model and the YouTube helper are downloaded.
    mkdirSync(join(scratch, 'bin'));
    writeFileSync(join(scratch, 'bin', 'yt-dlp'), '#!/bin/sh\necho 2026.01.01\n');
    chmodSync(join(scratch, 'bin', 'yt-dlp'), 0o755);
    const { env, paths, table } = releaseTableEnv(releases, scratch);
    const modelFiles = table.cpu_model.files.map((f) => `${table.cpu_model.folder}/${f.name}`);
    p = await Program.start({ env: { ...env, ...releases.env, PATH: join(scratch, 'bin') } });

    await p.waitFor('.setup-screen h1');
    assert.equal(await p.text('.setup-screen h1'), "A couple of downloads, then you're set");
    assert.deepEqual(await buttons(p), [
      ['Download', false],
      ['Check again', false],
    ]);
    await p.screenshot('setup-start');

    // The model's second file stalls: ffmpeg is done and checked while the model downloads.
    releases.fail(paths[modelFiles[1]], { stall_after: 1 });
    await (await p.$('.setup-screen .actions button.primary')).click();
    await settles(() => buttons(p), [
      ['Downloading…', true],
      ['Check again', true],
    ]);
    await p.waitFor('[data-item="model"] .download');
    await settles(() => itemLine(p, 'ffmpeg'), 'Downloaded and checked');
    // The first model file may still be checking; the second one stalls, so the step stops there.
    const second = new RegExp(`\\(2 of ${modelFiles.length}\\)…`);
    await waitFor(async () => {
      const step = await p.text('[data-item="model"] .download .step');
      if (!second.test(step)) throw new Error(step);
      return true;
    }, 'the model on its second file');
    assert.equal(await p.page(() => document.querySelectorAll('.setup-screen .download').length), 1);
    await p.screenshot('setup-downloading');

    // Cancelling ends the run; the Download button comes back for what is still missing.
    await (await p.$('[data-item="model"] button[aria-label="Cancel the download"]')).click();
    await waitFor(async () => (await buttons(p))[0]?.[0] === 'Download' && !(await buttons(p))[0][1], 'the Download button again');
    assert.equal(p.sent('cancel_setup').length, 1);

    // A damaged file is thrown away and said so.
    releases.fail(paths[modelFiles[1]], 'damage');
    await (await p.$('.setup-screen .actions button.primary')).click();
    // The setup-done text, as the program gives it.
    const error = await p.waitFor('.setup-screen p.error-text');
    await waitFor(async () => (await error.getText()).endsWith(DAMAGED), 'the damaged download said');
    await settles(() => buttons(p), [
      ['Download', false],
      ['Check again', false],
    ]);
    await p.screenshot('setup-damaged');

    // Whole again: the last run ends in the main layout.
    releases.fail(paths[modelFiles[1]], null);
    await (await p.$('.setup-screen .actions button.primary')).click();
    await p.waitFor('.main-column .toolbar', 120_000);
    assert.equal(p.sent('run_setup').length, 3);
  } finally {
    await p?.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('an empty data folder shows the setup screen', OPTIONS, async () => {
  const p = await Program.start();
  try {
    await p.waitFor('.setup-screen h1');
    assert.equal(await p.text('.setup-screen h1'), "A couple of downloads, then you're set");
    const names = await p.page(() => [...document.querySelectorAll('.setup-screen .name')].map((a) => a.textContent));
    assert.deepEqual(names, ['Video downloader', 'Video reader', 'Speech recognition', 'YouTube helper']);
    await p.screenshot('setup-empty');
  } finally {
    await p.close();
  }
});

