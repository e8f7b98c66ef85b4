// The estimated clock of a site's embedded player, whose time reports are sparse and late: it
// runs on its own between reports, takes small differences as drift, and after a seek keeps
// showing the target until the player reports near it (or gives up waiting).

export const EXTRAPOLATE = 1.5; // s a report is run forward at most
export const DRIFT = 0.3; // s from the extrapolated picture time taken as drift
export const REACH = 2; // s from a seek target counted as there
export const SEEK_WAIT = 15_000; // ms a seek is waited for

interface Heard {
  seconds: number;
  when: number;
  moving: boolean;
}

export class EstimatedClock {
  private seconds = 0;
  private at: number;
  speed = 1;
  private wantPlay = false;
  private heard: Heard | null = null;
  private last: number | null = null;
  private seek: { target: number; play: boolean; deadline: number; seen: boolean } | null = null;
  private changed = false;

  constructor(
    private readonly now: () => number = () => performance.now(),
    private readonly waitForPlayer = true,
  ) {
    this.at = now();
  }

  get running(): boolean {
    return this.wantPlay && (!this.waitForPlayer || !!this.heard?.moving);
  }

  read(): number {
    return this.running ? this.seconds + ((this.now() - this.at) / 1000) * this.speed : this.seconds;
  }

  // The picture's time: the last report run forward while the player says it moves.
  get shown(): number | null {
    const h = this.heard;
    if (!h) return null;
    return h.moving ? h.seconds + Math.min(EXTRAPOLATE, (this.now() - h.when) / 1000) * this.speed : h.seconds;
  }

  get playing(): boolean {
    return this.wantPlay;
  }

  // The reading stays continuous when a change starts or stops the clock.
  private keep(change: () => void) {
    const before = this.running;
    const reading = this.read();
    change();
    if (this.running !== before) this.anchor(reading);
  }

  private anchor(seconds: number) {
    this.seconds = seconds;
    this.at = this.now();
  }

  private hear(seconds: number, moving: boolean) {
    this.heard = { seconds, when: this.now(), moving };
  }

  set playing(play: boolean) {
    this.keep(() => (this.wantPlay = play));
  }

  setSpeed(speed: number): void {
    this.anchor(this.read());
    if (this.heard) this.hear(this.shown ?? this.heard.seconds, this.heard.moving);
    this.speed = speed;
  }

  request(t: number, play: boolean): void {
    this.changed = true;
    const picture = this.shown ?? t;
    this.keep(() => {
      this.hear(picture, false);
      if (play) this.wantPlay = true;
    });
    this.anchor(t);
    this.seek = { target: t, play, deadline: this.now() + SEEK_WAIT, seen: false };
  }

  report(r: number, moving?: boolean): void {
    const repeat = this.last === r;
    this.last = r;
    const movingNow = moving ?? this.heard?.moving ?? false;
    if (this.seek && this.now() > this.seek.deadline) this.seek = null;
    if (this.seek) {
      const seek = this.seek;
      if (repeat || Math.abs(r - seek.target) > REACH) {
        const picture = seek.seen ? (this.shown ?? seek.target) : seek.target;
        this.keep(() => this.hear(picture, movingNow));
        if (!movingNow) this.anchor(seek.target);
        return;
      }
      seek.seen = true;
      if (!(seek.play && !movingNow)) this.seek = null;
    }
    if (repeat && this.heard?.moving) {
      if (moving === false) {
        const picture = this.shown ?? r;
        this.keep(() => this.hear(picture, false));
      }
      return;
    }
    const picture = this.shown;
    if (
      !this.changed &&
      !this.seek &&
      this.heard?.moving &&
      movingNow &&
      picture !== null &&
      Math.abs(r - picture) <= DRIFT
    ) {
      return;
    }
    this.changed = false;
    this.keep(() => this.hear(r, movingNow));
    this.anchor(r);
  }

  reportMoving(moving: boolean): void {
    if (!!this.heard?.moving === moving) return;
    this.changed = true;
    const picture = this.shown ?? this.read();
    this.keep(() => this.hear(picture, moving));
  }
}
