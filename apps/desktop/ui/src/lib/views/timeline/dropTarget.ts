// The one timeline that takes carried things (the open edit's): its element and where a
// pointer x would put them in. The carry asks here for the target under the pointer.
import { insertionPoint, timeOnBar, topItems, type Band } from './bands';

export interface InsertionPoint {
  index: number;
  time: number;
}

interface Registered {
  el: Element;
  at: (x: number) => InsertionPoint;
}

let registered: Registered | null = null;

// Answers the unregistering; a later registration replaces this one.
export function registerTimelineDrop(el: Element, at: (x: number) => InsertionPoint): () => void {
  const mine: Registered = { el, at };
  registered = mine;
  return () => {
    if (registered === mine) registered = null;
  };
}

// The insertion point when (x, y) lies inside the registered timeline, else null.
export function timelineDropAt(x: number, y: number): InsertionPoint | null {
  const r = registered;
  if (!r) return null;
  const box = r.el.getBoundingClientRect();
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return null;
  return r.at(x);
}

// A timeline's insertion point for a pointer x, read from its bar's window attributes.
export function barInsertion(bar: HTMLElement, x: number, bands: readonly Band[], length: number): InsertionPoint {
  const box = bar.getBoundingClientRect();
  const t = timeOnBar(x, {
    left: box.left,
    width: box.width,
    viewStart: Number(bar.dataset.viewStart),
    span: Number(bar.dataset.span),
  });
  return insertionPoint(t, topItems(bands), length);
}
