// The update checker in the real program: a copy that wasn't installed from a package never
// asks the updater, and a manual check says why; a Debian install offered a newer version by
// the loopback release server shows the banner, asks before restarting mid-transcription and
// refuses a badly signed package. LARKSPOOL_SIGN is the release signer (tools/sign).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Program, needDisplay, settles, startReleaseServer, waitFor } from './program.mjs';
import { readyData } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const SIGN = process.env.LARKSPOOL_SIGN;
const NOT_PACKAGED = "This copy wasn't installed from a package, so it can't update itself. New versions are at larkspool.app.";

test('a copy run from the build folder never asks the updater', OPTIONS, async () => {
  const p = await Program.start();
  try {
    // The check at start asks whether this copy may update itself, and stops there.
    await waitFor(() => p.sent('self_updatable').length === 1, 'the check at start');
    await waitFor(() => p.page((h) => !!h && !h.updates.checking), 'the harness, the check at start done');
    const status = await p.page(async (h) => {
      await h.updates.check(true);
      return [h.updates.status ?? null, h.updates.error ?? null, h.updates.available ?? null];
    });
    assert.deepEqual(status, [NOT_PACKAGED, null, null]);
    assert.equal(p.sent('self_updatable').length, 2);
    assert.deepEqual(
      p.sent().filter((c) => c.command.startsWith('plugin:updater|')),
      [],
    );
  } finally {
    await p.close();
  }
});

// A program folder whose package marker says it came from the Debian package.
function debianInstall(folder) {
  const program = join(folder, 'lib', 'larkspool');
  mkdirSync(program, { recursive: true });
  mkdirSync(join(folder, 'share', 'larkspool'), { recursive: true });
  writeFileSync(join(folder, 'share', 'larkspool', 'package-kind'), 'deb\n');
  return program;
}

test('a newer version shows the banner, asks mid-transcription and refuses a bad signature', OPTIONS, async () => {
  const releases = await startReleaseServer();
  const scratch = mkdtempSync(join(tmpdir(), 'larkspool-updates-'));
  let p;
  try {
    // The package is signed by a key that is not the one the program trusts.
    const key = (name) => execFileSync(SIGN, ['keygen', join(scratch, `${name}.key`), join(scratch, `${name}.pub`)]).toString().trim();
    const trusted = key('trusted');
    key('other');
    const deb = join(scratch, 'larkspool_1.4.0-beta.2_amd64.deb');
    writeFileSync(deb, 'a package\n'.repeat(1000));
    const signature = execFileSync(SIGN, ['sign', join(scratch, 'other.key'), '1.4.0-beta.2', deb]).toString().trim();
    releases.put('/releases/1.4.0-beta.2/larkspool.deb', 'a package\n'.repeat(1000));
    releases.put(
      '/releases/latest.json',
      JSON.stringify({
        version: '1.4.0-beta.2',
        notes: 'Faster search.',
        pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64-deb': { url: releases.url('/releases/1.4.0-beta.2/larkspool.deb'), signature } },
      }),
    );
    p = await Program.start({
      env: {
        ...releases.env,
        LARKSPOOL_TEST_PROGRAM_FOLDER: debianInstall(scratch),
        LARKSPOOL_TEST_UPDATER_ENDPOINT: releases.url('/releases/latest.json'),
        LARKSPOOL_TEST_UPDATER_PUBKEY: trusted,
      },
      prepare: (p) => {
        readyData(p);
        p.seedLibrary({ vods: [{ title: 'Stream' }] });
      },
    });
    await p.waitFor('.update-banner', 60_000);
    assert.equal(await p.text('.update-banner .out'), ' Larkspool 1.4.0-beta.2 is out.');
    await p.screenshot('updates-banner');

    await (await p.$('.update-banner button.link')).click();
    await waitFor(() => p.sent('plugin:opener|open_url').length === 1, 'the release notes opened');
    assert.deepEqual(p.sent('plugin:opener|open_url')[0].args, { url: 'https://larkspool.app/releases#1.4.0' });

    // Mid-transcription, updating asks first; "Not now" (the dialog's Escape) keeps the banner.
    const [vod] = await p.call('list_vods');
    await p.call('plugin:event|emit', { event: 'vod-progress', payload: [vod.id, 99, 'transcribing', 0.5] });
    await waitFor(() => p.page((h) => h.updates.busy), 'the VOD counted as busy');
    await (await p.$('.update-banner button.primary')).click();
    await waitFor(() => p.sent('plugin:dialog|message').length === 1 || p.sent('plugin:updater|download_and_install').length === 1, 'asked');
    await p.pressInDialog('Escape');
    await waitFor(() => p.sent('plugin:dialog|message').length === 1, 'the question');
    assert.equal(
      p.sent('plugin:dialog|message')[0].args.message,
      'Larkspool restarts to update. The VOD in progress carries on from where it was after the restart.',
    );
    assert.deepEqual(p.sent('plugin:dialog|message')[0].args.buttons, { OkCancelCustom: ['Restart and update', 'Not now'] });
    await settles(() => p.page(() => !!document.querySelector('.update-banner button.primary')), true);
    assert.equal(p.sent('plugin:updater|download_and_install').length, 0);

    // The transcription over, it updates at once: the package's signature is refused.
    await p.call('plugin:event|emit', { event: 'vod-progress', payload: [vod.id, 99, 'done', 1] });
    await (await p.$('.update-banner button.primary')).click();
    // (The release notes' opener may fail here too, on its own line.)
    const errors = () => p.page(() => [...document.querySelectorAll('.update-banner .error-text')].map((e) => e.textContent));
    await waitFor(async () => (await errors()).some((t) => t.startsWith("The update couldn't be installed (")), 'the refusal', 60_000);
    assert.equal(p.sent('plugin:updater|download_and_install').length, 1);
    assert.equal(p.sent('plugin:process|restart').length, 0);
    assert.equal(p.sent('plugin:dialog|message').length, 1);
    // The banner still offers it.
    assert.equal(await p.page(() => !!document.querySelector('.update-banner button.primary')), true);
    await p.screenshot('updates-refused');
  } finally {
    await p?.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
