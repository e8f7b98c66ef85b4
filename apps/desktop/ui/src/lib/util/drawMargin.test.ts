import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawMargin } from './drawMargin.svelte';

describe('DrawMargin', () => {
  let frames: FrameRequestCallback[] = [];
  const runFrame = () => {
    const now = frames;
    frames = [];
    for (const f of now) f(0);
  };
  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => frames.push(f));
    vi.stubGlobal('cancelAnimationFrame', () => (frames = []));
  });
  afterEach(() => vi.unstubAllGlobals());

  it('keeps the full margin for steps that leave drawn rows in view', () => {
    const m = new DrawMargin(600);
    for (const [top, bottom] of [
      [0, 800],
      [1300, 2100], // the last drawn rows still show
      [-500, 10], // from above
    ])
      m.moved(top, bottom, 0, 1400);
    expect(m.value).toBe(600);
    expect(m.resting).toBe(true);
    expect(frames).toHaveLength(0);
  });

  it('draws lean after a jump and grows back once the list rests', () => {
    const m = new DrawMargin(600, 100, 200);
    m.moved(5000, 5800, 0, 1400);
    expect([m.value, m.resting]).toEqual([100, false]);
    runFrame(); // the jump's own frame
    expect([m.value, m.resting]).toEqual([100, false]);
    const seen = [];
    while (frames.length) {
      runFrame();
      seen.push([m.value, m.resting]);
    }
    expect(seen).toEqual([
      [300, true],
      [500, true],
      [600, true],
    ]);
  });

  it('stays lean while every frame jumps, as a scrub does', () => {
    const m = new DrawMargin(1000);
    for (let i = 1; i <= 5; i++) {
      m.moved(i * 10_000, i * 10_000 + 800, (i - 1) * 10_000, (i - 1) * 10_000 + 800);
      runFrame();
      expect([m.value, m.resting]).toEqual([0, false]);
    }
    runFrame();
    expect([m.value, m.resting]).toEqual([100, true]);
  });

  it('a jump during the growth starts it again from lean', () => {
    const m = new DrawMargin(600);
    m.moved(5000, 5800, 0, 1400);
    runFrame();
    runFrame();
    expect(m.value).toBe(100);
    m.moved(20_000, 20_800, 4900, 5900);
    expect(m.value).toBe(0);
    m.stop();
    runFrame();
    expect(m.value).toBe(0);
  });
});
