// Carrying clips, stretches and picked items with the pointer. Stand-in until the carry is
// built: nothing is carried.
import type { Vod } from '$lib/client/records';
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

export function carryStretch(_c: StretchCarry): void {}

// The picked items.
export function carryPicked(_from: DOMRect, _x: number, _y: number, _home?: StretchCarry['home']): void {}

export const carry = {
  get running(): boolean {
    return false;
  },
  handsOut(_paths: string[]): boolean {
    return false;
  },
  over(_x: number, _y: number): void {},
  dropped(_x: number, _y: number): void {},
  leave(): void {},
};

export function dragGesture(
  _node: HTMLElement,
  _actions: {
    press?: (e: PointerEvent) => boolean;
    start: (e: PointerEvent, at: { x: number; y: number }) => void;
    move?: (e: PointerEvent) => void;
    end?: (e: PointerEvent, started: boolean) => void;
    click?: (e: MouseEvent) => void;
  },
): { destroy(): void } {
  return { destroy() {} };
}

export function longPress(
  _node: HTMLElement,
  _actions: { action: () => (() => void) | null; click?: (e: MouseEvent) => void },
): { destroy(): void } {
  return { destroy() {} };
}
