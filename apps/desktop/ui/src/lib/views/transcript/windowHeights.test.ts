import { describe, expect, it } from 'vitest';
import { ChatState, type ChatBridge } from './chatState.svelte';
import { minuteRow as row, settle } from './chatFixtures';
import { WindowHeights } from './windowHeights';

// Each row's window holds as many of its messages as its cap allows.
const bridge: ChatBridge = {
  chatWindows: async (_vod, ranges, cap) =>
    ranges.map(([from]) => {
      const total = ((from / 60) % 5) * 90 + 1;
      return { messages: Array.from({ length: Math.min(cap, total) }, () => ({})), total };
    }),
  chatOverview: async () => ({ count: 0, histogram: [] }),
};

describe('row heights with chat windows', () => {
  const rows = Array.from({ length: 40 }, (_, n) => row(n));
  const index = new Map(rows.map((r, i) => [r.key, i]));
  const base = new Float64Array(rows.length).fill(30);
  // A row's height from its window and cap, counting each estimate made.
  function estimator(chat: ChatState) {
    const asked: string[] = [];
    const estimate = (key: string): [number, number] | undefined => {
      asked.push(key);
      const i = index.get(key);
      return i === undefined ? undefined : [i, 1000 * (chat.window(key)?.messages.length ?? 0) + chat.cap(key)];
    };
    return { asked, estimate };
  }

  it('redoes only the rows each change touched, and comes to what a fresh reckoning gives', async () => {
    const chat = new ChatState(bridge, 1);
    const heights = new WindowHeights();
    const { asked, estimate } = estimator(chat);
    expect(Array.from(heights.over(base, chat, estimate))).toEqual(Array.from(base));
    chat.load(rows, [0, 10], true);
    await settle();
    const loaded = heights.over(base, chat, estimate);
    expect(asked).toHaveLength(20);

    asked.length = 0;
    chat.more(rows[4]);
    chat.load(rows, [0, 10], true);
    await settle();
    chat.load(rows, [25, 30], true);
    await settle();
    const after = heights.over(base, chat, estimate);
    // The raised row, once for its cap and its new window, and the rows newly near the view.
    expect(new Set(asked)).toEqual(new Set([rows[4].key, ...rows.slice(20, 40).map((r) => r.key)]));
    expect(asked).toHaveLength(21);
    expect(after).not.toBe(loaded);
    expect(after[4]).not.toBe(loaded[4]);

    const fresh = estimator(chat);
    expect(Array.from(after)).toEqual(Array.from(new WindowHeights().over(base, chat, fresh.estimate)));
    expect(fresh.asked).toHaveLength(40);
  });

  it('starts over on new plain estimates, and after a reset for another VOD', async () => {
    const chat = new ChatState(bridge, 1);
    const heights = new WindowHeights();
    const { asked, estimate } = estimator(chat);
    chat.load(rows, [0, 10], true);
    await settle();
    heights.over(base, chat, estimate);
    asked.length = 0;
    const wider = new Float64Array(rows.length).fill(20);
    const redone = heights.over(wider, chat, estimate);
    expect(asked).toHaveLength(20);
    expect(redone[30]).toBe(20);
    chat.reset(2, true);
    expect(Array.from(heights.over(wider, chat, estimate))).toEqual(Array.from(wider));
  });
});
