import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HoverIntent } from './hover';
import { LatestOnly } from './latest';
import { placePopover } from './place';
import { probePlayable, type MediaAsk } from './playable';

const view = { width: 1000, height: 800 };
const anchorAt = (top: number, bottom: number, left = 400, right = 500) => ({ left, right, top, bottom });

describe('popover placement', () => {
  it.each([
    // An anchor 100 px above the bottom with 500 px above it opens above.
    [
      { ref: anchorAt(500, 700), above: false },
      { right: 500, bottom: 308, maxHeight: 476 },
    ],
    [
      { ref: anchorAt(100, 130), above: false },
      { right: 500, top: 138, maxHeight: 646 },
    ],
    // Asked above with no room there: below.
    [
      { ref: anchorAt(100, 130), above: true },
      { right: 500, top: 138, maxHeight: 646 },
    ],
    [
      { ref: anchorAt(400, 430), above: true },
      { right: 500, bottom: 408, maxHeight: 376 },
    ],
    // Less than 280 below but more than above: still below.
    [
      { ref: anchorAt(200, 550), above: false },
      { right: 500, top: 558, maxHeight: 226 },
    ],
  ])('%#', ({ ref, above }, want) =>
    expect(placePopover({ ref, point: false, width: 240, panelWidth: 0, above, view })).toEqual(want),
  );

  it('pins to the top of a short window', () => {
    const short = { width: 1000, height: 170 };
    expect(
      placePopover({ ref: anchorAt(60, 80), point: false, width: 240, panelWidth: 0, above: false, view: short }),
    ).toEqual({
      right: 500,
      top: 8,
      maxHeight: 154,
    });
  });

  it('keeps a panel at a point 8 px inside the window', () => {
    const at = { left: 990, right: 990, top: 100, bottom: 100 };
    expect(placePopover({ ref: at, point: true, width: 240, panelWidth: 300, above: false, view }).right).toBe(8);
    const left = { left: 10, right: 10, top: 100, bottom: 100 };
    expect(placePopover({ ref: left, point: true, width: 240, panelWidth: 0, above: false, view }).right).toBe(750);
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe('latest-only fetcher', () => {
  function fetcher(between = false) {
    const asked: { arg: string; d: ReturnType<typeof deferred<string>> }[] = [];
    const log: string[] = [];
    const f = new LatestOnly<string, string>({
      fetch: (arg) => {
        const d = deferred<string>();
        asked.push({ arg, d });
        return d.promise;
      },
      got: (v, a) => log.push(`got ${v} for ${a}`),
      free: (v) => log.push(`free ${v}`),
      failed: (e, a) => log.push(`failed ${e} for ${a}`),
      between,
    });
    return { f, asked, log };
  }

  it('collapses requests made during a fetch into the newest', async () => {
    const p = fetcher();
    p.f.want('a');
    p.f.want('b');
    p.f.want('c');
    p.asked[0].d.resolve('A');
    await tick();
    expect(p.asked.map((x) => x.arg)).toEqual(['a', 'c']);
    p.asked[1].d.resolve('C');
    await tick();
    expect(p.log).toEqual(['free A', 'got C for c']);
    p.f.want('d');
    p.asked[2].d.resolve('D');
    await tick();
    p.f.clear();
    expect(p.log).toEqual(['free A', 'got C for c', 'free C', 'got D for d', 'free D']);
  });

  it('takes a value between requests only when asked to', async () => {
    const p = fetcher(true);
    p.f.want('a');
    p.f.want('b');
    p.asked[0].d.resolve('A');
    await tick();
    expect(p.log).toEqual(['got A for a']);
    p.f.clear();
    p.f.want('c');
    p.asked[1].d.reject('gone');
    await tick();
    expect(p.log).toEqual(['got A for a', 'free A']); // b's failure is not c's
  });
});

describe('hover intent', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('fires once when the pointer rests, and again only after leaving', () => {
    let fired = 0;
    const h = new HoverIntent(() => fired++);
    h.move(0, 0, 0);
    vi.advanceTimersByTime(100);
    expect(fired).toBe(1);
    h.move(50, 0, 200);
    vi.advanceTimersByTime(200);
    expect(fired).toBe(1);
    h.leave();
    // Fast moves do not fire until they slow down.
    h.move(0, 0, 1000);
    h.move(20, 0, 1010);
    h.move(40, 0, 1020);
    h.move(60, 0, 1030);
    expect(fired).toBe(1);
    h.move(60.5, 0, 1040);
    h.move(61, 0, 1050);
    h.move(61.5, 0, 1060);
    expect(fired).toBe(2);
  });
});

describe('playable probe', () => {
  // H.264 with AAC plays smoothly; AV1 decodes only in software.
  const ask: MediaAsk = {
    canPlay: (type) =>
      type.includes('avc1') || type.includes('mp4a')
        ? 'probably'
        : type.includes('av01') || type.includes('opus')
          ? 'maybe'
          : '',
    decodingInfo: async (c) => {
      const type = (c.video ?? c.audio)!.contentType;
      if (type.includes('avc1') || type.includes('mp4a'))
        return { supported: true, smooth: true, powerEfficient: true };
      if (type.includes('av01') || type.includes('opus'))
        return { supported: true, smooth: false, powerEfficient: false };
      if (type.includes('flac')) throw new Error('no capabilities');
      return { supported: false, smooth: false, powerEfficient: false };
    },
  };

  it('puts the smooth pairs first', async () => {
    expect(await probePlayable(ask)).toEqual({
      video: [
        ['h264', 'aac'],
        ['h264', 'opus'],
        ['av1', 'opus'],
        ['av1', 'aac'],
      ],
      audio: ['opus', 'aac'],
    });
  });
});
