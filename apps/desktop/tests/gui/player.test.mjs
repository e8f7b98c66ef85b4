// The VOD page's player where the page plays the VOD itself: a sound file in the page's video
// element from the media server, the sites' players (YouTube's embed, Kick's stream through a
// fake Kick: a real HLS stream made by ffmpeg, which the page reaches through a loopback proxy),
// and the controls, keyboard legend, player keys and full screen around them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { FIRST_SCREEN, Key, makeMedia, needDisplay, Program, settles, startReleaseServer, startWebProxy, waitFor } from './program.mjs';
import { readyData, shot } from './screens.mjs';
import { titleArea } from './library-support.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };
const KICK_ID = '0a1b2c3d-0000-4000-8000-00000000abcd';
const KICK_NONE = '0a1b2c3d-0000-4000-8000-00000000ffff';
const variant = (height) => `https://stream.kick.com/v/${height}/index.m3u8`;
const master = [
  '#EXTM3U',
  '#EXT-X-STREAM-INF:BANDWIDTH=6000000,RESOLUTION=1920x1080',
  variant(1080),
  '#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=1280x720',
  variant(720),
  '#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=852x480',
  variant(480),
  '',
].join('\n');

let p;
let kick;
let proxy;
let ids;

// Kick's 720 variant: six seconds of 320x180 video with sound, in 2 s MPEG-TS segments.
function hlsFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'larkspool-hls-'));
  try {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=30:duration=6', '-f', 'lavfi', '-i', 'sine=duration=6',
      '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-g', '30', '-c:a', 'aac', '-shortest', '-f', 'hls', '-hls_time', '2', '-hls_playlist_type', 'vod',
      '-hls_segment_filename', join(dir, 'seg%d.ts'), join(dir, 'index.m3u8')]);
    return Object.fromEntries(readdirSync(dir).map((name) => [`/v/720/${name}`, readFileSync(join(dir, name))]));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function write(prog, sql) {
  const run = 'import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.executescript(sys.argv[2])\ndb.commit()';
  execFileSync('python3', ['-c', run, join(prog.data, 'library.sqlite'), sql]);
}

before(async () => {
  kick = await startReleaseServer({
    hosts: ['kick.com', 'stream.kick.com'],
    files: {
      ...hlsFiles(),
      [`/api/v1/stream/${KICK_ID}/playback`]: JSON.stringify({ playback_url: { vod: 'https://kick.com/master.m3u8' } }),
      [`/api/v1/stream/${KICK_NONE}/playback`]: JSON.stringify({ playback_url: { vod: 'https://kick.com/empty.m3u8' } }),
      '/master.m3u8': master,
      '/empty.m3u8': '#EXTM3U\n',
    },
  });
  proxy = await startWebProxy(kick);
  p = await Program.start({
    window: { width: 1100, height: 760 },
    env: { ...kick.env, ...proxy.env },
    prepare: (p) => {
      // A stored speed out of range: players start at 1.
      readyData(p, { choices: { 'larkspool.speed': '5' } });
      const sound = makeMedia(join(p.home, 'media', 'talk.wav'), { seconds: 40, speech: 'one two three four five six seven eight nine ten', lead: 0.5 });
      const video = makeMedia(join(p.home, 'media', 'clip.mp4'), { seconds: 6 });
      ids = p.seedLibrary({
        vods: [
          { title: 'Sound only', duration: 40, lines: [[0.5, 3, 'one two three']], stretches: [[0, null, 'done']] },
          { title: 'Local video', duration: 6 },
          { title: 'On YouTube', duration: 600 },
          { title: 'On Kick', duration: 600 },
          { title: 'Kick without variants', duration: 600 },
        ],
      });
      write(
        p,
        `UPDATE vods SET platform = 'local', platform_id = 'talk', url = '${sound}', source_path = '${sound}' WHERE id = ${ids[0]};
         UPDATE vods SET platform = 'local', platform_id = 'clip', url = '${video}', source_path = '${video}' WHERE id = ${ids[1]};
         UPDATE vods SET platform = 'youtube', platform_id = 'aBcDeFgHiJk', url = 'https://www.youtube.com/watch?v=aBcDeFgHiJk' WHERE id = ${ids[2]};
         UPDATE vods SET platform = 'kick', platform_id = '${KICK_ID}', url = 'https://kick.com/ana/videos/${KICK_ID}' WHERE id = ${ids[3]};
         UPDATE vods SET platform = 'kick', platform_id = '${KICK_NONE}', url = 'https://kick.com/ana/videos/${KICK_NONE}' WHERE id = ${ids[4]};`,
      );
    },
  });
  await p.waitFor('[role="option"] .title', FIRST_SCREEN);
});

after(async () => {
  await p?.close();
  await proxy?.stop();
  await kick?.stop();
});

async function openVod(title) {
  await (await titleArea(p, title)).click();
  await p.waitFor('[data-player-frame]');
}

const video = (prop) => p.page((_h, prop) => document.querySelector('[data-video]')?.[prop] ?? null, prop);
const errorText = () => p.text('[data-player-error]');
// True once `ok(element)` holds; until then throws the element's state, which a timed-out
// wait then shows.
const videoHolds = (ok) =>
  p
    .page(() => {
      const v = document.querySelector('[data-video]');
      if (!v) return null;
      const ranges = (r) => Array.from({ length: r.length }, (_, i) => [r.start(i), r.end(i)]);
      const { currentTime, paused, seeking, ended, readyState, networkState, videoWidth } = v;
      return { currentTime, paused, seeking, ended, readyState, networkState, videoWidth, error: v.error?.code ?? null, buffered: ranges(v.buffered) };
    })
    .then((state) => {
      if (state && ok(state)) return state;
      throw new Error(JSON.stringify(state));
    });

test('the playable-formats probe names H.264 with AAC, and such a file plays in the page', OPTIONS, async () => {
  const reported = await waitFor(() => p.sent('set_playable')[0], 'the probe');
  const { video: pairs, audio } = reported.args.playable;
  assert.ok(pairs.some(([v, a]) => v === 'h264' && a === 'aac'), JSON.stringify(pairs));
  assert.ok(audio.includes('aac'), JSON.stringify(audio));
  // The file itself, in a video element of the page fed by the media server.
  const url = await p.call('media_url', { id: ids[1] });
  const played = await p.page(
    (_h, url) =>
      new Promise((resolve) => {
        const v = document.createElement('video');
        v.muted = true;
        v.src = url;
        v.addEventListener('error', () => resolve(`error ${v.error?.code}`));
        v.addEventListener('timeupdate', () => v.currentTime > 0.5 && resolve([v.videoWidth, v.videoHeight]));
        void v.play().catch((e) => resolve(String(e)));
      }),
    url,
  );
  assert.deepEqual(played, [160, 90]);
  await openVod('Local video');
  await shot(p, 'player-video');
});

test('a sound file plays in the page from the media server and seeks through byte ranges', OPTIONS, async () => {
  await openVod('Sound only');
  assert.match(await p.text('[data-poster]'), /Play from 0:00/);
  await p.keys(' ');
  await waitFor(async () => (await video('currentTime')) > 0.3, 'the sound playing');
  const src = await video('src');
  assert.equal(src, JSON.parse(JSON.stringify(await p.call('media_url', { id: ids[0] }))));
  assert.equal(await p.page(() => document.querySelector('[data-stage]').offsetHeight < 80), true, 'no picture area');
  // The media server answers ranges, so the whole length is seekable at once.
  await waitFor(async () => p.page(() => {
    const v = document.querySelector('[data-video]');
    return v.seekable.length > 0 && v.seekable.end(0) >= 39;
  }), 'a seekable file');
  await p.keys('l'); // 10 s on
  await p.keys('l');
  await p.keys('l');
  const { currentTime: from } = await waitFor(() => videoHolds((v) => v.currentTime >= 30 && !v.paused), 'playing from 0:30');
  await waitFor(() => videoHolds((v) => v.currentTime > from + 0.3), 'still playing on');
  await shot(p, 'player-sound');
});

test('a sound file that stands still with its data at hand is loaded again at its time and plays on', OPTIONS, async () => {
  await openVod('Sound only');
  if (await video('paused')) await p.keys(' ');
  await waitFor(() => videoHolds((v) => v.currentTime > 0.3 && !v.paused), 'the sound playing');
  // At a rate of 0 the element counts as playing while its time stands: a stall the engine
  // would leave. Asking for the time again keeps the rate; loading the file again resets it.
  const at = await p.page(() => {
    const v = document.querySelector('[data-video]');
    v.playbackRate = 0;
    return v.currentTime;
  });
  const { currentTime } = await waitFor(
    () => videoHolds((v) => v.currentTime > at + 0.3 && !v.paused),
    'playing on after the file is loaded again',
    60_000,
  );
  assert.ok(currentTime < at + 20, `went on from ${at} to ${currentTime}`);
  assert.equal(await video('playbackRate'), 1);
});

test('unmuting the page\'s video element brings back the volume it had', OPTIONS, async () => {
  await openVod('Sound only');
  await p.keys(' ');
  await waitFor(async () => (await video('currentTime')) > 0.1, 'the sound playing');
  const slider = () => p.page(() => document.querySelector('input[aria-label="Volume"]').value);
  await p.page(() => {
    const s = document.querySelector('input[aria-label="Volume"]');
    s.value = '0.6';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await waitFor(async () => Math.abs((await video('volume')) - 0.6) < 0.001, 'the volume at 0.6');
  p.clearSent();
  await p.clickFree('[data-mute]');
  await settles(slider, '0');
  assert.equal(await video('volume'), 0);
  await p.clickFree('[data-mute]');
  await settles(slider, '0.6');
  assert.ok(Math.abs((await video('volume')) - 0.6) < 0.001, `volume ${await video('volume')}`);
  // The remembered volume stays what the user chose.
  assert.deepEqual(p.sent('keep_choice').filter((c) => c.args.key === 'larkspool.volume'), []);
  await p.keys(' ');
});

test('YouTube plays in a plain frame that counts as opened after 10 s without a ready message', OPTIONS, async () => {
  p.clearSent();
  await openVod('On YouTube');
  await p.$('[data-poster]').click();
  await p.waitFor('[data-site="youtube"] iframe');
  assert.equal(await p.page(() => document.querySelector('[data-site] iframe').name), 'larkspool-plain');
  // A ready message from the page's own window is not the frame's.
  await p.page(() => window.postMessage(JSON.stringify({ event: 'onReady', id: 1 }), '*'));
  const after = await waitFor(
    () => p.page(() => document.querySelector('[data-site]')?.dataset.openedAfter ?? null),
    'the frame counting as opened',
  );
  assert.ok(Number(after) >= 9900, `opened after ${after} ms`);
  assert.equal(p.sent('embed_open').length, 0);
  assert.match(await p.page(() => document.querySelector('[data-site] iframe').src), /^https:\/\/www\.youtube-nocookie\.com\/embed\/aBcDeFgHiJk\?.*#larkspool-plain$/);
});

test("Kick plays its 720 variant through hls.js; with none the page shows the program's refusal", OPTIONS, async () => {
  // The web view has MediaSource, so hls.js plays the stream: the page fetches the variant's
  // playlist and segments itself and hands them to the element.
  assert.equal(await p.page(() => typeof MediaSource === 'function' && MediaSource.isTypeSupported('video/mp4; codecs="avc1.42E01E,mp4a.40.2"')), true);
  await openVod('On Kick');
  await p.$('[data-poster]').click();
  await waitFor(() => videoHolds((v) => v.currentTime > 1 && v.videoWidth === 320), 'the stream playing', 60_000);
  assert.match(await video('src'), /^blob:/);
  assert.ok(proxy.asked.includes('stream.kick.com:443'), JSON.stringify(proxy.asked));
  await shot(p, 'player-kick');
  await p.page(() => document.querySelector('[data-video]').pause());
  // The program refuses a playlist without variants; the page shows its text unchanged (its
  // own "Kick didn't return a playable stream for this VOD." is for an empty list only).
  await openVod('Kick without variants');
  await p.$('[data-poster]').click();
  await settles(errorText, "Kick didn't offer a way to play this VOD.");
  assert.equal(await video('src'), '');
});

test('the control bar: speed, its hold list, mute, keyboard help and full screen', OPTIONS, async () => {
  await openVod('Local video');
  const speedText = () => p.text('[data-speed-button]');
  await settles(async () => (await speedText())?.trim(), '1×');
  // The list: right-click, pick 0.75×; a click then goes to 1×.
  await p.page(() => document.querySelector('[data-speed-button]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
  await (await p.waitFor('[data-speed="0.75"]')).click();
  await settles(async () => (await speedText())?.trim(), '0.75×');
  await p.$('[data-speed-button]').click();
  await settles(async () => (await speedText())?.trim(), '1×');
  // A hold that ends on 1.5× sets 1.5× and does not step on from there.
  const button = await p.$('[data-speed-button]');
  await p.actions((a) => a.move({ origin: button }).press());
  const entry = await p.waitFor('[data-speed="1.5"]');
  await p.actions((a) => a.move({ origin: entry }).move({ origin: entry, x: 1 }).release());
  await settles(async () => (await speedText())?.trim(), '1.5×');
  await p.page(() => new Promise((r) => setTimeout(r, 0)));
  assert.equal((await speedText())?.trim(), '1.5×');
  assert.equal(await p.page(() => !!document.querySelector('[data-speed="1"]')), false, 'the list closed');

  // Muted at volume 0, the mute button brings the volume back to 1.
  await p.page(() => {
    const s = document.querySelector('input[aria-label="Volume"]');
    s.value = '0';
    s.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settles(() => p.label('[data-mute]'), 'Unmute');
  await p.$('[data-mute]').click();
  await settles(() => p.page(() => document.querySelector('input[aria-label="Volume"]').value), '1');

  // Keyboard help shows the legend and keeps the setting.
  p.clearSent();
  await p.$('[data-keys]').click();
  await p.waitFor('[data-legend]');
  await waitFor(() => p.sent('set_settings').some((c) => c.args.settings.show_keys === true), 'show_keys saved');
  await shot(p, 'player-legend');

  // Full screen: the legend goes, the frame covers the window and the window is asked to go
  // full screen (its _NET_WM_STATE says so where a window manager runs); Escape leaves.
  const withWm = () => execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: p.env }).toString().includes('window id');
  const fullState = async () => {
    const [id] = await p.windowIds('^Larkspool$');
    return execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { env: p.env }).toString().includes('_NET_WM_STATE_FULLSCREEN');
  };
  const asked = () => p.sent('plugin:window|set_fullscreen').map((c) => c.args.value);
  const covers = () =>
    p.page(() => {
      const r = document.querySelector('[data-player-frame]').getBoundingClientRect();
      return r.width === window.innerWidth && r.height === window.innerHeight && !document.querySelector('[data-legend]');
    });
  p.clearSent();
  await p.page(() => document.activeElement?.blur());
  await p.keys('f');
  await waitFor(async () => (await covers()) && asked().join() === 'true' && (!withWm() || (await fullState())), 'full screen');
  await shot(p, 'player-full');
  await p.keys(Key.ESCAPE);
  await waitFor(async () => !(await covers()) && asked().join() === 'true,false' && !(await fullState()), 'out of full screen');
  await p.waitFor('[data-legend]');

  // Player keys typed in a text field stay there.
  await p.$('input[type="search"]').click();
  await p.keys('f');
  await settles(() => p.page(() => document.querySelector('input[type="search"]').value), 'f');
  assert.equal(await covers(), false);
  assert.deepEqual(asked(), [true, false]);
  await p.page(() => {
    const s = document.querySelector('input[type="search"]');
    s.value = '';
    s.dispatchEvent(new Event('input', { bubbles: true }));
    s.blur();
  });
});

test('"All controls ›" opens Settings on Controls', OPTIONS, async () => {
  // The search typed and cleared before may still be taking its results away.
  await p.clickFree('[data-all-controls]');
  await waitFor(
    () => p.page(() => document.querySelector('[role="dialog"] [aria-current="true"]')?.textContent?.trim() ?? null),
    'the Settings window',
  ).then((shown) => assert.match(shown, /Controls/));
  await p.keys(Key.ESCAPE);
});


test("a narrow dark window keeps only the bar's main controls", OPTIONS, async () => {
  const q = await Program.start({
    window: { width: 760, height: 600 },
    prepare: (q) => {
      readyData(q, { settings: { theme: 'dark', show_keys: true } });
      const video = makeMedia(join(q.home, 'media', 'clip.mp4'), { seconds: 4 });
      const [id] = q.seedLibrary({ vods: [{ title: 'Local video', duration: 4 }] });
      write(q, `UPDATE vods SET platform = 'local', platform_id = 'clip', url = '${video}', source_path = '${video}' WHERE id = ${id};`);
    },
  });
  try {
    await q.waitFor('[role="option"] .title', FIRST_SCREEN);
    await (await titleArea(q, 'Local video')).click();
    await q.waitFor('[data-player-frame] [data-play]');
    const shown = () =>
      q.page(() => ['[data-play]', '[data-time]', '[data-mute]', 'input[aria-label="Volume"]', '[data-speed-button]', '[data-keys]', '[data-captions]', '[data-fullscreen]'].map((s) => !!document.querySelector(s)));
    await settles(shown, [true, true, true, false, false, false, true, true]);
    await q.waitFor('[data-legend]');
    await shot(q, 'player-narrow-dark');
  } finally {
    await q.close();
  }
});
