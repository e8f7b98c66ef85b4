// Taking over a site's embedded player: the shim inside the embedded page hands over the
// media the site's player loads, the page appends it to the program's player, follows the
// site player's play, pause, seek, volume and speed, and tells the shim the program's clock.
// Anything that makes the program's playback unreliable falls back to the plain embed at the
// same time and play state.
import { ReportFilter, type StateReport } from './report';
import { MAX_QUEUED_APPENDS, restoresInstead } from './takeoverRules';

export interface TakeoverDeps {
  embedOpen(vodId: number, at: number): Promise<unknown>;
  embedAppend(body: Uint8Array, headers: Record<string, string>): Promise<unknown>;
  embedClose(token: number): Promise<unknown>;
  playerPlay(): Promise<unknown>;
  playerPause(): Promise<unknown>;
  playerSeek(time: number, play: boolean): Promise<unknown>;
  playerSetVolume(volume: number): Promise<unknown>;
  playerSetSpeed(speed: number): Promise<unknown>;
  playerTime(handler: (r: StateReport) => void): Promise<() => void>;
  // To the shim in the frame.
  post(message: unknown): void;
  fallback(time: number, playing: boolean): void;
  restore(time: number): void;
  now(): number;
  log(what: string, e: unknown): void;
}

interface Append {
  bytes: Uint8Array;
  id: number;
  type: string;
  init: boolean;
  ranges: unknown;
  complete: boolean;
}

// Whether the program takes over site players at all: asked once per page load.
let allowed: Promise<boolean> | null = null;
export function takeoverAllowed(ask: () => Promise<unknown>): Promise<boolean> {
  allowed ??= ask().then(
    (a) => a === true,
    () => false,
  );
  return allowed;
}

const DEBOUNCE = 30; // ms
const AD_CHECK = 3000; // ms
const AD_SEEN = 5000; // ms

export class Takeover {
  readonly own = new ReportFilter();
  private token: number | null = null;
  private settled = false;
  private opening: Promise<void>;
  private queued = 0;
  private chain: Promise<void>;
  private stopped = false;
  private programTime: number;
  private programPlaying = false;
  private playAsked = -Infinity;
  private seekAsked = -Infinity;
  private adNoted = -Infinity;
  private wish: ReturnType<typeof setTimeout> | undefined;
  private adTimer: ReturnType<typeof setTimeout> | undefined;
  private off: Promise<() => void>;
  cover = 0;
  scheme: string = 'light';

  constructor(
    private readonly d: TakeoverDeps,
    private readonly vod: { id: number; duration: number },
    start: number,
  ) {
    this.programTime = start;
    this.opening = d.embedOpen(vod.id, start).then(
      (token) => {
        this.settled = true;
        this.token = typeof token === 'number' ? token : null;
      },
      (e) => {
        this.settled = true;
        d.log('embed_open', e);
        this.fallBack("the app's player didn't open");
      },
    );
    this.chain = this.opening;
    this.off = d.playerTime((r) => {
      if (this.stopped || !this.own.accept(r)) return;
      this.programTime = r.time;
      this.programPlaying = r.playing;
      d.post({ larkspoolClock: { time: r.time, playing: r.playing && r.running && !r.waiting } });
    });
  }

  get drawing(): boolean {
    return !this.stopped;
  }

  // The page asked the site player to seek (so the site's own seek that follows is the user's).
  asked(): void {
    this.seekAsked = this.d.now();
  }

  heard(message: Record<string, unknown>): void {
    if (this.stopped) return;
    const shim = message.larkspoolShim as Record<string, unknown> | undefined;
    if (!shim || typeof shim !== 'object') return;
    switch (shim.kind) {
      case 'loaded':
        return this.d.post({ larkspoolVod: { duration: this.vod.duration || 0 } });
      case 'error':
        return this.d.log('embed frame', shim);
      case 'ad':
        this.adNoted = this.d.now();
        clearTimeout(this.wish);
        void this.d.playerPause().catch(() => {});
        return;
      case 'mismatch':
        return this.fallBack("a source that isn't the VOD's");
      case 'scheme':
        this.scheme = shim.scheme === 'normal' ? 'light' : String(shim.scheme);
        return;
      case 'controls':
        this.cover = typeof shim.cover === 'number' ? shim.cover : 0;
        return;
      case 'append':
        return this.append(shim as unknown as Append);
      case 'media':
        return this.media(shim);
    }
  }

  private append(a: Append) {
    if (++this.queued > MAX_QUEUED_APPENDS) return this.fallBack('appends piling up');
    this.chain = this.chain.then(async () => {
      this.queued -= 1;
      if (this.stopped || this.token === null) return;
      const headers = {
        'x-session': String(this.token),
        'x-buffer': String(a.id ?? 0),
        'x-type': a.type ?? '',
        'x-init': a.init ? '1' : '0',
        'x-ranges': JSON.stringify(a.ranges ?? []),
        'x-complete': a.complete ? '1' : '0',
      };
      const bytes = a.bytes instanceof Uint8Array ? a.bytes : new Uint8Array(a.bytes as ArrayBuffer);
      await this.d.embedAppend(bytes, headers).catch((e) => this.d.log('embed_append', e));
    });
  }

  private media(m: Record<string, unknown>) {
    if (!this.settled || this.stopped) return;
    const ignore = () => {};
    switch (m.event) {
      case 'play':
        this.playAsked = this.d.now();
        return this.want(true);
      case 'pause':
        return this.want(false);
      case 'seek': {
        const to = Number(m.time);
        const now = this.d.now();
        const check = {
          to,
          program: this.programTime,
          duration: this.vod.duration,
          sincePlay: now - this.playAsked,
          sinceAsked: now - this.seekAsked,
        };
        if (restoresInstead(check)) return this.d.restore(this.programTime);
        void this.d.playerSeek(to, m.paused === false).catch(ignore);
        return;
      }
      case 'volume':
        void this.d.playerSetVolume(m.muted ? 0 : typeof m.volume === 'number' ? m.volume : 1).catch(ignore);
        return;
      case 'rate':
        void this.d.playerSetSpeed(Number(m.rate)).catch(ignore);
        return;
    }
  }

  private want(play: boolean) {
    clearTimeout(this.wish);
    this.wish = setTimeout(() => void (play ? this.d.playerPlay() : this.d.playerPause()).catch(() => {}), DEBOUNCE);
  }

  adStarted(): void {
    if (this.stopped) return;
    this.d.post({ larkspoolAd: true });
    const started = this.d.now();
    clearTimeout(this.adTimer);
    this.adTimer = setTimeout(() => {
      if (this.adNoted < started - AD_SEEN) this.fallBack('an ad in the stream');
    }, AD_CHECK);
  }

  adEnded(): void {
    if (!this.stopped) this.d.post({ larkspoolAd: false });
  }

  fallBack(reason: string): void {
    if (this.stopped) return;
    const time = this.programTime;
    const playing = this.programPlaying;
    this.d.log('takeover ends', reason);
    this.stop();
    this.d.fallback(time, playing);
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    clearTimeout(this.wish);
    clearTimeout(this.adTimer);
    void this.off.then(
      (f) => f(),
      () => {},
    );
    void this.opening.then(() => {
      if (this.token !== null) void this.d.embedClose(this.token).catch(() => {});
    });
  }
}
