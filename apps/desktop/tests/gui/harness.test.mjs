// The GUI test harness itself, on the real program: what every screen test relies on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Program, TINY_MODEL, fakeNvidiaSmiEnv, needDisplay, releaseTableEnv, settles, startReleaseServer, waitFor } from './program.mjs';

needDisplay();

const OPTIONS = { timeout: 180_000 };

test('commands, pixels, names, seeded folders, the window size, dialogs and the clipboard', OPTIONS, async () => {
  let seeded;
  const p = await Program.start({
    screen: { width: 640, height: 900 },
    window: { width: 520, height: 800 },
    prepare: (p) => {
      seeded = p.seedData({
        settings: { theme: 'dark', load_cast_pictures: false },
        choices: { 'probe.b': '2', 'probe.a': '1' },
        media: { 'clip.mp4': { seconds: 2 }, 'said.m4a': { seconds: 3, speech: 'hello there' } },
        thumbnails: { '1-5.png': '#ff0000' },
      });
    },
  });
  try {
    const probe = (file) =>
      execFileSync('/usr/bin/ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'json', file]);
    const clip = JSON.parse(probe(seeded.media['clip.mp4']));
    assert.deepEqual(clip.streams.map((s) => s.codec_type).sort(), ['audio', 'video']);
    assert.ok(Math.abs(Number(clip.format.duration) - 2) < 0.2, clip.format.duration);
    assert.deepEqual(JSON.parse(probe(seeded.media['said.m4a'])).streams.map((s) => s.codec_type), ['audio']);
    assert.ok(existsSync(join(p.data, 'thumbs', '1-5.png')));

    // The seeded files, as the program reads them back.
    const settings = await p.call('get_settings');
    assert.deepEqual([settings.theme, settings.load_cast_pictures], ['dark', false]);
    assert.deepEqual(await p.call('kept_choices'), { 'probe.a': '1', 'probe.b': '2' });
    assert.equal(await p.page(() => window.innerWidth), 520);

    // Every command the page sends is recorded with its arguments, in order. The start's own
    // last command, the playable probe, may come late on a busy machine: let it in first.
    await waitFor(() => p.sent('set_playable')[0], 'the start-up probe');
    p.clearSent();
    const before = Date.now();
    await p.call('keep_choice', { key: 'probe.c', value: '3' });
    await p.call('keep_choice', { key: 'probe.d', value: '4' });
    const kept = p.sent('keep_choice');
    assert.deepEqual(kept.map((c) => c.args), [{ key: 'probe.c', value: '3' }, { key: 'probe.d', value: '4' }]);
    assert.ok(kept.every((c) => c.at >= before - 1000 && c.at <= Date.now()), JSON.stringify(kept));
    // A bytes body is recorded by its size.
    await p.page(() =>
      fetch('ipc://localhost/list_vods', { method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: new Uint8Array(5) }),
    );
    assert.deepEqual(p.sent('list_vods').map((c) => c.args), [{ bytes: 5 }]);
    assert.deepEqual(p.sent().map((c) => c.command), ['keep_choice', 'keep_choice', 'list_vods']);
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

    // A native dialog answers a key; the clipboard is read on the program's display.
    const picked = p.call('plugin:dialog|open', { title: 'Pick a probe' });
    await p.pressInDialog('Escape', { title: 'Pick a probe' });
    assert.equal(await picked, null);
    // Without a title of its own, a dialog carries the window's.
    const untitled = p.call('plugin:dialog|open', { multiple: true });
    await p.pressInDialog('Escape');
    assert.equal(await untitled, null);
    // A question with buttons of its own words answers the words chosen; closing it, the last.
    const buttons = { OkCancelCustom: ['Restart and update', 'Not now'] };
    for (const [key, want] of [['Return', 'Restart and update'], ['Escape', 'Not now']]) {
      const asked = p.call('plugin:dialog|message', { message: 'Restart?', kind: 'warning', buttons });
      await p.pressInDialog(key);
      assert.equal(await asked, want);
    }
    await p.call('plugin:clipboard-manager|write_text', { text: 'copied “text”' });
    assert.equal(await p.clipboard(), 'copied “text”');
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
    const { env, paths } = releaseTableEnv(releases, scratch);
    const card = fakeNvidiaSmiEnv({ name: 'Probe Card', total: 12288, free: 9000 });
    p = await Program.start({ env: { ...env, ...releases.env, ...card, PATH: `${join(scratch, 'bin')}:${card.PATH}` } });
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

    // The GPU add-on for the fake card: a damaged download is refused, a whole one installed.
    assert.deepEqual((await p.call('gpu_status')).gpu, { name: 'Probe Card', total_mb: 12288, free_mb: 9000 });
    const gpuRun = async () => {
      await p.call('install_gpu_pack');
      return waitFor(async () => {
        const s = await p.call('gpu_status');
        return !s.installing && s;
      }, 'the add-on', 120_000);
    };
    releases.fail(paths.cuDNN, 'damage');
    assert.equal((await gpuRun()).installed, false);
    releases.fail(paths.cuDNN, null);
    assert.equal((await gpuRun()).installed, true);
  } finally {
    await p?.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
