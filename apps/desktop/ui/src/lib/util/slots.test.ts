import { describe, expect, it } from 'vitest';
import { Slots } from './slots';

describe('Slots', () => {
  it.each([
    // keys drawn one after another → the slot of each key at the last draw, and the spares
    [[['a', 'b', 'c']], [0, 1, 2], []],
    [
      [
        ['a', 'b', 'c'],
        ['b', 'c', 'd'],
      ],
      [1, 2, 0],
      [],
    ], // a step: the one leaving hands its slot on
    [
      [
        ['a', 'b', 'c'],
        ['x', 'y', 'z'],
      ],
      [0, 1, 2],
      [],
    ], // a far jump: every slot filled again
    [
      [
        ['a', 'b', 'c'],
        ['c', 'x', 'y', 'z'],
      ],
      [2, 0, 1, 3],
      [],
    ], // more drawn: a new slot past the held
    [
      [
        ['a', 'b', 'c', 'd'],
        ['x', 'd'],
      ],
      [0, 3],
      [
        [1, 'b'],
        [2, 'c'],
      ],
    ], // fewer drawn: the rest kept spare with what they showed
    [[['a', 'b', 'c', 'd'], ['x'], ['x', 'y', 'z']], [0, 1, 2], [[3, 'd']]], // spares filled again first
  ] as [string[][], number[], [number, string][]][])('draws %j → %j, spare %j', (draws, want, spares) => {
    const slots = new Slots<string>();
    let got: number[] = [];
    for (const keys of draws) got = slots.assign(keys);
    expect(got).toEqual(want);
    expect(slots.spares()).toEqual(spares);
  });

  it('keeps the slots unique and few over a long scroll, with jumps and a slot given up', () => {
    const slots = new Slots<number>();
    for (let first = 0; first < 3000; first += first % 3 === 0 ? 7 : 401) {
      const keys = Array.from({ length: 4 + (first % 11) }, (_, i) => first + i);
      const got = slots.assign([...keys, 100000]);
      const spare = slots.spares().map(([s]) => s);
      const all = [...got, ...spare];
      expect(new Set(all).size).toBe(all.length);
      expect(all.length).toBeLessThanOrEqual(16);
      if (first % 5 === 0 && spare.length > 0) slots.drop(spare[0]);
    }
  });
});
