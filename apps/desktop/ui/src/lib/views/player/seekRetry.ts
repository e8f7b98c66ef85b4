// Seeking a media element until it gets there: an element that is still loading may drop or
// round a seek, so the wanted time is set again on metadata, on data and after each seek
// that missed, three retries at most.
export const NEAR = 0.05;
const RETRIES = 3;

export interface Seekable {
  currentTime: number;
  readonly seeking: boolean;
  readonly readyState: number;
}

export class SeekRetry {
  wanted: number | null = null;
  private tries = 0;

  constructor(private readonly el: Seekable) {}

  seek(t: number): void {
    this.wanted = t;
    this.tries = 0;
    this.el.currentTime = t;
  }

  metadata(): void {
    if (this.wanted !== null) this.el.currentTime = this.wanted;
  }

  data(): void {
    if (this.wanted === null) return;
    if (!this.el.seeking && Math.abs(this.el.currentTime - this.wanted) <= NEAR) this.wanted = null;
    else this.el.currentTime = this.wanted;
  }

  seeked(): void {
    if (this.wanted === null || this.el.readyState < 2) return;
    if (Math.abs(this.el.currentTime - this.wanted) <= NEAR || this.tries >= RETRIES) this.wanted = null;
    else {
      this.tries += 1;
      this.el.currentTime = this.wanted;
    }
  }
}

// Media the web engine leaves hanging: on a busy machine its pipeline can stay seeking, or
// stop playing, with the data for the time at hand, and nothing else moves it on (hls.js
// waits for a seek inside its buffer to end). Asking for the time again sets it going: a
// millisecond on, since the engine takes a seek to the very time it stands at as done without
// asking its pipeline. A pipeline that missed its own state change after a slow seek takes no
// seek at all; when the ask didn't help, the owner reloads the source (a fresh pipeline).
// Checked every frame.
export const STUCK_MS = 3000;
export const NUDGE = 0.001;

export interface Watched {
  currentTime: number;
  readonly seeking: boolean;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly buffered: { readonly length: number; start(i: number): number; end(i: number): number };
}

export class StuckMedia {
  private since: number | null = null;
  private at = NaN;
  private asked = false;

  // `reload` starts the source again at the element's time, false when it can't (a stream
  // its own player recovers); without one the time is asked for again each time.
  constructor(
    private readonly el: Watched,
    private readonly reload?: () => boolean,
  ) {}

  // True when the time was asked for again or the source reloaded.
  check(now: number): boolean {
    const el = this.el;
    const t = el.currentTime;
    const waiting = el.seeking || (!el.paused && !el.ended);
    if (!waiting || (!el.seeking && t !== this.at)) {
      this.since = waiting ? now : null;
      this.at = t;
      this.asked = false;
      return false;
    }
    this.since ??= now;
    if (now - this.since < STUCK_MS || !this.atHand(t)) return false;
    this.since = now;
    if (this.asked && this.reload?.()) {
      this.asked = false;
      return true;
    }
    this.asked = true;
    el.currentTime = this.atHand(t + NUDGE) ? t + NUDGE : t;
    // The ask's own millisecond is no sign of playing.
    this.at = el.currentTime;
    return true;
  }

  private atHand(t: number): boolean {
    const b = this.el.buffered;
    for (let i = 0; i < b.length; i++) if (b.start(i) <= t && t < b.end(i)) return true;
    return false;
  }
}
