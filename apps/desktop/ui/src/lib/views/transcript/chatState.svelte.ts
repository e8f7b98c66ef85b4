// The chat beside one transcript: a window of messages per row, asked only for the rows near
// the view (8 each until the user asks for more), the overview for the minimap and the
// header, and the refresh while the chat is still being fetched. Generations and counters
// decide which answers count, so a late answer never lands on another VOD's rows.
import { asText } from '$lib/util/text';
import type { ChatLine } from './chat';
import type { Row } from './rows';

export const FIRST_CAP = 8;
export const MORE = 200;
export const BINS = 1000;
export const AROUND = 10;
const REFRESH_MS = 1500;
const EVENTS_MS = 15_000;

export interface ChatWindow {
  messages: ChatLine[];
  total: number;
}

export interface Overview {
  count: number;
  histogram: number[];
  events?: ChatLine[];
}

export interface ChatBridge {
  chatWindows(vodId: number, ranges: [number, number][], cap: number): Promise<unknown>;
  chatOverview(vodId: number, duration: number, bins: number, events: boolean): Promise<unknown>;
}

export class ChatState {
  // Each change of a window or a cap moves `changes`; `changedSince` names the rows changed,
  // so a reader of every row redoes only those. Windows are replaced, never changed in place,
  // and held plain, so the messages drawn from them are not proxies.
  changes = $state(0);
  private readonly windows = new Map<string, ChatWindow>();
  // The rows of each change after `logFrom`, oldest first; a reader further behind starts over.
  private log: string[][] = [];
  private logFrom = 0;
  inFlight = $state<Record<string, true>>({});
  caps = $state<Record<string, number>>({});
  error = $state<string | null>(null);
  overview = $state<Overview | null>(null);
  overviewRead = $state(false);
  gate = $state(false);
  progress = $state<number | null>(null);
  // Raised when rows need asking again.
  bump = $state(0);
  private stale = new Set<string>();
  private generation = 0;
  private withEvents = 0;
  private withoutEvents = 0;
  private askedDuration = 0;
  private lastRefresh = 0;
  private lastEvents = 0;
  private refreshTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly bridge: ChatBridge,
    private vodId: number,
    private readonly now: () => number = () => performance.now(),
  ) {}

  reset(vodId: number, keyChanged: boolean): void {
    this.generation++;
    this.vodId = vodId;
    if (keyChanged) {
      this.windows.clear();
      this.caps = {};
      this.log = [];
      this.logFrom = ++this.changes;
      this.overview = null;
      this.overviewRead = false;
      this.stale.clear();
      this.gate = false;
    } else for (const k of this.windows.keys()) this.stale.add(k);
    this.inFlight = {};
    this.error = null;
    // The rows are asked again, whether or not the view moves.
    this.bump++;
  }

  cap(key: string): number {
    return this.caps[key] ?? FIRST_CAP;
  }

  window(key: string): ChatWindow | undefined {
    void this.changes;
    return this.windows.get(key);
  }

  // Every row with a window or a raised cap.
  keys(): Set<string> {
    void this.changes;
    return new Set([...this.windows.keys(), ...Object.keys(this.caps)]);
  }

  // The rows whose window or cap changed after change number `seen`, or null when that is
  // further back than is kept (read them all).
  changedSince(seen: number): Set<string> | null {
    if (seen < this.logFrom || seen > this.changes) return null;
    return new Set(this.log.slice(seen - this.logFrom).flat());
  }

  private changed(keys: string[]): void {
    this.log.push(keys);
    this.changes++;
    if (this.log.length > 64) {
      this.log.shift();
      this.logFrom++;
    }
  }

  // Rows from 10 before the drawn range to 10 after it that have no window or a stale one.
  load(rows: readonly Row[], drawn: [number, number], transcriptLoaded: boolean): void {
    const from = Math.max(0, drawn[0] - AROUND);
    const to = Math.min(rows.length, drawn[1] + AROUND);
    const span = rows.slice(from, to);
    const wanted = span.filter((r) => !this.inFlight[r.key] && (!this.windows.has(r.key) || this.stale.has(r.key)));
    if (transcriptLoaded && span.every((r) => this.windows.has(r.key))) this.gate = true;
    if (wanted.length === 0) return;
    const byCap = new Map<number, Row[]>();
    for (const r of wanted) {
      this.inFlight[r.key] = true;
      const c = this.cap(r.key);
      byCap.set(c, [...(byCap.get(c) ?? []), r]);
    }
    const generation = this.generation;
    const vod = this.vodId;
    const asks = [...byCap].map(([cap, list]) =>
      this.bridge
        .chatWindows(
          vod,
          list.map((r) => [r.from, r.to] as [number, number]),
          cap,
        )
        .then((answer) => ({ list, answer })),
    );
    Promise.all(asks).then(
      (answers) => {
        this.gate = true;
        if (generation !== this.generation || vod !== this.vodId) return;
        const laid: string[] = [];
        for (const { list, answer } of answers) {
          const got = Array.isArray(answer) ? (answer as ChatWindow[]) : [];
          list.forEach((r, i) => {
            if (got[i]) {
              this.windows.set(r.key, got[i]);
              laid.push(r.key);
            }
            this.stale.delete(r.key);
            delete this.inFlight[r.key];
          });
        }
        if (laid.length > 0) this.changed(laid);
      },
      (e) => {
        this.gate = true;
        for (const r of wanted) delete this.inFlight[r.key];
        if (generation === this.generation) this.error = asText(e);
      },
    );
  }

  more(row: Row): void {
    this.caps[row.key] = this.cap(row.key) + MORE;
    this.changed([row.key]);
    this.stale.add(row.key);
    this.bump++;
  }

  loadOverview(duration: number, events = true): void {
    const n = events ? ++this.withEvents : ++this.withoutEvents;
    // A request with events overtakes the ones without.
    if (events) this.withoutEvents++;
    const vod = this.vodId;
    if (events) this.lastEvents = this.now();
    this.bridge.chatOverview(vod, duration, BINS, events).then(
      (answer) => {
        const latest = events ? this.withEvents : this.withoutEvents;
        if (vod !== this.vodId || n !== latest) return;
        const o = (answer ?? { count: 0, histogram: [] }) as Overview;
        this.askedDuration = duration;
        this.overview = { ...o, events: o.events ?? this.overview?.events };
        this.overviewRead = true;
      },
      (e) => {
        const latest = events ? this.withEvents : this.withoutEvents;
        if (vod === this.vodId && n === latest) this.error = asText(e);
      },
    );
  }

  get duration(): number {
    return this.askedDuration;
  }

  // chat-saved: at most one refresh each 1.5 s, events at most each 15 s.
  saved(duration: number, reload: () => void): void {
    if (this.refreshTimer !== undefined) return;
    const wait = Math.max(0, REFRESH_MS - (this.now() - this.lastRefresh));
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = undefined;
      this.lastRefresh = this.now();
      for (const k of this.windows.keys()) this.stale.add(k);
      this.loadOverview(duration, this.now() - this.lastEvents >= EVENTS_MS);
      reload();
    }, wait);
  }

  stop(): void {
    if (this.refreshTimer !== undefined) clearTimeout(this.refreshTimer);
    this.generation++;
  }
}
