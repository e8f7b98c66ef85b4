// The carry of clips, stretches and picked items: a stand-in that carries nothing, until the
// real one lands.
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

export function carryPicked(_from: DOMRect, _x: number, _y: number, _home?: StretchCarry['home']): void {}

export const carry: {
  readonly running: boolean;
  handsOut(paths: string[]): boolean;
  over(x: number, y: number): void;
  dropped(x: number, y: number): void;
  leave(): void;
} = {
  running: false,
  handsOut: () => false,
  over: () => {},
  dropped: () => {},
  leave: () => {},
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
