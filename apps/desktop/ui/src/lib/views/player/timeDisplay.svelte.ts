// Which time a player view shows: after a seek the picture takes a moment to catch up, and
// the display keeps the requested time until it does (or a short while after the seek's
// answer), so the time never jumps back to where the picture was.
import { DEFAULT_FPS } from '$lib/timeline/math';

export interface DisplayPlayer {
  time: number;
  playing: boolean;
  shown?: number | null;
  fps?: number | null;
  // When the last seek was answered: null while one is out, -Infinity after a failure.
  settled?: number | null;
  volume?: { volume: number; muted: boolean };
  rate?: number;
}

export const PLAYING_HOLD = 1000; // ms
// A paused seek's picture can take longer than a frame to decode: until a new picture comes,
// or this long after the answer, the time stays the one asked for.
export const PAUSED_HOLD = 250; // ms

export interface HoldInput {
  left: number | null;
  shown: number | null;
  now: number;
  fps: number;
  playing: boolean;
  settled: number | null | undefined;
  clock: number;
}

export function holds({ left, shown, now, fps, playing, settled, clock }: HoldInput): boolean {
  if (left === null || shown === null) return false;
  if (Math.abs(shown - now) <= 0.5 / fps) return false;
  const reports = settled !== undefined;
  const age = settled === null || settled === undefined ? 0 : clock - settled;
  const stillLeft = shown === left;
  if (playing) return (stillLeft || Math.abs(shown - now) > 1 / fps + 0.001) && age < PLAYING_HOLD;
  return stillLeft && reports && age < PAUSED_HOLD;
}

export class TimeDisplay {
  now = $state(0);
  shown = $state<number | null>(null);
  actual = $state(0);
  playing = $state(false);
  volume = $state(1);
  muted = $state(false);
  rate = $state(1);
  fps = $state(DEFAULT_FPS);
  private left: number | null = null;

  constructor(
    start = 0,
    private readonly clock: () => number = () => performance.now(),
  ) {
    this.now = this.actual = start;
  }

  at(time: number): void {
    this.left = this.shown;
    this.now = this.actual = time;
  }

  holds(p: DisplayPlayer): boolean {
    return holds({
      left: this.left,
      shown: p.shown ?? null,
      now: this.now,
      fps: p.fps || DEFAULT_FPS,
      playing: p.playing,
      settled: p.settled,
      clock: this.clock(),
    });
  }

  read(p: DisplayPlayer): void {
    this.now = p.time;
    this.shown = p.shown ?? null;
    this.fps = p.fps || DEFAULT_FPS;
    if (this.holds(p)) this.actual = this.now;
    else {
      this.left = null;
      this.actual = this.shown ?? this.now;
    }
    this.playing = p.playing;
    this.readSound(p);
  }

  readSound(p: DisplayPlayer): void {
    if (p.volume) {
      this.volume = p.volume.volume;
      this.muted = p.volume.muted;
    }
    this.rate = p.rate ?? 1;
  }
}
