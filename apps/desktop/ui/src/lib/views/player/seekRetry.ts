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
