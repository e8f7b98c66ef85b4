// The user's timeline layers (coloured lists of chat words and emotes), the chat event kinds
// drawn on the timeline and which mark sources show. Read once from the program; written back
// whole 400 ms after the last change, and never before the first read answered, so the
// defaults of an unread store never overwrite the user's layers.
import { asText } from '$lib/util/text';

export const LAYER_COLORS = ['#f59e0b', '#ec4899', '#ef4444', '#14b8a6', '#0ea5e9', '#84cc16', '#a855f7'] as const;
export const MAX_SHOWN = 3;
export const SAVE_MS = 400;

export interface Term {
  text: string;
  emote: string | null;
}

export interface Channel {
  platform: string;
  channel: string;
}

export interface Layer {
  id: string;
  name: string;
  color: string;
  terms: Term[];
  visible: boolean;
  channel: Channel | null;
}

export interface MarkSources {
  user: boolean;
  imported: boolean;
}

export interface LayersBridge {
  getTimeline(): Promise<unknown>;
  setTimeline(timeline: unknown): Promise<unknown>;
}

export interface ChannelVod {
  platform: string;
  channel: string | null;
}

interface Timers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: Timers = {
  set: (run, ms) => setTimeout(run, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export function appliesTo(layer: Layer, vod: ChannelVod): boolean {
  return !layer.channel || (layer.channel.platform === vod.platform && layer.channel.channel === vod.channel);
}

export function newLayerColor(layers: readonly Layer[]): string {
  const used = new Set(layers.map((l) => l.color.toLowerCase()));
  return LAYER_COLORS.find((c) => !used.has(c)) ?? LAYER_COLORS[layers.length % LAYER_COLORS.length];
}

export class LayersStore {
  list = $state<Layer[]>([]);
  events = $state<string[]>([]);
  marks = $state<MarkSources>({ user: true, imported: true });
  loaded = $state(false);
  error = $state<string | null>(null);
  private pending: Promise<void> | undefined;
  private timer: unknown;

  constructor(
    private readonly bridge: LayersBridge,
    private readonly timers: Timers = realTimers,
    private readonly uuid: () => string = () => crypto.randomUUID(),
  ) {}

  load(): Promise<void> {
    if (this.pending) return this.pending;
    const p = this.bridge.getTimeline().then(
      (answer) => {
        const t = (answer ?? {}) as { layers?: Layer[]; events?: string[]; marks?: Partial<MarkSources> };
        this.list = Array.isArray(t.layers) ? t.layers : [];
        this.events = Array.isArray(t.events) ? t.events : [];
        this.marks = { user: true, imported: true, ...(t.marks ?? {}) };
        this.loaded = true;
        this.error = null;
      },
      (e) => {
        this.error = asText(e);
        this.pending = undefined;
      },
    );
    this.pending = p;
    return p;
  }

  save(): void {
    if (!this.loaded) return;
    if (this.timer !== undefined) this.timers.clear(this.timer);
    this.timer = this.timers.set(() => {
      this.timer = undefined;
      const timeline = $state.snapshot({ layers: this.list, events: this.events, marks: this.marks });
      this.bridge.setTimeline(timeline).then(
        () => (this.error = null),
        (e) => (this.error = asText(e)),
      );
    }, SAVE_MS);
  }

  forVod(vod: ChannelVod): Layer[] {
    return this.list.filter((l) => appliesTo(l, vod));
  }

  shownFor(vod: ChannelVod): Layer[] {
    return this.forVod(vod)
      .filter((l) => l.visible)
      .slice(0, MAX_SHOWN);
  }

  canShowMore(vod: ChannelVod): boolean {
    return this.shownFor(vod).length < MAX_SHOWN;
  }

  toggleEvent(kind: string): void {
    this.events = this.events.includes(kind) ? this.events.filter((k) => k !== kind) : [...this.events, kind];
    this.save();
  }

  showMarks(patch: Partial<MarkSources>): void {
    this.marks = { ...this.marks, ...patch };
    this.save();
  }

  add(vod: ChannelVod): Layer {
    const layer: Layer = {
      id: this.uuid(),
      name: 'New layer',
      color: newLayerColor(this.list),
      terms: [],
      visible: this.canShowMore(vod),
      channel: null,
    };
    this.list.push(layer);
    this.save();
    return this.list[this.list.length - 1];
  }

  remove(id: string): void {
    this.list = this.list.filter((l) => l.id !== id);
    this.save();
  }
}
