// The built-in player's driver: turns the page's requests into player commands, guesses the
// state at once so the controls answer, and follows the program's reports without ever
// letting an old one win (sequence numbers, commands in flight, openings before this one).
// Every driver's close goes through one queue, and an open waits for the close before it.
import type { RateControl, VolumeControl } from './player';
import { AnchoredClock, ReportFilter, type StateReport } from './report';
import type { OpenAnswer } from '$lib/client/records';

export interface DriverCommands {
  playerPlay(): Promise<unknown>;
  playerPause(): Promise<unknown>;
  playerSeek(time: number, play: boolean): Promise<unknown>;
  playerStep(frames: number): Promise<unknown>;
  playerSetSpeed(speed: number): Promise<unknown>;
  playerSetVolume(volume: number): Promise<unknown>;
  playerClose(): Promise<unknown>;
  playerTime(handler: (report: StateReport) => void): Promise<() => void>;
}

export type { OpenAnswer };

let closings: Promise<unknown> = Promise.resolve();
// Settles once every close asked so far has settled (failures too).
export const afterClosings = (): Promise<void> => closings.then(() => undefined);

export class PlayerDriver {
  private readonly clock: AnchoredClock;
  private readonly filter = new ReportFilter();
  private playingNow = false;
  private isOpen = false;
  private wanted: { time: number; play: boolean } | null = null;
  private wantedSpeed: number | null = null;
  private vol = 1;
  private mute = false;
  length = 0;
  private startFps: number | null = null;
  private seeks = 0;
  private seekSettled: number | null = -Infinity;
  private pending = 0;
  private opens = 0;
  private held: StateReport | null = null;
  // The newest report heard while a command was out: told after the answers, where it stays
  // only if newer than them, so a paused seek's picture that came first is not lost.
  private heardWhileOut: StateReport | null = null;
  private gone = false;
  private off: Promise<() => void>;

  constructor(
    private readonly c: DriverCommands,
    start: number,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.clock = new AnchoredClock(now);
    this.clock.set(start, false, 1);
    this.off = c.playerTime((r) => this.heard(r));
  }

  private heard(r: StateReport) {
    if (this.gone) return;
    if (this.isOpen) {
      if (this.pending === 0) this.tell(r);
      else if (r.seq !== undefined && (this.heardWhileOut?.seq === undefined || r.seq > this.heardWhileOut.seq))
        this.heardWhileOut = r;
    } else if (r.seq !== undefined && (this.held?.seq === undefined || r.seq > this.held.seq)) {
      this.held = r;
    }
  }

  private tell(r: StateReport | null | undefined) {
    if (!r || typeof r !== 'object' || !this.filter.accept(r)) return;
    this.clock.set(r.time, r.running, r.speed);
    this.playingNow = r.playing;
  }

  private guess(time: number, playing: boolean, speed = this.clock.speed) {
    this.tell({ time, playing, running: false, speed, shown: this.filter.shown, waiting: false, fps: this.filter.fps });
  }

  private command(run: () => Promise<unknown>): Promise<boolean> {
    const opens = this.opens;
    this.pending += 1;
    return run().then(
      (answer) => {
        if (opens !== this.opens) return false;
        this.pending -= 1;
        this.tell(answer as StateReport);
        this.tellHeardWhileOut();
        return true;
      },
      () => {
        if (opens === this.opens) {
          this.pending -= 1;
          this.tellHeardWhileOut();
        }
        return false;
      },
    );
  }

  private tellHeardWhileOut() {
    if (this.pending !== 0 || !this.heardWhileOut) return;
    const r = this.heardWhileOut;
    this.heardWhileOut = null;
    this.tell(r);
  }

  opened(answer: OpenAnswer): void {
    this.isOpen = true;
    if (answer.status) this.tell(answer.status);
    if (this.held) this.tell(this.held);
    this.held = null;
    this.startFps = answer.fps ?? null;
    this.length = answer.duration > 0 ? answer.duration : 0;
    this.c.playerSetVolume(this.mute ? 0 : this.vol).catch(() => {});
    const speed = this.wantedSpeed;
    const seek = this.wanted;
    this.wantedSpeed = null;
    this.wanted = null;
    if (speed !== null) this.speed = speed;
    if (seek) this.seek(seek.time, seek.play);
  }

  // Readies the driver for a new opening (the edit player opens edit after edit).
  opening(time: number): void {
    this.isOpen = false;
    this.opens += 1;
    this.pending = 0;
    this.held = null;
    this.heardWhileOut = null;
    this.wanted = null;
    this.guess(time, false);
  }

  get open(): boolean {
    return this.isOpen;
  }

  get time(): number {
    const t = this.clock.read();
    return this.length > 0 ? Math.min(t, this.length) : t;
  }

  get running(): boolean {
    return this.clock.running;
  }

  get playing(): boolean {
    return this.playingNow;
  }

  get shown(): number | null {
    return this.filter.shown;
  }

  get fps(): number | null {
    return this.filter.fps ?? this.startFps;
  }

  get settled(): number | null {
    return this.seekSettled;
  }

  togglePlay(): void {
    const play = !this.playingNow;
    this.guess(this.time, play);
    if (this.isOpen) void this.command(() => (play ? this.c.playerPlay() : this.c.playerPause()));
    else this.wanted = { time: this.time, play };
  }

  seek(time: number, play?: boolean): void {
    if (!this.isOpen) {
      const flag = play ?? this.wanted?.play ?? this.playingNow;
      this.guess(time, flag);
      this.wanted = { time, play: flag };
      return;
    }
    const flag = play ?? this.playingNow;
    this.guess(time, flag);
    const mine = ++this.seeks;
    this.seekSettled = null;
    void this.command(() => this.c.playerSeek(time, flag)).then((ok) => {
      if (mine === this.seeks) this.seekSettled = ok ? this.now() : -Infinity;
    });
  }

  step(frames: number): void {
    if (this.isOpen) void this.command(() => this.c.playerStep(frames));
  }

  get speed(): number {
    return this.clock.speed;
  }

  set speed(speed: number) {
    this.guess(this.time, this.playingNow, speed);
    if (this.isOpen) void this.command(() => this.c.playerSetSpeed(speed));
    else this.wantedSpeed = speed;
  }

  get volume(): number {
    return this.vol;
  }

  get muted(): boolean {
    return this.mute;
  }

  setVolume(volume: number): void {
    this.vol = volume;
    this.mute = volume === 0;
    if (this.isOpen) this.c.playerSetVolume(volume).catch(() => {});
  }

  setMuted(muted: boolean): void {
    this.mute = muted;
    if (this.isOpen) this.c.playerSetVolume(muted ? 0 : this.vol).catch(() => {});
  }

  destroy(): void {
    if (this.gone) return;
    this.gone = true;
    void this.off.then(
      (stop) => stop(),
      () => {},
    );
    closings = closings.then(() => this.c.playerClose()).catch(() => {});
  }
}

// A driver's sound and speed as a player offers them; what is set is also remembered.
export function driverControls(
  driver: PlayerDriver,
  remembered: { volume: number | undefined; speed: number | undefined },
): { volume: VolumeControl; rate: RateControl } {
  return {
    volume: {
      get volume() {
        return driver.volume;
      },
      get muted() {
        return driver.muted;
      },
      set: (v) => {
        driver.setVolume(v);
        remembered.volume = v;
      },
      setMuted: (m) => driver.setMuted(m),
    },
    rate: {
      get: () => driver.speed,
      set: (r) => {
        driver.speed = r;
        remembered.speed = r;
      },
    },
  };
}
