// What the page keeps about Twitch's embedded player beside its clock: whether the player
// refuses to start by itself, the position a reloaded player must come back to, and a mute
// wish the player has not taken up yet. Pure, on a clock of milliseconds the caller gives.

export const REFUSAL_WAIT = 5000; // ms in Ready (or back in Idle) after a play request
export const RELOAD_REACH = 3; // s a reloaded player may start away from its position
export const MUTE_HOLD = 3000; // ms a mute wish outlives reports that disagree

// Twitch's player may sit in Ready (or fall back to Idle) instead of playing when the page
// asks it to play by itself: the user has to press Play in it.
export class AutoplayRefusal {
  private state: string | null = null;
  private changed = -Infinity;
  private pastIdle = false;
  private asked: number | null = null;

  constructor(private readonly now: () => number) {}

  play(): void {
    if (this.state !== 'Playing') this.asked = this.now();
  }

  pause(): void {
    this.asked = null;
  }

  heard(playback: string): void {
    if (playback !== this.state) {
      this.state = playback;
      this.changed = this.now();
    }
    if (playback !== 'Idle') this.pastIdle = true;
    if (playback === 'Playing') this.asked = null;
  }

  // A reloaded player starts from nothing.
  reset(): void {
    this.state = null;
    this.changed = -Infinity;
    this.pastIdle = false;
    this.asked = null;
  }

  get refused(): boolean {
    if (this.asked === null) return false;
    const now = this.now();
    if (now - this.asked < REFUSAL_WAIT || now - this.changed < REFUSAL_WAIT) return false;
    return this.state === 'Ready' || (this.state === 'Idle' && this.pastIdle);
  }
}

// A player reloaded at a position may start somewhere else (where Twitch last saw it): its
// first Playing report far from the position is answered with a seek back to it.
export class ReloadPosition {
  private at: number | null = null;

  reloaded(at: number): void {
    this.at = at;
  }

  // A Playing report at `time`: the position to seek to, or null.
  playing(time: number): number | null {
    const at = this.at;
    if (at === null) return null;
    this.at = null;
    return Math.abs(time - at) > RELOAD_REACH ? at : null;
  }
}

// The mute state shown for Twitch's player. A wish made before the player is ready (or while
// an earlier one is pending) is held against its reports until they agree with it or
// MUTE_HOLD passes from the wish or from ready, whichever came later.
export class TwitchMute {
  muted = false;
  private wish: { muted: boolean; at: number } | null = null;
  private readyAt: number | null = null;

  constructor(private readonly now: () => number) {}

  private get pending(): boolean {
    const w = this.wish;
    if (!w) return false;
    if (this.readyAt !== null && this.now() - Math.max(w.at, this.readyAt) > MUTE_HOLD) this.wish = null;
    return this.wish !== null;
  }

  want(muted: boolean): void {
    if (this.readyAt === null || this.pending) this.wish = { muted, at: this.now() };
    this.muted = muted;
  }

  // The player said it is ready: answers the wish to send it, or null.
  ready(): boolean | null {
    if (this.readyAt === null) this.readyAt = this.now();
    return this.pending ? this.wish!.muted : null;
  }

  heard(muted: boolean): void {
    if (this.pending) {
      if (muted !== this.wish!.muted) return;
      this.wish = null;
    }
    this.muted = muted;
  }
}
