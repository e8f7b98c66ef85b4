import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dragGesture, longPress } from './gestures';

// Pointer events as plain events with the fields the gestures read.
const pointer = (type: string, x: number, y: number, buttons = 1, button = 0) =>
  Object.assign(new Event(type, { cancelable: true }), { clientX: x, clientY: y, buttons, button });
const click = () => new Event('click', { cancelable: true });

let node: EventTarget & { dispatchEvent: (e: Event) => boolean };
beforeEach(() => {
  vi.useFakeTimers();
  (globalThis as { window?: EventTarget }).window = new EventTarget();
  node = new EventTarget();
});
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as { window?: EventTarget }).window;
});
const onWindow = (e: Event) => window.dispatchEvent(e);

describe('the drag gesture', () => {
  it('starts after 4 px with the press point, follows, ends, and swallows the click the release makes', () => {
    const log: unknown[] = [];
    dragGesture(node as HTMLElement, {
      start: (_e, at) => log.push(['start', at]),
      move: (e) => log.push(['move', e.clientX]),
      end: (_e, started) => log.push(['end', started]),
      click: () => log.push('click'),
    });
    node.dispatchEvent(pointer('pointerdown', 10, 10));
    onWindow(pointer('pointermove', 12, 12));
    expect(log).toEqual([]);
    onWindow(pointer('pointermove', 13, 13));
    onWindow(pointer('pointermove', 30, 13));
    onWindow(pointer('pointerup', 30, 13, 0));
    const swallowed = click();
    node.dispatchEvent(swallowed);
    expect(log).toEqual([
      ['start', { x: 10, y: 10 }],
      ['move', 30],
      ['end', true],
    ]);
    expect(swallowed.defaultPrevented).toBe(true);
    vi.runAllTimers();
    node.dispatchEvent(click());
    expect(log.at(-1)).toBe('click');
  });

  it('is a plain click below 4 px, ends on a move without the button, and takes no refused press', () => {
    const log: unknown[] = [];
    let refuse = false;
    dragGesture(node as HTMLElement, {
      press: () => !refuse,
      start: () => log.push('start'),
      end: (_e, started) => log.push(['end', started]),
      click: () => log.push('click'),
    });
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    onWindow(pointer('pointermove', 3, 0));
    onWindow(pointer('pointerup', 3, 0, 0));
    node.dispatchEvent(click());
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    onWindow(pointer('pointermove', 9, 0, 0));
    refuse = true;
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    onWindow(pointer('pointermove', 20, 0));
    node.dispatchEvent(pointer('pointerdown', 0, 0, 4, 1));
    onWindow(pointer('pointermove', 20, 0, 4));
    expect(log).toEqual([['end', false], 'click', ['end', false]]);
  });
});

describe('the long press', () => {
  it('acts after 250 ms at the press point, and swallows the click after it', () => {
    const log: unknown[] = [];
    longPress(node as HTMLElement, {
      action: () => (x, y) => log.push(['carry', x, y]),
      click: () => log.push('click'),
    });
    node.dispatchEvent(pointer('pointerdown', 5, 6));
    // Creeping 3 px at a time is no move away.
    for (const x of [8, 11, 14]) onWindow(pointer('pointermove', x, 6));
    vi.advanceTimersByTime(249);
    expect(log).toEqual([]);
    vi.advanceTimersByTime(1);
    node.dispatchEvent(click());
    node.dispatchEvent(click());
    expect(log).toEqual([['carry', 5, 6], 'click']);
  });

  it('is cancelled by 4 px from the last noted point, or by the release; with no action it waits for nothing', () => {
    const log: unknown[] = [];
    let action: (() => void) | null = () => log.push('carry');
    longPress(node as HTMLElement, { action: () => action, click: () => log.push('click') });
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    onWindow(pointer('pointermove', 3, 0));
    onWindow(pointer('pointermove', 6, 0));
    onWindow(pointer('pointermove', 9, 0));
    onWindow(pointer('pointermove', 13, 0));
    vi.advanceTimersByTime(300);
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    onWindow(pointer('pointerup', 0, 0, 0));
    vi.advanceTimersByTime(300);
    node.dispatchEvent(click());
    action = null;
    node.dispatchEvent(pointer('pointerdown', 0, 0));
    vi.advanceTimersByTime(300);
    expect(log).toEqual(['click']);
  });
});
