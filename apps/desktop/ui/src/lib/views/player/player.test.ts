import { describe, expect, it } from 'vitest';
import { lineAt, wrapText, captionLayout, noticeLayout } from './captions';
import { nextSpeed, PlayerChoices } from './choices';
import { PlayerDriver, type DriverCommands } from './driver';
import { EditPlayer, type EditPlayerCommands } from './editPlayer';
import { playerLoop } from './loop';
import { EstimatedClock } from './estimated';
import { chooseVariant, NO_KICK_STREAM } from './kick';
import type { StateReport } from './report';
import { holds, TimeDisplay } from './timeDisplay.svelte';
import { restoresInstead } from './takeoverRules';

const tick = () => new Promise((r) => setTimeout(r, 0));

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const report = (seq: number | undefined, time: number, more: Partial<StateReport> = {}): StateReport => ({
  seq,
  time,
  playing: false,
  running: false,
  speed: 1,
  shown: time,
  waiting: false,
  fps: 30,
  ...more,
});

// A program whose every command waits until the test answers it.
function program() {
  const calls: { name: string; args: unknown[]; answer: ReturnType<typeof deferred> }[] = [];
  let listener: ((r: StateReport) => void) | undefined;
  const ask =
    (name: string) =>
    (...args: unknown[]) => {
      const answer = deferred();
      calls.push({ name, args, answer });
      return answer.promise;
    };
  const commands: DriverCommands = {
    playerPlay: ask('player_play'),
    playerPause: ask('player_pause'),
    playerSeek: ask('player_seek'),
    playerStep: ask('player_step'),
    playerSetSpeed: ask('player_set_speed'),
    playerSetVolume: ask('player_set_volume'),
    playerClose: ask('player_close'),
    playerTime: (h) => ((listener = h), Promise.resolve(() => (listener = undefined))),
  };
  return {
    commands,
    calls,
    named: (name: string) => calls.filter((c) => c.name === name),
    emit: (r: StateReport) => listener?.(r),
  };
}

describe('the built-in player driver', () => {
  it('refuses a report no newer than the last accepted one', () => {
    const p = program();
    const d = new PlayerDriver(p.commands, 0, () => 0);
    d.opened({ fps: 30, duration: 100, status: report(5, 10) });
    for (const [seq, time, want] of [
      [4, 20, 10],
      [5, 30, 10],
      [6, 40, 40],
    ] as const) {
      p.emit(report(seq, time));
      expect(d.time, `seq ${seq}`).toBe(want);
    }
  });

  it('lets only the second of two quick seeks set the settled time', async () => {
    const p = program();
    let now = 1000;
    const d = new PlayerDriver(p.commands, 0, () => now);
    d.opened({ fps: 30, duration: 100, status: report(1, 0) });
    d.seek(10, false);
    d.seek(20, false);
    expect(d.settled).toBeNull();
    const [first, second] = p.named('player_seek');
    now = 2000;
    second.answer.resolve(report(3, 20));
    await tick();
    expect(d.settled).toBe(2000);
    now = 3000;
    first.answer.resolve(report(2, 10));
    await tick();
    expect(d.settled).toBe(2000);
    expect(d.time).toBe(20);
  });

  it('skips reports while a command is out and takes its answer', async () => {
    const p = program();
    const d = new PlayerDriver(p.commands, 0, () => 0);
    d.opened({ fps: 30, duration: 100, status: report(1, 0) });
    d.togglePlay();
    expect(d.playing).toBe(true);
    p.emit(report(2, 50, { playing: false }));
    expect(d.time).toBe(0);
    p.named('player_play')[0].answer.resolve(report(3, 1, { playing: true, running: true }));
    await tick();
    expect([d.time, d.playing, d.running]).toEqual([1, true, true]);
  });

  it('takes a report newer than the answer that came while the command was out', async () => {
    const p = program();
    const d = new PlayerDriver(p.commands, 0, () => 0);
    d.opened({ fps: 30, duration: 100, status: report(1, 10) });
    d.seek(20, false);
    p.emit(report(3, 20));
    p.named('player_seek')[0].answer.resolve(report(2, 20, { shown: 10 }));
    await tick();
    expect([d.time, d.shown]).toEqual([20, 20]);
  });

  it('replays a seek asked before the open with the latest play flag, and a mute', () => {
    const p = program();
    const d = new PlayerDriver(p.commands, 0, () => 0);
    d.seek(12, true);
    d.seek(30);
    d.setMuted(true);
    expect(d.time).toBe(30);
    expect(p.calls).toEqual([]);
    d.opened({ fps: 30, duration: 100, status: report(1, 0) });
    expect(p.calls.map((c) => [c.name, ...c.args])).toEqual([
      ['player_set_volume', 0],
      ['player_seek', 30, true],
    ]);
  });

  it('holds a report heard before the open and applies it when newer than the answer', () => {
    const p = program();
    const d = new PlayerDriver(p.commands, 0, () => 0);
    p.emit(report(7, 42));
    d.opened({ fps: 30, duration: 100, status: report(6, 3) });
    expect(d.time).toBe(42);
  });

  it('never reads beyond the length', () => {
    const p = program();
    let now = 0;
    const d = new PlayerDriver(p.commands, 0, () => now);
    d.opened({ fps: 30, duration: 10, status: report(1, 9, { playing: true, running: true }) });
    now = 5000;
    expect(d.time).toBe(10);
  });

  it('opens after the close of the driver before it', async () => {
    const { afterClosings } = await import('./driver');
    const p = program();
    new PlayerDriver(p.commands, 0).destroy();
    let after = false;
    void afterClosings().then(() => (after = true));
    await tick();
    expect(after).toBe(false);
    p.named('player_close')[0].answer.reject('no player');
    await tick();
    await tick();
    expect(after).toBe(true);
  });
});

describe('the estimated clock', () => {
  const clock = () => {
    let now = 0;
    const c = new EstimatedClock(() => now);
    return { c, at: (ms: number) => (now = ms) };
  };

  it('runs a moving report forward for at most 1.5 s', () => {
    const { c, at } = clock();
    c.playing = true;
    c.report(100, true);
    for (const [ms, shown] of [
      [1000, 101],
      [1500, 101.5],
      [4000, 101.5],
    ] as const) {
      at(ms);
      expect(c.shown, `${ms} ms`).toBeCloseTo(shown);
    }
    expect(c.read()).toBeCloseTo(104);
  });

  it('takes a report within 0.3 s of the picture as drift', () => {
    for (const [r, want] of [
      [101.25, 101],
      [101.4, 101.4],
    ] as const) {
      const { c, at } = clock();
      c.playing = true;
      c.report(100, true);
      at(1000);
      c.report(r, true);
      expect(c.read(), `report ${r}`).toBeCloseTo(want);
    }
  });

  it('shows a seek target until the player reports within 2 s of it', () => {
    const { c, at } = clock();
    c.playing = true;
    c.report(100, true);
    at(1000);
    c.request(600, false);
    for (const [r, want] of [
      [101, 600],
      [598.5, 598.5],
    ] as const) {
      c.report(r, false);
      expect(c.read(), `report ${r}`).toBeCloseTo(want);
    }
  });

  it('gives up waiting for a seek after 15 s', () => {
    const { c, at } = clock();
    c.request(600, false);
    at(14_000);
    c.report(101, false);
    expect(c.read()).toBe(600);
    at(15_001);
    c.report(102, false);
    expect(c.read()).toBe(102);
  });
});

describe('the time display', () => {
  const base = { left: 10, shown: 10, now: 40, fps: 30, settled: 1000 };
  it.each([
    ['paused, picture not moved, 200 ms after the answer', { playing: false, clock: 1200 }, true],
    ['paused, 249 ms after the answer', { playing: false, clock: 1249 }, true],
    ['paused, 250 ms after the answer', { playing: false, clock: 1250 }, false],
    ['paused, the picture asked for came', { playing: false, clock: 1100, shown: 40.01 }, false],
    ['paused, another picture came', { playing: false, clock: 1100, shown: 39 }, false],
    ['paused, seek still out', { playing: false, clock: 9000, settled: null }, true],
    ['paused, a player without seek answers', { playing: false, clock: 1100, settled: undefined }, false],
    ['playing, 900 ms after the answer', { playing: true, clock: 1900 }, true],
    ['playing, 1000 ms after the answer', { playing: true, clock: 2000 }, false],
    ['playing, picture caught up within a frame', { playing: true, clock: 1100, shown: 39.98 }, false],
    ['no seek asked', { playing: true, clock: 1100, left: null }, false],
  ] as const)('%s', (_, more, want) => {
    expect(holds({ ...base, ...more } as Parameters<typeof holds>[0])).toBe(want);
  });

  it('shows the requested time after a paused seek until the picture changes', () => {
    let clockNow = 0;
    const t = new TimeDisplay(0, () => clockNow);
    const player = { time: 0, playing: false, shown: 0, fps: 30, settled: -Infinity as number | null };
    t.read(player);
    t.at(30);
    Object.assign(player, { time: 30, settled: null });
    t.read(player);
    expect(t.actual).toBe(30);
    Object.assign(player, { shown: 30 });
    t.read(player);
    expect(t.actual).toBe(30);
    clockNow = 100;
    Object.assign(player, { time: 30, shown: 12, settled: 100 });
    t.read(player);
    expect(t.actual).toBe(12);
  });
});

describe('speed and remembered choices', () => {
  it.each([
    [1, 1.25],
    [1.5, 2],
    [2, 0.5],
    [0.75, 1],
    [3, 1],
  ])('the speed button at %s× goes to %s×', (from, to) => expect(nextSpeed(from)).toBe(to));

  it.each([
    ['5', undefined],
    ['4', 4],
    ['0.25', 0.25],
    ['0.2', undefined],
    ['fast', undefined],
  ])('a stored speed of %s reads %s', (text, want) => {
    const map = new Map([['larkspool.speed', text]]);
    const store = {
      get: (k: string) => map.get(k),
      number: (k: string, min: number, max: number) => {
        const n = Number(map.get(k));
        return Number.isFinite(n) && n >= min && n <= max ? n : undefined;
      },
      keep: (k: string, v: string) => void map.set(k, v),
    };
    expect(new PlayerChoices(store).speed).toBe(want);
  });
});

describe('Kick variants', () => {
  const v = (height: number) => ({ name: `${height}p`, height, url: `https://x/${height}.m3u8` });
  it.each([
    [[1080, 720, 480], 720],
    [[480, 1080, 720], 720],
    [[1080, 900], 1080],
    [[900, 1080], 900],
  ])('from %j plays %s', (heights, want) => expect(chooseVariant(heights.map(v)).height).toBe(want));
  it('says so when there is none', () => expect(() => chooseVariant([])).toThrow(NO_KICK_STREAM));
});

describe('the takeover restoring the program time', () => {
  const base = { to: 0.2, program: 600, duration: 3600, sincePlay: 500, sinceAsked: 10_000 };
  it.each([
    ['a seek to 0.2 s right after play at 600 s', {}, true],
    ['within 3 s of the end', { program: 3598, duration: 3600 }, false],
    ['a seek asked from the page just before', { sinceAsked: 1000 }, false],
    ['no play request lately', { sincePlay: 2500 }, false],
    ['a seek past 0.5 s', { to: 0.6 }, false],
    ['the program near the start', { program: 1.5 }, false],
  ])('%s', (_, more, want) => expect(restoresInstead({ ...base, ...more })).toBe(want));
});

describe('captions', () => {
  const lines = [
    { start: 1, end: 2, text: 'a' },
    { start: 3, end: 5, text: 'b' },
  ];
  it.each([
    [0.5, null],
    [1, 'a'],
    [2.5, null],
    [4.9, 'b'],
    [5, null],
  ])('at %s s the line is %s', (t, want) => expect(lineAt(lines, t)?.text ?? null).toBe(want));

  const chars = (s: string) => s.length * 10;
  it.each([
    ['one two three', 75, ['one two', 'three']],
    ['abcdefghijkl', 45, ['abcd', 'efgh', 'ijkl']],
    ['go abcdefghijkl x', 45, ['go', 'abcd', 'efgh', 'ijkl', 'x']],
    ['wide', 5, ['w', 'i', 'd', 'e']],
  ] as const)('%j wrapped to %s px', (text, limit, want) => expect(wrapText(text, limit, chars)).toEqual(want));

  it('lays a notice across the bottom of the box, inside its margins', () => {
    const measure = (s: string) => s.length * 10;
    const layout = noticeLayout('one two three four', { width: 200, height: 100 }, measure)!;
    // 200 − 48 wide, wrapped to 124 px.
    expect(layout).toEqual({ lines: ['one two', 'three four'], width: 152, height: 59, x: 24, y: 17 });
    expect(noticeLayout('x', { width: 0, height: 100 }, measure)).toBeNull();
  });

  it('breaks a long word to fit a narrow box, and a zero-sized box has no picture', () => {
    const measure = (s: string, font: number) => s.length * font * 0.5;
    const layout = captionLayout('Supercalifragilistic', { width: 120, height: 80 }, false, 800, measure)!;
    expect(layout.lines.length).toBeGreaterThan(1);
    for (const l of layout.widths) expect(l).toBeLessThanOrEqual(120 * 0.84 - 16);
    expect(captionLayout('hello', { width: 0, height: 80 }, false, 800, measure)).toBeNull();
  });
});

describe('seeking a media element', async () => {
  const { SeekRetry } = await import('./seekRetry');
  it('sets the time again until reached, three retries at most', () => {
    const sets: number[] = [];
    const el = {
      seeking: false,
      readyState: 4,
      t: 0,
      get currentTime() {
        return this.t;
      },
      set currentTime(v: number) {
        sets.push(v);
      },
    };
    const s = new SeekRetry(el);
    s.seek(30);
    s.metadata();
    for (let i = 0; i < 5; i++) s.seeked();
    expect(sets).toEqual([30, 30, 30, 30, 30]);
    expect(s.wanted).toBeNull();
    s.seek(40);
    el.t = 39.97;
    s.seeked();
    expect(s.wanted).toBeNull();
  });
});

describe('media the engine leaves hanging', async () => {
  const { NUDGE, StuckMedia, STUCK_MS } = await import('./seekRetry');
  type State = { seeking: boolean; paused: boolean; ended: boolean; t: number; ranges: [number, number][] };
  // `applies`: a time set is read back at once, as the engine does.
  const element = (state: State, applies = false) => {
    const sets: number[] = [];
    return {
      sets,
      state,
      get seeking() {
        return state.seeking;
      },
      get paused() {
        return state.paused;
      },
      get ended() {
        return state.ended;
      },
      get currentTime() {
        return state.t;
      },
      set currentTime(v: number) {
        sets.push(v);
        if (applies) state.t = v;
      },
      buffered: {
        get length() {
          return state.ranges.length;
        },
        start: (i: number) => state.ranges[i][0],
        end: (i: number) => state.ranges[i][1],
      },
    };
  };
  const at = { seeking: false, paused: false, ended: false, ranges: [[0.07, 40]] as [number, number][] };
  it.each([
    [
      'a seek hung with its time at hand: asked a millisecond on, then again a while later',
      { ...at, seeking: true, t: 0.17 },
      [0.171, 0.171],
    ],
    ['a seek waiting for its data: left to load', { ...at, seeking: true, t: 41 }, []],
    ['playing, stopped with its data at hand', { ...at, t: 30 }, [30.001, 30.001]],
    [
      'stopped within a millisecond of its data’s end: asked for its own time',
      { ...at, t: 39.9995 },
      [39.9995, 39.9995],
    ],
    ['paused', { ...at, paused: true, t: 30 }, []],
    ['ended', { ...at, ended: true, t: 40 }, []],
  ] as [string, State, number[]][])('%s', (_, state, want) => {
    const el = element(state);
    const watch = new StuckMedia(el);
    for (let now = 0; now <= 2 * STUCK_MS + 100; now += 16) watch.check(now);
    expect(el.sets.map((v) => Math.round(v * 1e6) / 1e6)).toEqual(want);
  });
  it('leaves playing that moves on, and counts from where it stopped', () => {
    const el = element({ ...at, t: 0 });
    const watch = new StuckMedia(el);
    for (let now = 0; now <= 2 * STUCK_MS; now += 16) {
      el.state.t = now / 1000;
      watch.check(now);
    }
    expect(el.sets).toEqual([]);
    const stop = 2 * STUCK_MS; // its last move
    expect(watch.check(stop + STUCK_MS - 16)).toBe(false);
    expect(watch.check(stop + STUCK_MS)).toBe(true);
    expect(el.sets).toEqual([el.state.t + NUDGE]);
  });
  it.each([
    ['a time that stays put', false],
    ['a time the ask itself moved', true],
  ])('with a way to reload, a stall the ask didn’t end reloads the source: %s', (_, applied) => {
    const el = element({ ...at, t: 30 }, applied);
    const seen = { reloads: 0 };
    const watch = new StuckMedia(el, () => {
      seen.reloads += 1;
      return true;
    });
    for (let now = 0; now <= 2 * STUCK_MS + 100; now += 16) watch.check(now);
    expect([el.sets.length, seen.reloads]).toEqual([1, 1]);
    // After the reload the watch starts over: an ask first again.
    for (let now = 2 * STUCK_MS + 116; now <= 3 * STUCK_MS + 200; now += 16) watch.check(now);
    expect([el.sets.length, seen.reloads]).toEqual([2, 1]);
  });
  it('a source that cannot be reloaded is asked for its time again each time', () => {
    const el = element({ ...at, t: 30 });
    const watch = new StuckMedia(el, () => false);
    for (let now = 0; now <= 3 * STUCK_MS + 100; now += 16) watch.check(now);
    expect(el.sets.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([30.001, 30.001, 30.001]);
  });
});

describe('site players', async () => {
  const s = await import('./sites');
  it('builds the embed addresses', () => {
    expect(s.youtubeUrl({ platform: 'youtube', platform_id: 'abc' }, 62.7, false, 'http://localhost:1')).toBe(
      'https://www.youtube-nocookie.com/embed/abc?enablejsapi=1&origin=http%3A%2F%2Flocalhost%3A1&start=62&autoplay=0&playsinline=1&rel=0&controls=0&disablekb=1&fs=0',
    );
    expect(
      s.twitchUrl({ platform: 'twitch', platform_id: 'v123' }, 3723, true, { hostname: '', href: 'http://x/' }),
    ).toBe('https://player.twitch.tv/?video=123&parent=localhost&referrer=http%3A%2F%2Fx%2F&time=1h2m3s&autoplay=true');
  });
  it.each([
    ['v123', true],
    ['123', true],
    ['vAbc', false],
    ['SomeClip-1', false],
  ])('a Twitch id %s is a video: %s', (id, want) => expect(s.isTwitchVideo(id)).toBe(want));

  const frame = { contentWindow: {} };
  it.each([
    ['its own frame from the player origin', { source: frame.contentWindow, origin: s.YOUTUBE_ORIGIN }, true],
    ['the page itself', { source: {}, origin: s.YOUTUBE_ORIGIN }, false],
    ['its frame from another origin', { source: frame.contentWindow, origin: 'https://evil.example' }, false],
    ['no source', { source: null, origin: s.YOUTUBE_ORIGIN }, false],
  ])('a message from %s counts: %s', (_, e, want) => expect(s.fromFrame(e, frame, s.YOUTUBE_ORIGIN)).toBe(want));
});

describe('the player a VOD plays in', async () => {
  const { playedBy } = await import('./kinds');
  const vod = (more: object) => ({
    platform: 'local',
    platform_id: '1',
    url: '',
    media: false,
    source_path: '/a.mp4',
    audio_only: false,
    ...more,
  });
  it.each([
    ['a local video with the built-in player', {}, true, 'builtin'],
    ['a local video without it', {}, false, 'video'],
    ['a local sound file', { audio_only: true }, true, 'video'],
    ['a YouTube VOD', { platform: 'youtube', source_path: null }, true, 'youtube'],
    ['a downloaded YouTube VOD', { platform: 'youtube', source_path: null, media: true }, true, 'builtin'],
    ['a Twitch VOD', { platform: 'twitch', platform_id: 'v12', source_path: null }, true, 'twitch'],
    ['a Twitch clip', { platform: 'twitch', platform_id: 'FunnyClip', source_path: null }, true, 'clip'],
    ['a Kick VOD', { platform: 'kick', source_path: null }, false, 'kick'],
    ['another site', { platform: 'vimeo', source_path: null }, true, null],
  ])('%s', (_, more, builtin, want) => expect(playedBy(vod(more), builtin)).toBe(want));
  it.each([
    ['another site', { platform: 'vimeo', source_path: null }, true, 'builtin'],
    ['another site without the built-in player', { platform: 'vimeo', source_path: null }, false, 'video'],
    ['a YouTube VOD', { platform: 'youtube', source_path: null }, true, 'youtube'],
  ])('%s while its video downloads', (_, more, builtin, want) => expect(playedBy(vod(more), builtin, true)).toBe(want));
});

describe("Twitch's player", async () => {
  const { AutoplayRefusal, ReloadPosition, TwitchMute } = await import('./twitch');

  // Steps [ms, what]: 'play', 'pause', 'reset' (a reload) or a playback state heard; then
  // whether the player refuses at `at` ms.
  type Step = [number, string];
  it.each([
    [
      'Ready 5 s after the request and the change',
      [
        [0, 'play'],
        [100, 'Ready'],
      ],
      5100,
      true,
    ],
    [
      'Ready, not yet 5 s after the change',
      [
        [0, 'play'],
        [1000, 'Ready'],
      ],
      5900,
      false,
    ],
    [
      'Ready, not yet 5 s after the request',
      [
        [0, 'Ready'],
        [3000, 'play'],
      ],
      7900,
      false,
    ],
    [
      'Ready before the request, 5 s after it',
      [
        [0, 'Ready'],
        [3000, 'play'],
      ],
      8000,
      true,
    ],
    [
      'back in Idle after Ready',
      [
        [0, 'play'],
        [100, 'Ready'],
        [200, 'Idle'],
      ],
      5200,
      true,
    ],
    [
      'Idle only: still loading',
      [
        [0, 'play'],
        [100, 'Idle'],
      ],
      9000,
      false,
    ],
    [
      'Buffering for long',
      [
        [0, 'play'],
        [100, 'Buffering'],
      ],
      9000,
      false,
    ],
    [
      'Playing clears the request',
      [
        [0, 'play'],
        [100, 'Playing'],
        [200, 'Ready'],
      ],
      9000,
      false,
    ],
    [
      'a pause clears it',
      [
        [0, 'play'],
        [100, 'Ready'],
        [200, 'pause'],
      ],
      9000,
      false,
    ],
    ['no request', [[100, 'Ready']], 9000, false],
    [
      'asked while Playing',
      [
        [0, 'Playing'],
        [100, 'play'],
        [200, 'Ready'],
      ],
      9000,
      false,
    ],
    [
      'a reload forgets the state',
      [
        [0, 'play'],
        [100, 'Ready'],
        [200, 'reset'],
        [300, 'play'],
      ],
      9000,
      false,
    ],
    [
      'after a reload, Ready again',
      [
        [0, 'Ready'],
        [100, 'reset'],
        [200, 'play'],
        [300, 'Ready'],
      ],
      5300,
      true,
    ],
  ] as [string, Step[], number, boolean][])('%s', (_, steps, at, want) => {
    let now = 0;
    const r = new AutoplayRefusal(() => now);
    for (const [t, step] of steps) {
      now = t;
      if (step === 'play') r.play();
      else if (step === 'pause') r.pause();
      else if (step === 'reset') r.reset();
      else r.heard(step);
    }
    now = at;
    expect(r.refused).toBe(want);
  });

  it.each([
    ['far from the position', 600, [0.5], 600],
    ['within 3 s', 600, [598], null],
    ['only the first Playing report', 600, [599, 0], null],
  ] as const)('a reloaded player reporting Playing %s', (_, at, reports, want) => {
    const p = new ReloadPosition();
    expect(p.playing(0)).toBeNull();
    p.reloaded(at);
    const seeks = reports.map((t) => p.playing(t));
    expect(seeks.filter((s) => s !== null)).toEqual(want === null ? [] : [want]);
  });

  it.each([
    // [ms, what]: 'want:true', 'ready', or a report 'heard:false'; then the mute shown after each.
    [
      'a wish before ready holds against reports for 3 s after ready',
      [
        [0, 'want:true'],
        [1000, 'ready'],
        [1500, 'heard:false'],
        [4000, 'heard:false'],
        [4001, 'heard:false'],
      ],
      [true, true, true, true, false],
    ],
    [
      'a report agreeing ends the wish',
      [
        [0, 'want:true'],
        [100, 'ready'],
        [200, 'heard:true'],
        [300, 'heard:false'],
      ],
      [true, true, true, false],
    ],
    [
      'a wish after ready with none pending follows reports',
      [
        [0, 'ready'],
        [100, 'want:true'],
        [200, 'heard:false'],
      ],
      [false, true, false],
    ],
    [
      'a wish while one is pending is held too',
      [
        [0, 'want:true'],
        [100, 'ready'],
        [2000, 'want:false'],
        [4500, 'heard:true'],
        [5001, 'heard:true'],
      ],
      [true, true, false, false, true],
    ],
  ] as const)('%s', (_, steps, shown) => {
    let now = 0;
    const m = new TwitchMute(() => now);
    const got = steps.map(([t, what]) => {
      now = t;
      const [verb, value] = what.split(':');
      if (verb === 'want') m.want(value === 'true');
      else if (verb === 'heard') m.heard(value === 'true');
      else m.ready();
      return m.muted;
    });
    expect(got).toEqual(shown);
  });

  it('sends a wish made before ready when the player becomes ready, and nothing without one', () => {
    let now = 0;
    const m = new TwitchMute(() => now);
    m.want(true);
    now = 5000;
    expect(m.ready()).toBe(true);
    expect(new TwitchMute(() => now).ready()).toBeNull();
  });
});

describe('the edit player', () => {
  function editProgram() {
    const base = program();
    const ask =
      (name: string) =>
      (...args: unknown[]) => {
        const answer = deferred();
        base.calls.push({ name, args, answer });
        return answer.promise;
      };
    const commands = {
      ...base.commands,
      playerOpenEdit: ask('player_open_edit'),
      playerPlan: ask('player_plan'),
    } as EditPlayerCommands;
    const hosts: string[] = [];
    const errors: (string | null)[] = [];
    const choices = { volume: undefined as number | undefined, speed: undefined as number | undefined };
    const make = (host = 'a') =>
      new EditPlayer(
        {
          commands,
          mountScreen: (h) => (
            hosts.push(`+${(h as unknown as { name: string }).name}`),
            () => hosts.push(`-${(h as unknown as { name: string }).name}`)
          ),
          onerror: (t) => errors.push(t),
          choices,
        },
        { name: host } as unknown as HTMLElement,
      );
    return { ...base, make, hosts, errors, choices };
  }
  const opened = { fps: 30, duration: 0, status: null };

  it('opens an edit once, plans it and takes its length from the plan', async () => {
    const p = editProgram();
    const player = p.make();
    const planned = player.plan(5, 80);
    await tick();
    expect(p.named('player_open_edit').map((c) => c.args)).toEqual([[5, 80, false]]);
    expect(player.time).toBe(80);
    p.named('player_open_edit')[0].answer.resolve(opened);
    await tick();
    p.named('player_plan')[0].answer.resolve([
      { at: 0, length: 10, piece_id: 1, footage: true },
      { at: 10, length: 90, piece_id: 2, footage: false },
    ]);
    expect((await planned).length).toBe(2);
    expect(player.duration).toBe(100);
    expect(p.errors).toEqual([null]);
    // The same edit again: planned, not opened again.
    void player.plan(5, 0);
    await tick();
    expect(p.named('player_open_edit').length).toBe(1);
    expect(p.named('player_plan').length).toBe(2);
  });

  it('answers an empty plan for an edit left while it opened, and a failed opening is reported', async () => {
    const p = editProgram();
    const player = p.make();
    const first = player.plan(5, 0);
    const second = player.plan(6, 0);
    await tick();
    p.named('player_open_edit')[0].answer.resolve(opened);
    expect(await first).toEqual([]);
    p.named('player_open_edit')[1].answer.reject('This edit has nothing to play.');
    expect(await second).toEqual([]);
    expect(p.errors).toEqual(['This edit has nothing to play.']);
    expect(p.named('player_plan').length).toBe(0);
  });

  it('moves its screen to a new host and takes it away when destroyed', () => {
    const p = editProgram();
    const player = p.make('a');
    player.moveTo({ name: 'b' } as unknown as HTMLElement);
    player.volume.set(0.5);
    player.destroy();
    player.moveTo({ name: 'c' } as unknown as HTMLElement);
    expect(p.hosts).toEqual(['+a', '+b', '-a', '-b']);
    expect(p.choices.volume).toBe(0.5);
  });
});

describe('the player loop', () => {
  it('reads the player each frame, tells the document store and notes changed times while it may', () => {
    const display = new TimeDisplay(0, () => 0);
    const marks = { isOf: () => true, fps: 30, now: 0, playing: false };
    const notes: number[] = [];
    let frames: (() => void)[] = [];
    const step = () => {
      const run = frames;
      frames = [];
      run.forEach((f) => f());
    };
    let time = 3;
    let noted = false;
    let hold = false;
    const stop = playerLoop({
      display,
      doc: () => ({ kind: 'edit', id: 1 }),
      player: () => ({ time, playing: true, shown: time, fps: 25, volume: { volume: 0.5, muted: true } }),
      holdTime: () => hold,
      noted: () => noted,
      marks,
      history: { note: (_d, f) => void notes.push(f.time!) },
      frame: (f) => frames.push(f),
      cancel: () => (frames = []),
    });
    step();
    expect([display.actual, marks.now, marks.fps, marks.playing, notes]).toEqual([3, 3, 25, true, []]);
    noted = true;
    step();
    step();
    expect(notes).toEqual([3]);
    // Held: the time stays where the page put it, the sound is still read.
    hold = true;
    time = 9;
    display.at(40);
    step();
    expect([display.actual, display.muted, notes]).toEqual([40, true, [3, 40]]);
    stop();
    step();
    expect(frames).toEqual([]);
  });
});
