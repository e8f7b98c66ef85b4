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

// A seek the web engine never finishes: on a busy machine its media pipeline can stay seeking
// with the asked time's data at hand, and nothing else moves it on (hls.js waits for a seek
// inside its buffer to end). Asking for the same time again ends it. Checked every frame.
export const STUCK_SEEK_MS = 3000;

export interface Watched {
  currentTime: number;
  readonly seeking: boolean;
  readonly buffered: { readonly length: number; start(i: number): number; end(i: number): number };
}

export class StuckSeek {
  private since: number | null = null;

  constructor(private readonly el: Watched) {}

  // True when the seek was asked again.
  check(now: number): boolean {
    if (!this.el.seeking) {
      this.since = null;
      return false;
    }
    this.since ??= now;
    const t = this.el.currentTime;
    if (now - this.since < STUCK_SEEK_MS || !this.atHand(t)) return false;
    this.since = now;
    this.el.currentTime = t;
    return true;
  }

  private atHand(t: number): boolean {
    const b = this.el.buffered;
    for (let i = 0; i < b.length; i++) if (b.start(i) <= t && t < b.end(i)) return true;
    return false;
  }
}
