// The VOD page's player panel in the real program: the short layout's turns, Split, Clip and
// the context line on a local video, Transcribe's lead entry, the link to this moment, and a
// VOD of another site that downloads on Play (asking first, through a fake yt-dlp) and then
// plays here at the time it was at.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Program, settles, startReleaseServer, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 300_000 };
const FAKE_YT_DLP = fileURLToPath(new URL('../../../../tests/support/fake-yt-dlp', import.meta.url));
const LINK = 'https://videos.example/v/1';
const SIX = Array.from({ length: 6 }, (_, i) => [i * 6 + 1, i * 6 + 4, `Line ${i + 1} of six`]);

let p;
let site;
let ids;
let bin;

before(async () => {
  // The other site's host answers on loopback, so the stored link passes its check again.
  site = await startReleaseServer({ hosts: ['videos.example'] });
  p = await Program.start({
    screen: { width: 1440, height: 900 },
    window: { width: 520, height: 640 },
    env: site.env,
    prepare: (p) => {
      readyData(p, { settings: { theme: 'light' } });
      bin = join(p.data, 'bin');
      // Chat downloads (opening a YouTube VOD fetches its chat) fail at once and play no run.
      copyFileSync(FAKE_YT_DLP, join(bin, 'fake-yt-dlp'));
      writeFileSync(join(bin, 'yt-dlp'), '#!/bin/sh\ncase "$*" in *--write-subs*) exit 1;; esac\nexec python3 "$(dirname "$0")/fake-yt-dlp" "$@"\n');
      const info = { id: '1', webpage_url: LINK, extractor_key: 'Generic', title: 'Elsewhere' };
      const video = ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=160x90:rate=10:duration=30', '-f', 'lavfi',
        '-i', 'sine=duration=30', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '{base}.mp4'];
      const runs = [
        // The first try: the site turns the lookup down.
        [{ err: 'ERROR: [generic] Unable to download webpage: HTTP Error 403: Forbidden' }, { exit: 1 }],
        [{ out: JSON.stringify(info) }],
        // Halfway twice (the lane passes on at most four updates a second), then the file.
        [{ out: '[larkspool] 50 100' }, { wait_for: 'tick' }, { out: '[larkspool] 50 100' }, { wait_for: 'go' },
          { ffmpeg: video }, { out: '[larkspool-file]{base}.mp4' }],
      ];
      writeFileSync(join(bin, 'fake-yt-dlp.json'), JSON.stringify({ runs }));
      const clip = makeMedia(join(p.home, 'media', 'clip.mp4'), { seconds: 40 });
      const said = [[0.5, 3, 'first words'], [12, 14, 'twelve seconds in']];
      ids = p.seedLibrary({
        vods: [
          { title: 'Local video', duration: 40, lines: said, stretches: [[0, null, 'done']] },
          { title: 'On YouTube', duration: 600 },
          // No known length: its video comes whole, playing only once it is in.
          { title: 'Elsewhere', lines: said, stretches: [[0, null, 'done']] },
          { title: 'Six lines', duration: 40, lines: SIX, stretches: [[0, null, 'done']] },
        ],
      });
      p.exec(
        `UPDATE vods SET platform = 'local', platform_id = 'clip', url = '${clip}', source_path = '${clip}' WHERE id = ${ids[0]};
         UPDATE vods SET platform = 'youtube', platform_id = 'aBcDeFgHiJk', url = 'https://www.youtube.com/watch?v=aBcDeFgHiJk' WHERE id = ${ids[1]};
         UPDATE vods SET platform = 'videos', platform_id = '1', url = '${LINK}', duration = NULL WHERE id = ${ids[2]};
         UPDATE vods SET platform = 'local', platform_id = 'six', url = '${clip}', source_path = '${clip}' WHERE id = ${ids[3]};`,
      );
    },
  });
  await p.waitFor('[role="option"] .title', FIRST_SCREEN);
});

after(async () => {
  await p?.close();
  await site?.stop();
});

async function openVod(title) {
  await (await titleArea(p, title)).click();
  await waitFor(() => p.page((_h, t) => document.querySelector('[data-panel-head] .title')?.textContent === t, title), `the page of ${title}`);
}

const text = (selector) => p.page((_h, s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null, selector);
const shown = (selector) => p.page((_h, s) => !!document.querySelector(s)?.getClientRects().length, selector);
const click = (selector) => p.page((_h, s) => (document.querySelector(s).click(), true), selector);
const now = () => p.page((h) => h.marks.now);
const cuts = (vodId) => p.call('list_marks', { vodId }).then((list) => list.filter((m) => m.kind === 'cut').map((m) => m.start));
const themed = (theme) => p.page((h, t) => (h.theme.apply(t), true), theme);
const fakeRuns = () => (existsSync(join(bin, 'argv.jsonl')) ? readFileSync(join(bin, 'argv.jsonl'), 'utf8').trim().split('\n').length : 0);
const noteTexts = () => p.page(() => [...document.querySelectorAll('[data-note]')].map((n) => n.textContent.replace(/\s+/g, ' ').trim()));

async function leadLabel() {
  await p.page(() => {
    document.querySelector('[data-captions]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    return true;
  });
  const label = await waitFor(() => text('[data-choice="lead"] .label'), 'the transcribe menu');
  await p.keys(Key.ESCAPE);
  await waitFor(async () => !(await shown('[data-choice="lead"]')), 'the menu closed');
  return label;
}

test('in the short layout the player and the transcript take turns', OPTIONS, async () => {
  await openVod('Local video');
  // Without the library the column is tall enough to be short.
  await p.keys('Ctrl', 'Shift', 'b');
  await p.waitFor('[aria-label="Show transcript and chat"]');
  assert.equal(await shown('[data-slot="transcript"]'), false);
  await shot(p, 'panel-narrow-light');
  await themed('dark');
  await shot(p, 'panel-narrow-dark');
  await themed('light');

  await click('[aria-label="Show transcript and chat"]');
  await waitFor(() => shown('[data-slot="transcript"] .line'), 'the transcript in its turn');
  assert.equal(await shown('[data-vod-stage]'), false);
  assert.equal(await text('[data-show-player]'), 'Show player');
  await click('[data-show-player]');
  await waitFor(async () => !(await shown('[data-slot="transcript"]')), 'the player back');
  assert.equal(await shown('[data-vod-stage]'), true);

  await p.keys('Ctrl', 'Shift', 'b');
  await p.driver.manage().window().setRect({ width: 1440, height: 900 });
  await p.waitFor('[aria-label="Hide player"]');
  assert.equal(await shown('[data-slot="transcript"]'), true);
});

test('a transcript built while the player had the column shows every line in its turn', OPTIONS, async () => {
  await p.driver.manage().window().setRect({ width: 900, height: 700 });
  await openVod('Six lines');
  await p.waitFor('[aria-label="Show transcript and chat"]');
  await p.waitFor('[data-stage="builtin"]');
  assert.equal(await shown('[data-slot="transcript"]'), false);
  await click('[aria-label="Show transcript and chat"]');
  // Each line drawn at its own height, one under the other, and the view scrolls to each.
  const seen = (i) =>
    p.page((_h, i) => {
      const line = [...document.querySelectorAll('[data-slot="transcript"] .line')].find((l) => l.textContent.includes(`Line ${i} of six`));
      if (!line) return false;
      line.scrollIntoView({ block: 'nearest' });
      const r = line.getBoundingClientRect();
      const b = line.closest('.body').getBoundingClientRect();
      return r.height > 10 && r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
    }, i);
  for (const i of [1, 6, 1, 3]) await waitFor(() => seen(i), `line ${i} in view`);
  const tops = await p.page(() => [...document.querySelectorAll('[data-slot="transcript"] .line')].map((l) => l.getBoundingClientRect().top));
  assert.equal(tops.length, 6);
  assert.ok(tops.every((t, i) => i === 0 || t > tops[i - 1] + 10), `tops ${tops}`);
  await shot(p, 'panel-short-transcript-light');
  await themed('dark');
  await shot(p, 'panel-short-transcript-dark');
  await themed('light');
  await click('[data-show-player]');
  await p.driver.manage().window().setRect({ width: 1440, height: 900 });
  await p.waitFor('[aria-label="Hide player"]');
});

test('Split cuts at the playhead or both ends of a selection; Clip makes the stretch at the playhead', OPTIONS, async () => {
  await openVod('Local video');
  await p.waitFor('[data-stage="builtin"]');
  await p.keys('l');
  await waitFor(async () => Math.abs((await now()) - 10) < 0.01, 'the playhead at 0:10');

  // No selection: a cut at the playhead, and a second press takes it away.
  await click('[data-split]');
  await settles(() => cuts(ids[0]), [10]);
  await click('[data-split]');
  await settles(() => cuts(ids[0]), []);

  // A selection: its line, then a cut at both ends.
  await p.page((h) => ((h.marks.selection = { start: 10, end: 25 }), true));
  await settles(() => text('[data-context]'), '0:10–0:25 (0:15)');
  await click('[data-split]');
  await settles(() => cuts(ids[0]), [10, 25]);
  // The stretch at the playhead has cuts at both ends now.
  await settles(() => text('[data-context]'), '0:10–0:25 (0:15)');

  p.clearSent();
  await click('[data-clip]');
  const first = await waitFor(() => p.sent('add_clip')[0], 'add_clip');
  assert.deepEqual(first.args, { vodId: ids[0], start: 10, end: 25, shown: true });

  // The key clips the stretch the playhead is in: from the second cut to the end. Each l seeks
  // from the time shown, which holds the asked time only a moment while paused, so the second
  // waits for the first's picture, and for the playhead to take it at its next animation frame.
  await p.page((h) => {
    window.__shownAt = null;
    return h.events.playerTime((r) => (window.__shownAt = r.shown ?? null)).then(() => true);
  });
  await p.keys('l');
  await waitFor(() => p.page(() => window.__shownAt !== null && Math.abs(window.__shownAt - 20) < 0.5), 'the picture at 0:20', 60_000);
  await waitFor(async () => Math.abs((await now()) - 20) < 0.5, 'the playhead at 0:20');
  // c reads the time shown too, so it waits the same way for the second l's picture.
  await p.keys('l');
  await waitFor(() => p.page(() => window.__shownAt !== null && Math.abs(window.__shownAt - 30) < 0.5), 'the picture at 0:30', 60_000);
  await waitFor(async () => Math.abs((await now()) - 30) < 0.5, 'the playhead at 0:30');
  await p.keys('c');
  const second = await waitFor(() => p.sent('add_clip')[1], 'a second add_clip');
  assert.equal(second.args.start, 25);
  assert.ok(Math.abs(second.args.end - 40) < 0.2, `ends at ${second.args.end}`);
  await shot(p, 'panel-local-wide-light');
  await themed('dark');
  await shot(p, 'panel-local-wide-dark');
  await themed('light');
});

test("a site player's context line is approximate; Transcribe's lead entry follows the VOD", OPTIONS, async () => {
  assert.equal(await leadLabel(), 'Transcribe again…'); // the local video, all transcribed
  await openVod('On YouTube');
  await p.page((h) => ((h.marks.selection = { start: 10, end: 25 }), true));
  await settles(() => text('[data-context]'), '≈ 0:10–0:25 (0:15)');
  assert.equal(await leadLabel(), 'Transcribe selection');
  await p.page((h) => (h.marks.clearSelection(), true));
  assert.equal(await leadLabel(), 'Transcribe VOD');
});

test("another site's VOD downloads on Play after asking, says how far it came, then plays here at the same time", OPTIONS, async () => {
  await openVod('Elsewhere');
  await settles(noteTexts, ['Press Play to download the video and watch it here.']);
  await shot(p, 'panel-download-wide-light');
  await themed('dark');
  await shot(p, 'panel-download-wide-dark');
  await themed('light');

  // A line of the transcript moves the page there; the head then links to that moment.
  await click('.line[data-time="12"]');
  await settles(() => text('[data-copy-link] .time'), '0:12');
  await click('[data-copy-link]');
  await settles(() => text('[data-copy-link] .copied'), 'Copied');
  assert.equal(await p.clipboard(), `${LINK}?t=12`);

  const DIALOG = '[role="dialog"][aria-label="Before downloading the video"]';
  const download = async () => {
    await click('[data-download-poster]');
    await p.waitFor(DIALOG);
    assert.match(await text(DIALOG), /videos\.example has no player Larkspool can show\./);
    await p.page((_h, d) => ([...document.querySelectorAll(`${d} button`)].find((b) => b.textContent.trim() === 'Download video').click(), true), DIALOG);
  };

  // A download that fails says why and how to try again.
  p.clearSent();
  await download();
  assert.deepEqual((await waitFor(() => p.sent('keep_video')[0], 'keep_video')).args, { id: ids[2] });
  const failed = await waitFor(async () => (await noteTexts()).find((t) => t.startsWith("Couldn't download the video: ")), 'the failure');
  assert.match(failed, /^Couldn't download the video: .+ Press Play to try again\.$/);

  await download();
  await waitFor(() => fakeRuns() >= 3, 'the download started');
  await waitFor(async () => (await noteTexts())[0]?.startsWith('Downloading the video'), 'the download note');
  writeFileSync(join(bin, 'tick'), '');
  await settles(noteTexts, ["Downloading the video, 50%. It plays once it's in."]);
  assert.equal(await p.page(() => document.querySelector('[data-download-poster]').disabled), true);
  await shot(p, 'panel-downloading-wide-light');

  writeFileSync(join(bin, 'go'), '');
  await waitFor(() => p.page(() => document.querySelector('[data-vod-panel]')?.dataset.kind === 'local'), 'the local player', 60_000);
  await p.waitFor('[data-stage="builtin"]', 60_000);
  await waitFor(async () => (await p.page((h) => h.marks.playing)) && (await now()) > 12, 'playing on from 0:12', 60_000);
  assert.ok((await now()) < 20, `plays from where the page was, now at ${await now()}`);
  await settles(noteTexts, []);
});
