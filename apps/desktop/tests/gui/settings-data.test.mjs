// The settings sections that show the program's own state: the graphics card and its add-on,
// what ffmpeg can make, the kept videos and their deletion, failures shown where they happen,
// and the repair that brings the setup back.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';

// The program counts as able to use a graphics card when its CUDA worker lies beside it: a
// copy of the program (a hard link) in a folder of its own gets a stand-in one.
const folder = mkdtempSync(join(tmpdir(), 'larkspool-beside-'));
const real = process.env.LARKSPOOL_BINARY;
if (real) {
  linkSync(real, join(folder, 'larkspool'));
  symlinkSync(join(dirname(real), 'larkspool-worker'), join(folder, 'larkspool-worker'));
  writeFileSync(join(folder, 'larkspool-worker-cuda'), '#!/bin/sh\nexit 1\n');
  chmodSync(join(folder, 'larkspool-worker-cuda'), 0o755);
  process.env.LARKSPOOL_BINARY = join(folder, 'larkspool');
}
const { makeMedia, needDisplay, settles, waitFor } = await import('./program.mjs');
const { closeSettings, lastQuestion, showSection, startReady, storedWhen } = await import('./settings-support.mjs');

needDisplay();
after(() => rmSync(folder, { recursive: true, force: true }));

const OPTIONS = { timeout: 180_000 };

const buttonText = (p, text) =>
  p.page((_h, t) => {
    const b = [...document.querySelectorAll('[data-pane] button')].find((x) => x.textContent.trim() === t);
    return b ? { disabled: b.disabled } : null;
  }, text);
const press = (p, text) =>
  p.page((_h, t) => [...document.querySelectorAll('[data-pane] button')].find((x) => x.textContent.trim() === t).click(), text);

test('Transcription without an NVIDIA card: the graphics card is disabled and says why', OPTIONS, async () => {
  const p = await startReady();
  try {
    await showSection(p, 'transcription');
    const gpu = () =>
      p.page(() => {
        const radios = [...document.querySelectorAll('[data-pane] input[type="radio"]')];
        return { disabled: radios[1].disabled, why: radios[1].closest('label').querySelector('.hint').textContent };
      });
    await settles(gpu, { disabled: true, why: 'No NVIDIA graphics card found.' });
    assert.equal(await p.page(() => document.querySelectorAll('[data-pane] input[type="radio"]')[0].checked), true);
    assert.equal(await p.page(() => /Download GPU add-on/.test(document.querySelector('[data-pane]').textContent)), false);
  } finally {
    await p.close();
  }
});

// Stands in for an ffmpeg that was built without DNxHR.
const NO_DNXHR = '#!/bin/sh\ncase " $* " in *" -encoders "*) /usr/bin/ffmpeg "$@" | grep -v dnxhd; exit 0;; esac\nexec /usr/bin/ffmpeg "$@"\n';

const choiceOf = (p, label) =>
  p.page((_h, label) => {
    const b = [...document.querySelectorAll('[aria-label="Clip format"] [role="radio"]')].find((x) => x.textContent.trim() === label);
    return { greyed: b.getAttribute('aria-disabled'), title: b.getAttribute('title'), chosen: b.getAttribute('aria-checked') };
  }, label);

test('Encoding greys out what the system ffmpeg cannot make', OPTIONS, async () => {
  const p = await startReady({ tools: { ffmpeg: NO_DNXHR } });
  try {
    await showSection(p, 'encoding');
    await settles(() => choiceOf(p, 'MOV DNxHR'), { greyed: 'true', title: "Your system's ffmpeg can't make MOV DNxHR.", chosen: 'false' });
    // A click on it saves nothing; ProRes is saved with its format.
    p.clearSent();
    await p.page(() => [...document.querySelectorAll('[aria-label="Clip format"] [role="radio"]')][2].click());
    await p.page(() => [...document.querySelectorAll('[aria-label="Clip format"] [role="radio"]')][3].click());
    const saved = await storedWhen(p, (s) => s.clip_codec === 'prores' && s, 'ProRes saved');
    assert.equal(saved.clip_format, 'mov');
    assert.equal(p.sent('set_settings').length, 1);
  } finally {
    await p.close();
  }
});

test('Encoding with DNxHR stored and an ffmpeg without it: chosen, greyed, and clips fail', OPTIONS, async () => {
  const p = await startReady({ tools: { ffmpeg: NO_DNXHR }, settings: { clip_codec: 'dnxhr', clip_format: 'mov' } });
  try {
    await showSection(p, 'encoding');
    await settles(() => choiceOf(p, 'MOV DNxHR'), { greyed: 'true', title: null, chosen: 'true' });
    await settles(
      () => p.text('[data-pane="encoding"] [aria-label="Clip format"] + .hint'),
      "Your system's ffmpeg can't make MOV DNxHR. Clips and edits fail until you pick another format.",
    );
  } finally {
    await p.close();
  }
});

// Two listed VODs whose videos are kept in the media folder.
function keepTwoVideos(p) {
  const ids = p.seedLibrary({ vods: [{ title: 'One' }, { title: 'Two' }] });
  const media = join(p.data, 'media');
  for (const id of ids) {
    const file = makeMedia(join(media, `${id}.mp4`), { seconds: 2 });
    execFileSync('sqlite3', [join(p.data, 'library.sqlite'), `UPDATE vods SET video_ext = 'mp4', media_path = '${file}' WHERE id = ${id}`]);
  }
  return ids;
}

test('Storage: the hour estimate follows the height; kept videos are deleted after asking', OPTIONS, async () => {
  const p = await startReady({ prepare: keepTwoVideos });
  try {
    await showSection(p, 'storage');
    await p.page(() => [...document.querySelectorAll('[aria-label="Video quality"] [role="radio"]')][1].click());
    assert.match(await p.text('[aria-label="Video quality"] + .hint'), /An hour is about 1\.5 to 2\.5 GB\./);
    await storedWhen(p, (s) => s.video_height === 720, '720 saved');

    const remove = 'Delete all downloaded videos…';
    await waitFor(async () => (await buttonText(p, remove))?.disabled === false, 'the delete button to be offered');
    assert.match(await p.text('[data-pane="storage"] .hint'), /row\. They use \d+ (MB|GB)\. Delete one/);
    p.clearSent();
    await press(p, remove);
    await p.pressInDialog('Return');
    assert.match(lastQuestion(p), /^Delete all downloaded videos \(\d+ MB\)\? Transcripts and clips stay; /);
    await waitFor(() => p.sent('delete_all_videos').length === 1, 'delete_all_videos');
    await waitFor(async () => (await buttonText(p, remove))?.disabled === true, 'nothing left to delete');
    assert.match(await p.text('[data-pane="storage"] .hint'), /row\. Delete one/);
    assert.deepEqual(p.query('SELECT count(*) FROM vods WHERE media_path IS NOT NULL'), [[0]]);
  } finally {
    await p.close();
  }
});

test('Storage: with nothing kept there is nothing to delete, and a failure shows in Storage', OPTIONS, async () => {
  const p = await startReady();
  try {
    await showSection(p, 'storage');
    await settles(async () => (await buttonText(p, 'Delete all downloaded videos…'))?.disabled, true);
    // The media folder's place taken by a file: it can't be opened.
    writeFileSync(join(p.data, 'media'), 'not a folder');
    await press(p, 'Open folder');
    const error = await p.waitFor('[data-pane="storage"] [role="alert"]');
    assert.match(await error.getText(), /media/);
    await showSection(p, 'transcription');
    assert.equal(await p.page(() => !!document.querySelector('[data-pane] [role="alert"]')), false);
  } finally {
    await p.close();
  }
});

test('Help: Repair clears the downloaded parts, closes the settings and brings the setup', OPTIONS, async () => {
  const p = await startReady();
  try {
    await showSection(p, 'help');
    assert.equal((await buttonText(p, 'Repair Larkspool…')).disabled, false);
    await press(p, 'Repair Larkspool…');
    await p.pressInDialog('Return');
    assert.match(lastQuestion(p), /^Repair Larkspool\? This deletes the parts it downloaded to run \(\d+ MB\), and any/);
    await waitFor(async () => !(await p.page(() => !!document.querySelector('[aria-modal="true"]'))), 'the settings to close');
    await waitFor(() => p.page(() => document.body.textContent.includes("A couple of downloads, then you're set")), 'the setup screen');
    assert.equal((await p.call('setup_status')).model, false);
  } finally {
    await p.close();
  }
});

test('a narrow window shows the sections as icons with their names', OPTIONS, async () => {
  const p = await startReady({ window: { width: 520, height: 800 }, screen: { width: 520, height: 800 } });
  try {
    await showSection(p, 'controls');
    const list = await p.page(() =>
      [...document.querySelectorAll('[aria-label="Settings sections"] button')].map((b) => [
        b.getAttribute('aria-label'),
        getComputedStyle(b.querySelector('.name')).display,
        Math.round(b.getBoundingClientRect().top),
      ]),
    );
    assert.deepEqual(list.map(([name]) => name), ['Transcription', 'Appearance', 'Controls', 'Storage', 'Encoding', 'Updates', 'Privacy', 'Help']);
    assert.ok(list.every(([, display]) => display === 'none'), JSON.stringify(list));
    assert.equal(new Set(list.map(([, , top]) => top)).size, 1, 'one row');
    assert.equal(await p.label('[aria-label="Settings sections"] button[data-section="privacy"]'), 'Privacy');
    await p.screenshot('settings-narrow-controls');
    await p.grabPng('settings-narrow-controls-display');
  } finally {
    await p.close();
  }
});

test('Transcription with a card: the add-on downloads with progress, shows a damaged download, installs and is removed', OPTIONS, async () => {
  const { fakeNvidiaSmiEnv, releaseTableEnv, startReleaseServer } = await import('./program.mjs');
  const releases = await startReleaseServer();
  const scratch = mkdtempSync(join(tmpdir(), 'larkspool-gpu-'));
  let p;
  try {
    const table = releaseTableEnv(releases, scratch);
    p = await startReady({ env: { ...table.env, ...releases.env, ...fakeNvidiaSmiEnv({}) } });
    await showSection(p, 'transcription');
    const pane = () => p.text('[data-pane="transcription"]');
    await waitFor(async () => /NVIDIA GeForce RTX 4070/.test(await pane()), 'the card named');
    const offer = /Download GPU add-on \(about \d+ MB\)/;
    await waitFor(async () => offer.test(await pane()), 'the add-on offered');

    // A damaged part: the download ends with the program's text and is offered again.
    const first = Object.values(table.paths).find((path) => path.endsWith('cudart.whl'));
    releases.fail(first, 'damage');
    await press(p, (await pane()).match(offer)[0]);
    const error = await p.waitFor('[data-pane="transcription"] [role="alert"]', 120_000);
    assert.ok((await error.getText()).length > 0);
    await waitFor(async () => offer.test(await pane()), 'the add-on offered again');
    releases.fail(first, null);

    // A stalled part keeps the download under way; reopened, the settings show it at once.
    releases.fail(first, 'stall');
    await press(p, (await pane()).match(offer)[0]);
    await p.waitFor('[data-pane="transcription"] [role="progressbar"]');
    await waitFor(async () => /\(\d of \d\)…/.test(await pane()), 'the step line with its part');
    await closeSettings(p);
    await showSection(p, 'transcription');
    await p.waitFor('[data-pane="transcription"] [role="progressbar"]', 5_000);
    await p.$('[aria-label="Cancel the download"]').click();
    await waitFor(async () => offer.test(await pane()), 'the add-on offered after cancelling');
    releases.fail(first, null);

    await press(p, (await pane()).match(offer)[0]);
    await waitFor(async () => /GPU add-on installed and checked/.test(await pane()), 'the add-on installed', 120_000);
    await p.page(() => document.querySelectorAll('[data-pane] input[type="radio"]')[1].click());
    await storedWhen(p, (s) => s.device === 'gpu', 'the card chosen');
    p.clearSent();
    await press(p, 'Remove GPU add-on');
    await p.pressInDialog('Return');
    await waitFor(() => p.sent('remove_gpu_pack').length === 1, 'remove_gpu_pack');
    const order = p.sent().filter((c) => c.command === 'set_settings' || c.command === 'remove_gpu_pack');
    assert.deepEqual(order.map((c) => [c.command, c.args.settings?.device]), [['set_settings', 'cpu'], ['remove_gpu_pack', undefined]]);
  } finally {
    await p?.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
