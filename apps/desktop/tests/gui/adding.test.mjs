// Adding files through the system's file dialog, driven by its keys on the program's own
// display: several files chosen from the dialog's file list at once, each added in its turn
// with a pending row, a failure in the column's error line, and the first VOD opened.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { FIRST_SCREEN, needDisplay, Program, releaseTableEnv, settles, startReleaseServer, tinyModelEnv, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { watchRows } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 280_000 };
const LIST = '[role="listbox"][aria-label="Library"]';
const SPEECH = 'The quick brown fox jumps over the lazy dog, and then it runs far away into the woods.';

// How tall the run of picked rows is down the middle of the display, where the dialog's file
// list lies (the theme's selection blue, as the display shows it), and where it starts.
async function pickedRun(p) {
  const frame = await p.grab();
  const x = frame.width >> 1;
  let run = 0;
  let most = 0;
  let top = 0;
  for (let y = 0; y < frame.height; y++) {
    const [r, g, b] = frame.rgb(x, y);
    run = b > 180 && r < 110 && g > 100 && g < 170 ? run + 1 : 0;
    if (run > most) [most, top] = [run, y - run + 1];
  }
  return { x, top, height: most };
}

// A picked row of the list is far taller than the focused location field's ring, the same
// blue two pixels high, which is all there is while the folder is not listed yet.
const ROW_AT_LEAST = 12;

const rowTitles = (p) => p.page((_h, list) => [...document.querySelectorAll(`${list} [role="option"] .title`)].map((t) => t.textContent), LIST);

test('two recordings and a text file picked from the dialog: rows wait their turn, one error line, the first VOD opens', OPTIONS, async () => {
  let folder;
  // The setup counts the tiny model, laid in, as the speech model it wants.
  const releases = await startReleaseServer();
  const scratch = mkdtempSync(join(tmpdir(), 'larkspool-adding-'));
  const p = await Program.start({
    env: { ...releases.env, ...releaseTableEnv(releases, scratch).env, ...tinyModelEnv() },
    // Room for the whole dialog over the window.
    screen: { width: 1440, height: 1000 },
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      rmSync(join(p.data, 'models'), { recursive: true });
      p.layInTinyModel();
      p.seedData({
        media: {
          'one.m4a': { seconds: 8, speech: SPEECH, lead: 1 },
          'two.m4a': { seconds: 8, speech: SPEECH, lead: 2 },
        },
      });
      folder = join(p.home, 'media');
      // Named like a recording, so the dialog's filter lists it; it holds text.
      writeFileSync(join(folder, 'notes.mp3'), 'a shopping list, not a recording\n');
    },
  });
  try {
    // Generous: several programs start at once on a busy machine.
    await p.waitFor('input[aria-label="VOD link"]', FIRST_SCREEN);
    await watchRows(p);

    p.clearSent();
    await p.page(() => [...document.querySelectorAll('button.link')].find((b) => b.textContent.trim() === 'add video files…').click());
    // In the dialog: the folder typed into its location, which opens it with its first file
    // picked and its list holding the keys; then every file of the list picked, and opened.
    // On a busy machine the dialog may take the keys before its location field is ready and
    // lose the path: typed again, as a person would, when nothing is listed after a while.
    let typed = 0;
    const first = await waitFor(async () => {
      if (Date.now() - typed > 20_000) {
        await p.pressInDialog('ctrl+l');
        await p.typeInDialog(`${folder}/`);
        await p.pressInDialog('Return');
        typed = Date.now();
      }
      const run = await pickedRun(p);
      return run.height >= ROW_AT_LEAST && run;
    }, 'the folder listed, its first file picked', 120_000);
    // Ctrl+A picks every file only from the list: the location field may still hold the focus
    // (it then selects its own text), so the picked row is clicked first, as a person would.
    // Never two clicks within a double click's time: that would open the one file. A click
    // can take effect after the keys that follow it (the list picks the row on its release),
    // so the three count only once they stay picked, a second after the last click.
    let clicked = 0;
    let clicks = 0;
    let run = first;
    let held = 0;
    await waitFor(async () => {
      if (held === 0 && Date.now() - clicked > 2000) {
        await p.mouse('mousemove', first.x, first.top + (first.height >> 1));
        await p.mouse('click', '1');
        clicked = Date.now();
        clicks += 1;
      }
      await p.pressInDialog('ctrl+a');
      run = await pickedRun(p);
      held = run.height >= 3 * first.height - 3 ? held + 1 : 0;
      return held >= 2 && Date.now() - clicked > 1000;
    }, 'the three files picked', 120_000).catch(async (e) => {
      // What the dialog showed at the end, beside the shots.
      await p.grabPng('adding-picking-timed-out');
      throw new Error(`${e.message}; ${clicks} clicks at ${JSON.stringify(first)}, picked last ${JSON.stringify(run)}`);
    });
    await p.grabPng('adding-dialog');
    await p.pressInDialog('Return');

    await waitFor(() => p.sent('add_files').length === 3, 'three files added, one at a time', 120_000);
    assert.deepEqual(
      p.sent('add_files').map(({ args }) => args.paths),
      ['notes.mp3', 'one.m4a', 'two.m4a'].map((name) => [join(folder, name)]),
    );
    await settles(() => p.page((_h, list) => document.querySelectorAll(`${list} .row.pending`).length, LIST), 0, 60_000);
    const states = await p.page(() => window.__pending);
    // Newest first: while the first file is added the other two wait.
    assert.deepEqual(states.find((s) => s.length === 3 && s.some(([, line]) => line === 'Adding…')), [
      ['Adding two.m4a', 'Waiting…'],
      ['Adding one.m4a', 'Waiting…'],
      ['Adding notes.mp3', 'Adding…'],
    ]);
    assert.ok(states.every((s) => s.filter(([, line]) => line === 'Adding…').length <= 1), JSON.stringify(states));

    // One error line, about the text file; the first VOD that came in is the one open.
    const error = await waitFor(() => p.text('.paste .error-line'), 'the error line', 120_000);
    assert.match(error, /notes\.mp3/);
    assert.equal(p.sent('add_files').length, 3);
    const vods = await p.call('list_vods');
    assert.equal(vods.length, 2);
    const one = vods.find((v) => v.title.startsWith('one'));
    assert.ok(one, JSON.stringify(vods.map((v) => v.title)));
    await settles(() => p.page((_h, list) => [...document.querySelectorAll(`${list} [role="option"].open .title`)].map((t) => t.textContent), LIST), [one.title], 120_000);
    await shot(p, 'adding-files-light');

    // A reload while the first one transcribes shows the rows a fresh list gives; the row
    // then ends done, with no status line left, beside the one not transcribed.
    const rowOf = (title) => `${LIST} [role="option"][data-key="${vods.find((v) => v.title === title).id}"]`;
    p.clearSent();
    await p.page((_h, row) => [...document.querySelectorAll(`${row} button`)].find((b) => b.textContent.trim() === 'Transcribe').click(), rowOf(one.title));
    await waitFor(() => p.sent('transcribe_stretch').length === 1, 'the transcription asked for', 120_000);
    await p.driver.navigate().refresh();
    await p.waitFor(`${LIST} [role="option"]`, 60_000);
    const fresh = await p.call('list_vods');
    await settles(async () => (await rowTitles(p)).sort(), fresh.map((v) => v.title).sort(), 120_000);
    await waitFor(async () => (await p.call('list_vods')).find((v) => v.id === one.id).status === 'done', 'the first transcribed', 180_000);
    const two = vods.find((v) => v.id !== one.id);
    await settles(
      () => p.page((_h, rows) => rows.map((r) => document.querySelector(`${r} .status`)?.textContent.trim() ?? null), [rowOf(one.title), rowOf(two.title)]),
      [null, 'Not transcribed'],
      60_000,
    );
    await shot(p, 'adding-transcribed-light');
  } finally {
    await p.close();
    await releases.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
