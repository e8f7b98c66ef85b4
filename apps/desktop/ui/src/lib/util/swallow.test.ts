import { describe, expect, it } from 'vitest';
import { swallowDragRelease } from './swallow';

const event = (type: string) => new Event(type, { cancelable: true });

describe('the release after a drag out', () => {
  // What reaches a listener behind the swallow, for each event in turn.
  function run(types: string[], stopEarly = false): string[] {
    const win = new EventTarget();
    const end = swallowDragRelease(win);
    const seen: string[] = [];
    for (const type of ['mouseup', 'click', 'pointerdown', 'pointerup'])
      win.addEventListener(type, () => seen.push(type));
    if (stopEarly) end();
    for (const type of types) win.dispatchEvent(event(type));
    return seen;
  }

  it.each([
    ['the made-up release', ['pointerup', 'mouseup', 'click'], ['pointerup']],
    ['a press after it', ['mouseup', 'click', 'pointerdown', 'mouseup', 'click'], ['pointerdown', 'mouseup', 'click']],
  ])('%s', (_name, types, seen) => {
    expect(run(types)).toEqual(seen);
  });

  it('lets everything through once stopped', () => {
    expect(run(['mouseup', 'click'], true)).toEqual(['mouseup', 'click']);
  });
});
