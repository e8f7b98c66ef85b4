// The GUI test harness itself, on the real program: what every screen test relies on.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Program, TINY_MODEL, needDisplay, releaseTableEnv, settles, startReleaseServer, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 180_000 };

test('commands, pixels, names, seeded settings and the window size', OPTIONS, async () => {
  const p = await Program.start({
    screen: { width: 640, height: 900 },
    window: { width: 520, height: 800 },
    prepare: (p) => p.seedData({ settings: { theme: 'dark', load_cast_pictures: false }, choices: { 'probe.b': '2', 'probe.a': '1' } }),
  });
  try {
    // The seeded files, as the program reads them back.
    const settings = await p.call('get_settings');
    assert.deepEqual([settings.theme, settings.load_cast_pictures], ['dark', false]);
    assert.deepEqual(await p.call('kept_choices'), { 'probe.a': '1', 'probe.b': '2' });
    assert.equal(await p.page(() => window.innerWidth), 520);

    // Every command the page sends is recorded with its arguments, in order.
    p.clearSent();
    const before = Date.now();
    await p.call('keep_choice', { key: 'probe.c', value: '3' });
    await p.call('keep_choice', { key: 'probe.d', value: '4' });
    const kept = p.sent('keep_choice');
    assert.deepEqual(kept.map((c) => c.args), [{ key: 'probe.c', value: '3' }, { key: 'probe.d', value: '4' }]);
    assert.ok(kept.every((c) => c.at >= before - 1000 && c.at <= Date.now()), JSON.stringify(kept));
    assert.deepEqual(p.sent().map((c) => c.command), ['keep_choice', 'keep_choice']);
    p.clearSent();
    assert.deepEqual(p.sent(), []);

    // A page of one colour over everything, and the X display shows it inside the window
    // only: the window is 520 wide on a screen of 640.
    await p.page(() => {
      const cover = document.createElement('div');
      cover.id = 'cover';
      cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:rgb(18,52,86)';
      cover.innerHTML = '<button id="probe" aria-label="Close the probe">x</button><section id="news" aria-labelledby="news-title"><h2 id="news-title">New</h2></section>';
      document.body.appendChild(cover);
    });
    await settles(async () => (await p.grab()).rgb(260, 400), [18, 52, 86]);
    const frame = await p.grab();
    assert.deepEqual([frame.width, frame.height], [640, 900]);
    assert.notDeepEqual(frame.rgb(600, 400), [18, 52, 86]);
    await p.grabPng('harness-cover-display');
    await p.screenshot('harness-cover');

    assert.deepEqual([await p.role('#probe'), await p.label('#probe')], ['button', 'Close the probe']);
    assert.deepEqual([await p.role('#news'), await p.label('#news')], ['region', 'New']);
  } finally {
    await p.close();
  }
});

test('the setup downloads from the loopback release server', OPTIONS, async () => {
  const releases = await startReleaseServer();
  const scratch = mkdtempSync(join(tmpdir(), 'larkspool-harness-'));
  let p;
  try {
    mkdirSync(join(scratch, 'bin'), { recursive: true });
    // yt-dlp already on PATH; ffmpeg is the system's: the model and deno are downloaded.
    writeFileSync(join(scratch, 'bin', 'yt-dlp'), '#!/bin/sh\necho 2025.01.01\n');
    chmodSync(join(scratch, 'bin', 'yt-dlp'), 0o755);
    const { env } = releaseTableEnv(releases, scratch);
    p = await Program.start({ env: { ...env, ...releases.env, PATH: `${join(scratch, 'bin')}:/usr/bin:/bin` } });
    assert.equal((await p.call('setup_status')).model, false);
    await p.call('run_setup');
    const done = await waitFor(async () => {
      const s = await p.call('setup_status');
      return !s.running && s;
    }, 'the setup', 120_000);
    assert.equal(done.model, true, JSON.stringify(done));
    const folder = join(p.data, 'models', 'parakeet-tdt-0.6b-v3-int8wo');
    for (const name of readdirSync(TINY_MODEL)) {
      assert.ok(readFileSync(join(folder, name)).equals(readFileSync(join(TINY_MODEL, name))), name);
    }
  } finally {
    await p?.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
