// The key rules every view's handler shares: may it handle the event at all, Escape, seeks
// and frame steps, the playing keys and where In and Out put the selection.
import { FRAME_STEPS, SEEK_STEPS, type KeyStroke } from './keymap';

export interface Keys {
  is(e: KeyStroke, id: string): boolean;
}

const FIELDS = 'input, textarea, select, [contenteditable]:not([contenteditable="false"]), [role="dialog"]';

// Not handled yet, not typed into a field or a dialog, and no modal dialog open.
export function mayHandle(e: KeyboardEvent, doc: Document = document): boolean {
  if (e.defaultPrevented) return false;
  const target = e.target as Element | null;
  if (target && typeof target.closest === 'function') {
    if (target.closest(FIELDS) || (target as HTMLElement).isContentEditable) return false;
  }
  return doc.querySelector('[aria-modal="true"]') === null;
}

export const isEscape = (e: KeyStroke) => e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.metaKey;
export const printable = (e: KeyStroke) => [...e.key].length === 1 && !e.ctrlKey && !e.metaKey;

export function seekSeconds(e: KeyStroke, keys: Keys): number | undefined {
  return SEEK_STEPS.find(([id]) => keys.is(e, id))?.[1];
}

export function frameSteps(e: KeyStroke, fps: number, keys: Keys): number | undefined {
  const frames = FRAME_STEPS.find(([id]) => keys.is(e, id))?.[1];
  if (frames !== undefined) return frames;
  const seconds = seekSeconds(e, keys);
  return seconds === undefined ? undefined : Math.round(seconds * fps);
}

export interface KeyPlayer {
  togglePlay(): void;
  seekBy(seconds: number): void;
  stepFrames?: (frames: number) => void;
  fullscreen: boolean;
  setFullscreen(on: boolean): void;
}

// Answers whether it handled the event; the caller then prevents its default.
export function playKeys(e: KeyStroke, player: KeyPlayer, keys: Keys): boolean {
  if (keys.is(e, 'fullscreen.toggle')) player.setFullscreen(!player.fullscreen);
  else if (isEscape(e) && player.fullscreen) player.setFullscreen(false);
  else if (keys.is(e, 'play.toggle')) player.togglePlay();
  else if (player.stepFrames && keys.is(e, 'frame.back')) player.stepFrames(-1);
  else if (player.stepFrames && keys.is(e, 'frame.forward')) player.stepFrames(1);
  else {
    const seconds = seekSeconds(e, keys);
    if (seconds === undefined) return false;
    player.seekBy(seconds);
  }
  return true;
}

const NEAR = 0.000001;

// The selection In (which = 'in') or Out makes at t; none when nothing changes.
export function inOut(
  which: 'in' | 'out',
  t: number,
  selection: { start: number; end: number } | null | undefined,
  cuts: readonly number[],
  length: number,
): { start: number; end: number } | undefined {
  let other: number;
  if (selection) other = which === 'in' ? selection.end : selection.start;
  else if (which === 'in') {
    if (t >= length) return undefined;
    other = Math.min(length, ...cuts.filter((c) => c > t + NEAR));
  } else {
    if (t <= 0) return undefined;
    other = Math.max(0, ...cuts.filter((c) => c < t - NEAR));
  }
  if (Math.abs(other - t) < NEAR) return undefined;
  return { start: Math.min(t, other), end: Math.max(t, other) };
}
