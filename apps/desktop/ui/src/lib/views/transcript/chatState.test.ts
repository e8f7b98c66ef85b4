import { describe, expect, it } from 'vitest';
import { ChatState, type ChatBridge } from './chatState.svelte';
import { minuteRow as row, settle } from './chatFixtures';

// A bridge that answers every window at once with one message per asked range, and counts the asks.
function bridge() {
  const asked: [number, number][][] = [];
  const b: ChatBridge = {
    chatWindows: async (_vod, ranges) => {
      asked.push(ranges);
      return ranges.map(([from]) => ({
        messages: [
          {
            id: from,
            time: from,
            author: 'ana',
            color: null,
            parts: [],
            kind: 'message',
            amount: null,
            platform: null,
          },
        ],
        total: 1,
      }));
    },
    chatOverview: async () => ({ count: 0, histogram: [] }),
  };
  return { b, asked };
}

describe('chat windows', () => {
  const rows = [0, 1, 2, 3].map(row);

  it('replaces only the windows asked again, and names the rows each change touched', async () => {
    const { b, asked } = bridge();
    const chat = new ChatState(b, 7);
    const start = chat.changes;
    chat.load(rows, [0, 2], true);
    await settle();
    const keys = rows.map((r) => r.key);
    expect([...chat.keys()].sort()).toEqual([...keys].sort());
    const first = keys.map((k) => chat.window(k));
    expect(asked).toHaveLength(1);
    const loaded = chat.changes;
    expect(chat.changedSince(start)).toEqual(new Set(keys));
    chat.more(rows[0]);
    expect(chat.changedSince(loaded)).toEqual(new Set([keys[0]]));
    chat.load(rows, [0, 2], true);
    await settle();
    expect(asked[1]).toEqual([[0, 60]]);
    expect(chat.window(keys[0])).not.toBe(first[0]);
    expect(chat.window(keys[1])).toBe(first[1]);
    expect(chat.changedSince(loaded)).toEqual(new Set([keys[0]]));
    expect(chat.changedSince(chat.changes)).toEqual(new Set());
  });

  it('sends a reader that is too far behind, or from before another VOD, back to every row', async () => {
    const { b } = bridge();
    const chat = new ChatState(b, 7);
    const start = chat.changes;
    for (let n = 0; n < 70; n++) chat.more(rows[n % rows.length]);
    expect(chat.changedSince(start)).toBeNull();
    expect(chat.changedSince(chat.changes - 3)?.size).toBe(3);
    const before = chat.changes;
    chat.reset(8, true);
    expect(chat.changedSince(before)).toBeNull();
    expect(chat.keys().size).toBe(0);
    expect(chat.changedSince(chat.changes)).toEqual(new Set());
  });

  it('asks again for every row after a reset of the same VOD, and raises the bump so the view asks', async () => {
    const { b, asked } = bridge();
    const chat = new ChatState(b, 7);
    chat.load(rows, [0, 2], true);
    await settle();
    const bump = chat.bump;
    chat.reset(7, false);
    expect(chat.bump).toBe(bump + 1);
    chat.load(rows, [0, 2], true);
    await settle();
    expect(asked).toHaveLength(2);
    expect(asked[1]).toHaveLength(rows.length);
  });
});
