// The program's player state reports and the page's guesses at them. A report carries a
// sequence number that grows with each state the program publishes: the filter never lets an
// older report win over a newer one, and a local guess (no number) always goes through.

import type { StateReport } from '$lib/client/records';
export type { StateReport };

export class ReportFilter {
  private newest = 0;
  last: StateReport | null = null;

  accept(r: StateReport): boolean {
    if (r.seq !== undefined) {
      if (r.seq <= this.newest) return false;
      this.newest = r.seq;
    }
    this.last = r;
    return true;
  }

  get shown(): number | null {
    return this.last?.shown ?? null;
  }

  get fps(): number | null {
    return this.last?.fps ?? null;
  }
}

// A time that runs on its own between reports: read = time + elapsed × speed while running.
export class AnchoredClock {
  time = 0;
  at = 0;
  speed = 1;
  running = false;

  constructor(private readonly now: () => number) {
    this.at = now();
  }

  read(): number {
    return this.running ? this.time + ((this.now() - this.at) / 1000) * this.speed : this.time;
  }

  set(time: number, running: boolean, speed: number): void {
    this.time = time;
    this.at = this.now();
    this.running = running;
    this.speed = speed;
  }
}
