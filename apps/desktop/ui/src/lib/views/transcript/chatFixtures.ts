// What the chat's tests share: rows of a minute each, and a wait for answers already given.
import type { Row } from './rows';

export const minuteRow = (n: number): Row => ({
  key: `minute ${n} ${(n + 1) * 60}`,
  kind: 'minute',
  line: null,
  gap: null,
  from: n * 60,
  to: (n + 1) * 60,
});

export const settle = () => new Promise((r) => setTimeout(r, 0));
