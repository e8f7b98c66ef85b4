// Stub: the clip bar's own version (the carry of clips, stretches and items) replaces it.
// Its gestures only pass plain clicks on, so the buttons that use them still work.
import type { Edit, Vod } from '$lib/client/records';
import type { Mark } from '$lib/stores/marks.svelte';

export interface StretchCarry {
  vod: Vod;
  start: number;
  end: number;
  local: boolean;
  peaks?: Uint8Array;
  title?: string;
  clipId?: number;
  highlight?: Mark;
  home?: { el: Element; back: (x: number) => void };
  from: DOMRect;
  x: number;
  y: number;
}

export function carryStretch(c: StretchCarry): void {
  void c;
}

export function carryPicked(from: DOMRect, x: number, y: number, home?: StretchCarry['home']): void {
  void [from, x, y, home];
}

export const carry = {
  get running(): boolean {
    return false;
  },
  handsOut(paths: string[]): boolean {
    void paths;
    return false;
  },
  over(x: number, y: number): void {
    void [x, y];
  },
  dropped(x: number, y: number): void {
    void [x, y];
  },
  leave(): void {},
};

// The open edit's timeline, while it takes drops: x → where in the edit they go.
export function registerTimeline(el: Element, at: (x: number) => { index: number; time: number } | null): () => void {
  void [el, at];
  return () => {};
}

export async function dragEdit(edit: Edit): Promise<void> {
  void edit;
}

export function dragGesture(
  node: HTMLElement,
  actions: {
    press?: (e: PointerEvent) => boolean;
    start: (e: PointerEvent, at: { x: number; y: number }) => void;
    move?: (e: PointerEvent) => void;
    end?: (e: PointerEvent, started: boolean) => void;
    click?: (e: MouseEvent) => void;
  },
): { destroy(): void } {
  const click = (e: MouseEvent) => actions.click?.(e);
  node.addEventListener('click', click);
  return { destroy: () => node.removeEventListener('click', click) };
}

export function longPress(
  node: HTMLElement,
  actions: { action: () => (() => void) | null; click?: (e: MouseEvent) => void },
): { destroy(): void } {
  const click = (e: MouseEvent) => actions.click?.(e);
  node.addEventListener('click', click);
  return { destroy: () => node.removeEventListener('click', click) };
}
