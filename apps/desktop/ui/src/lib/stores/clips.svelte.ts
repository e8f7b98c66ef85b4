// The clips of the bar in view (a VOD's or an edit's), kept current from the program's clip
// events. Answers never overwrite a clip that an event changed after the command was sent,
// identical makes share one command, and a clip from the site is made only after asking.
import { SvelteMap } from 'svelte/reactivity';
import type { Client, Range } from '$lib/client/commands';
import { docKey, type DocRef } from '$lib/client/doc';
import type { Clip } from '$lib/client/records';
import { asText, withCause } from '$lib/util/text';
import { ToastedError, type ErrorToasts } from './toastedError.svelte';

type Off = Promise<() => void>;

export interface ClipDeps {
  client: Pick<
    Client,
    | 'forgetGoneClips'
    | 'listClips'
    | 'editClips'
    | 'addClip'
    | 'addPieceClip'
    | 'addClips'
    | 'addPieceClips'
    | 'addEditClip'
    | 'addEditClips'
    | 'renameClip'
    | 'setClipRange'
    | 'deleteClip'
    | 'showClip'
  >;
  events: {
    clip(h: (c: Clip) => void): Off;
    clipProgress(h: (id: number, fraction: number) => void): Off;
    clipRemoved(h: (id: number) => void): Off;
  };
  // Whether the setting asks before downloading from the site, and turning it off.
  asksFirst(): boolean;
  stopAsking(): void;
  toasts: ErrorToasts;
  onWindowFocus?(run: () => void): void;
  wait?(ms: number): Promise<void>;
}

export interface Span {
  start: number;
  end: number;
}

const NEAR = 0.001;
const near = (a: number, b: number) => Math.abs(a - b) <= NEAR;

export class ClipStore {
  doc = $state<DocRef | null>(null);
  list = $state<Clip[]>([]);
  progress = new SvelteMap<number, number>();
  hovered = $state<Span | null>(null);
  pick = $state<number | null>(null);
  carrying = $state<Span | null>(null);
  carried = $state(0);
  overBar = $state(false);
  asking = $state<((yes: boolean, dontAsk?: boolean) => void) | null>(null);
  private from = $state(false);
  private changes = $state(0);
  private readonly failure: ToastedError;

  private generation = 0;
  private stamps = new Map<number, number>();
  private making = new Map<string, Promise<Clip | null>>();
  private waiters: ((yes: boolean) => void)[] = [];
  private listening = false;

  constructor(private readonly deps: ClipDeps) {
    this.failure = new ToastedError(deps.toasts);
  }

  get vodId(): number | null {
    return this.doc?.kind === 'vod' ? this.doc.id : null;
  }
  get shown(): Clip[] {
    return this.list.filter((c) => c.shown);
  }
  get carryingAny(): boolean {
    return this.carrying !== null || this.carried > 0;
  }
  get fromSite(): boolean {
    return this.from;
  }
  get news(): number {
    return this.changes;
  }

  get error(): string | null {
    return this.failure.text;
  }
  set error(text: string | null) {
    this.failure.set(text);
  }

  open(vodId: number, fromSite: boolean): void {
    this.from = fromSite;
    this.switchTo({ kind: 'vod', id: vodId });
  }

  openEdit(editId: number): void {
    this.from = false;
    this.switchTo({ kind: 'edit', id: editId });
  }

  private switchTo(doc: DocRef): void {
    if (docKey(doc) === docKey(this.doc)) return;
    this.asking?.(false);
    this.hovered = null;
    this.doc = doc;
    this.list = [];
    if (this.failure.text !== null) this.error = null;
    this.listen();
    const g = ++this.generation;
    this.deps.client
      .forgetGoneClips(doc)
      .catch((e) => console.error('forget gone clips', e))
      .then(() => this.load(doc, g));
  }

  reload(doc: DocRef): void {
    if (docKey(doc) !== docKey(this.doc)) return;
    void this.load(doc, ++this.generation);
  }

  private async load(doc: DocRef, g: number): Promise<void> {
    const t = this.changes;
    try {
      const answer: Clip[] = await (doc.kind === 'vod'
        ? this.deps.client.listClips(doc.id)
        : this.deps.client.editClips(doc.id));
      if (g !== this.generation) return;
      this.list = this.merged(answer ?? [], t);
    } catch (e) {
      if (g === this.generation) this.error = asText(e);
    }
  }

  private fresh(id: number, t: number): boolean {
    return (this.stamps.get(id) ?? 0) <= t;
  }

  private merged(answer: Clip[], t: number): Clip[] {
    const now = new Map(this.list.map((c) => [c.id, c]));
    const out: Clip[] = [];
    for (const c of answer) {
      if (this.fresh(c.id, t)) out.push(c);
      else if (now.has(c.id)) out.push(now.get(c.id)!);
    }
    const answered = new Set(answer.map((c) => c.id));
    for (const c of this.list) if (!answered.has(c.id) && !this.fresh(c.id, t)) out.push(c);
    return out;
  }

  private barKey(c: Clip): string {
    return docKey(c.bar ?? { kind: 'vod', id: c.vod_id });
  }

  private apply(c: Clip): void {
    if (this.barKey(c) !== docKey(this.doc)) return;
    const i = this.list.findIndex((x) => x.id === c.id);
    if (i >= 0) this.list[i] = c;
    else this.list.push(c);
  }

  answered(clips: readonly (Clip | null)[], t: number): void {
    for (const c of clips) if (c && typeof c.id === 'number' && this.fresh(c.id, t)) this.apply(c);
  }

  private listen(): void {
    if (this.listening) return;
    this.listening = true;
    const { events } = this.deps;
    void events.clip((c) => {
      if (c.status !== 'cutting') this.progress.delete(c.id);
      this.stamps.set(c.id, ++this.changes);
      this.apply(c);
    });
    void events.clipProgress((id, fraction) => this.progress.set(id, fraction));
    void events.clipRemoved((id) => {
      this.stamps.set(id, ++this.changes);
      this.list = this.list.filter((c) => c.id !== id);
    });
    this.deps.onWindowFocus?.(() => {
      if (this.doc) this.deps.client.forgetGoneClips(this.doc).catch((e) => console.error('forget gone clips', e));
    });
  }

  find(start: number, end: number, plainOnly = false): Clip | undefined {
    return this.list.find((c) => near(c.start, start) && near(c.end, end) && (!plainOnly || c.plain));
  }

  asksFor(ranges: Span[], plainOnly = false): boolean {
    return (
      this.vodId !== null &&
      this.from &&
      this.deps.asksFirst() &&
      ranges.some((r) => !this.find(r.start, r.end, plainOnly))
    );
  }

  // The download question: null when one is already open.
  private ask(): Promise<boolean> | null {
    if (this.asking) return null;
    return new Promise<boolean>((resolve) => {
      this.asking = (yes: boolean) => {
        this.asking = null;
        resolve(yes);
      };
    });
  }

  answer(yes: boolean, dontAsk = false): void {
    if (yes && dontAsk) this.deps.stopAsking();
    this.asking?.(yes);
    const waiting = this.waiters;
    this.waiters = [];
    for (const w of waiting) w(yes);
  }

  nextAnswer(): Promise<boolean> {
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  make(start: number, end: number, shown = true, piece = false): Promise<Clip | null> {
    if (!this.doc) return Promise.resolve(null);
    const key = [docKey(this.doc), start, end, piece].join(' ');
    const running = this.making.get(key);
    if (running) return running;
    const p = this.makeOne(start, end, shown, piece);
    this.making.set(key, p);
    const forget = () => {
      if (this.making.get(key) === p) this.making.delete(key);
    };
    p.then(forget, forget);
    return p;
  }

  private async makeOne(start: number, end: number, shown: boolean, piece: boolean): Promise<Clip | null> {
    const doc = this.doc!;
    const { client } = this.deps;
    if (doc.kind === 'edit') {
      return this.one(() => client.addEditClip(doc.id, start, end, shown));
    }
    const existing = this.find(start, end, piece);
    if (!existing) {
      if (this.asking) return null;
      if (this.from && this.deps.asksFirst()) {
        const asked = this.ask();
        if (!asked || !(await asked)) return null;
      }
    }
    const [from, to] = existing ? [existing.start, existing.end] : [start, end];
    return this.one(() =>
      piece ? client.addPieceClip(doc.id, from, to, shown) : client.addClip(doc.id, from, to, shown),
    );
  }

  // One command that answers a clip (or null, deleting and showing): applied under the
  // freshness rule.
  private async one(send: () => Promise<Clip | null>): Promise<Clip | null> {
    const t = this.changes;
    try {
      const clip = await send();
      this.answered([clip], t);
      if (this.failure.text !== null) this.error = null;
      return clip;
    } catch (e) {
      this.error = asText(e);
      return null;
    }
  }

  private async many(send: () => Promise<Clip[]>): Promise<void> {
    const t = this.changes;
    try {
      this.answered((await send()) ?? [], t);
      if (this.failure.text !== null) this.error = null;
    } catch (e) {
      this.error = asText(e);
    }
  }

  async makeAll(ranges: Span[], piece = false): Promise<void> {
    const doc = this.doc;
    if (!doc) return;
    const { client } = this.deps;
    const pairs = (list: Span[]): Range[] => list.map((r) => [r.start, r.end]);
    if (doc.kind === 'edit') return this.many(() => client.addEditClips(doc.id, pairs(ranges)));
    if (this.asking) return;
    const missing = ranges.filter((r) => !this.find(r.start, r.end, piece));
    for (const r of ranges) if (this.find(r.start, r.end, piece)) await this.make(r.start, r.end, true, piece);
    if (missing.length === 0) return;
    if (this.from && this.deps.asksFirst()) {
      const asked = this.ask();
      if (!asked || !(await asked)) return;
    }
    return this.many(() =>
      piece ? client.addPieceClips(doc.id, pairs(missing)) : client.addClips(doc.id, pairs(missing)),
    );
  }

  async ready(id: number, keepWaiting: () => boolean, vodId?: number): Promise<Clip | null> {
    const wait = this.deps.wait ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
    for (;;) {
      let clip = this.list.find((c) => c.id === id);
      if (!clip && vodId !== undefined && vodId !== this.vodId) {
        const other: Clip[] = await this.deps.client.listClips(vodId).catch(() => []);
        clip = (other ?? []).find((c) => c.id === id);
      }
      if (clip?.status === 'error')
        this.error = withCause("Couldn't make the clip", clip.error?.trim() || 'unknown error');
      if (!clip || clip.status === 'error') return null;
      if (clip.status === 'ready') return clip;
      if (!keepWaiting()) return null;
      await wait(100);
    }
  }

  rename(id: number, title: string) {
    return this.one(() => this.deps.client.renameClip(id, title));
  }
  move(id: number, start: number, end: number) {
    return this.one(() => this.deps.client.setClipRange(id, start, end));
  }
  remove(id: number) {
    this.hovered = null;
    return this.one(() => this.deps.client.deleteClip(id));
  }
  show(id: number) {
    return this.one(() => this.deps.client.showClip(id));
  }
}
