import { describe, expect, it } from 'vitest';
import { ChatState, type ChatBridge } from './chatState.svelte';
import type { Row } from './rows';

const row = (n: number): Row => ({
  key: `minute ${n} ${(n + 1) * 60}`,
  kind: 'minute',
  line: null,
  gap: null,
  from: n * 60,
  to: (n + 1) * 60,
});
const settle = () => new Promise((r) => setTimeout(r, 0));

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

  it('lays an answer as one new record and keeps the windows that did not change', async () => {
    const { b, asked } = bridge();
    const chat = new ChatState(b, 7);
    chat.load(rows, [0, 2], true);
    await settle();
    const first = chat.windows;
    expect(Object.keys(first).sort()).toEqual(rows.map((r) => r.key).sort());
    expect(asked).toHaveLength(1);
    chat.more(rows[0]);
    chat.load(rows, [0, 2], true);
    await settle();
    expect(chat.windows).not.toBe(first);
    expect(chat.windows[rows[1].key]).toBe(first[rows[1].key]);
    expect(asked[1]).toEqual([[0, 60]]);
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
