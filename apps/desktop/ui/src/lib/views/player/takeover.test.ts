import { describe, expect, it } from 'vitest';
import type { StateReport } from './report';
import { Takeover, type TakeoverDeps } from './takeover';

const tick = () => new Promise((r) => setTimeout(r, 0));

function fake(open: Promise<unknown> = Promise.resolve(7)) {
  const log: unknown[][] = [];
  let now = 100_000;
  let heard: ((r: StateReport) => void) | undefined;
  const note =
    (name: string) =>
    (...args: unknown[]) => (log.push([name, ...args]), Promise.resolve(null));
  const deps: TakeoverDeps = {
    embedOpen: () => open,
    embedAppend: note('embed_append'),
    embedClose: note('embed_close'),
    playerPlay: note('player_play'),
    playerPause: note('player_pause'),
    playerSeek: note('player_seek'),
    playerSetVolume: note('player_set_volume'),
    playerSetSpeed: note('player_set_speed'),
    playerTime: (h) => ((heard = h), Promise.resolve(() => (heard = undefined))),
    post: (m) => log.push(['post', m]),
    fallback: (t, p) => log.push(['fallback', t, p]),
    restore: (t) => log.push(['restore', t]),
    now: () => now,
    log: () => {},
  };
  return {
    deps,
    log,
    named: (n: string) => log.filter((l) => l[0] === n),
    at: (ms: number) => (now = ms),
    report: (r: Partial<StateReport>) =>
      heard?.({
        seq: 1,
        time: 0,
        playing: false,
        running: false,
        speed: 1,
        shown: null,
        waiting: false,
        fps: 30,
        ...r,
      }),
  };
}

const append = {
  larkspoolShim: {
    kind: 'append',
    bytes: new Uint8Array([1]),
    id: 1,
    type: 'video/mp4',
    init: false,
    ranges: [],
    complete: false,
  },
};

describe('the embed takeover', () => {
  it('falls back at the 401st queued append and sends none of the queued ones after that', async () => {
    let resolve!: (v: unknown) => void;
    const f = fake(new Promise((r) => (resolve = r)));
    const t = new Takeover(f.deps, { id: 1, duration: 3600 }, 0);
    for (let i = 0; i < 400; i++) t.heard(append);
    expect(f.named('fallback')).toEqual([]);
    t.heard(append);
    expect(f.named('fallback')).toEqual([['fallback', 0, false]]);
    resolve(7);
    for (let i = 0; i < 5; i++) await tick();
    expect(f.named('embed_append')).toEqual([]);
    expect(f.named('embed_close')).toEqual([['embed_close', 7]]);
  });

  it('sends appends in order with their headers', async () => {
    const f = fake();
    const t = new Takeover(f.deps, { id: 1, duration: 3600 }, 0);
    t.heard(append);
    t.heard({ larkspoolShim: { ...append.larkspoolShim, id: 2, init: true, complete: true, ranges: [[0, 4]] } });
    for (let i = 0; i < 5; i++) await tick();
    expect(f.named('embed_append').map((c) => c[2])).toEqual([
      { 'x-session': '7', 'x-buffer': '1', 'x-type': 'video/mp4', 'x-init': '0', 'x-ranges': '[]', 'x-complete': '0' },
      {
        'x-session': '7',
        'x-buffer': '2',
        'x-type': 'video/mp4',
        'x-init': '1',
        'x-ranges': '[[0,4]]',
        'x-complete': '1',
      },
    ]);
  });

  it.each([
    ['at 600 s right after a play request it restores 600 s', 600, [['restore', 600]], []],
    ['within 3 s of the end it seeks to 0.2 s', 3598, [], [['player_seek', 0.2, true]]],
  ])('a shim seek to 0.2 s %s', async (_, programAt, restores, seeks) => {
    const f = fake();
    const t = new Takeover(f.deps, { id: 1, duration: 3600 }, 0);
    await tick();
    f.report({ seq: 2, time: programAt, playing: true, running: true });
    t.heard({ larkspoolShim: { kind: 'media', event: 'play' } });
    f.at(100_500);
    t.heard({ larkspoolShim: { kind: 'media', event: 'seek', time: 0.2, paused: false } });
    expect(f.named('restore')).toEqual(restores);
    expect(f.named('player_seek')).toEqual(seeks);
  });

  it('tells the shim the clock, playing only while the program really runs', async () => {
    const f = fake();
    new Takeover(f.deps, { id: 1, duration: 3600 }, 0);
    f.report({ seq: 2, time: 5, playing: true, running: true, waiting: true });
    f.report({ seq: 1, time: 1, playing: true, running: true });
    f.report({ seq: 3, time: 6, playing: true, running: true });
    expect(f.named('post')).toEqual([
      ['post', { larkspoolClock: { time: 5, playing: false } }],
      ['post', { larkspoolClock: { time: 6, playing: true } }],
    ]);
  });
});
