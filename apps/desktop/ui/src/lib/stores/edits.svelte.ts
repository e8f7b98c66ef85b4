// The edits the page knows: the listed ones, the open one with its pieces, render progress
// and fetched footage. Every change goes through here, so each answer (the changed edit with
// its pieces) lands the same way, and an answer older than an event about the same edit, or
// than a newer read of the open edit, is dropped.
import { SvelteMap } from 'svelte/reactivity';
import type { Answer, Client } from '$lib/client/commands';
import type { DocRef } from '$lib/client/doc';
import type { Edit, EditAnswer, FootageProgress, Piece } from '$lib/client/records';
import { asText, withCause } from '$lib/util/text';
import { ToastedError, type ErrorToasts } from './toastedError.svelte';
import { rangeItem } from '$lib/util/sites';

type Off = Promise<() => void>;

export interface EditDeps {
  client: Pick<
    Client,
    | 'listEdits'
    | 'getEdit'
    | 'createEdit'
    | 'deleteEdit'
    | 'renameEdit'
    | 'addToEdit'
    | 'addRangeToEdit'
    | 'putInEdit'
    | 'movePiece'
    | 'trimPiece'
    | 'removePiece'
    | 'removeStretch'
    | 'removeFromEdit'
    | 'renderEdit'
    | 'stopRender'
  >;
  events: {
    edit(h: (e: Edit) => void): Off;
    editProgress(h: (id: number, fraction: number) => void): Off;
    editRemoved(h: (id: number) => void): Off;
    clipRemoved(h: (id: number) => void): Off;
    footageProgress(h: (p: FootageProgress) => void): Off;
    footage(h: (p: { vod_id: number; error: string | null }) => void): Off;
    vodRemoved(h: (id: number) => void): Off;
  };
  toasts: ErrorToasts;
  forget(doc: DocRef): void;
  // The clip store reloads an edit's bar after items went onto it.
  reloadBar(doc: DocRef): void;
  // Changes in flight, so that undo and redo wait for them.
  track?<T>(p: Promise<T>): Promise<T>;
  // The document store's time selection, when there is one.
  selection?(): { doc: DocRef; from: number; to: number } | null;
  clearSelection?(): void;
}

export interface RangeWanted {
  vodId: number;
  start: number;
  end: number;
  title?: string | null;
  highlight?: boolean;
}

export type CreateWith = { items: Answer[] } | { clip: number } | RangeWanted;

const SHOWN_MIN = 0.04;

// A piece's shown stretches: its range less the struck pairs, none shorter than 0.04 s.
export function pieceLength(p: Pick<Piece, 'start' | 'end' | 'struck'>): number {
  const struck = [...(p.struck ?? [])].sort((a, b) => a[0] - b[0]);
  let at = p.start;
  let sum = 0;
  const keep = (from: number, to: number) => {
    if (to - from >= SHOWN_MIN) sum += to - from;
  };
  for (const [from, to] of struck) {
    if (to <= at) continue;
    if (from >= p.end) break;
    keep(at, Math.max(at, Math.min(from, p.end)));
    at = Math.max(at, to);
  }
  keep(at, p.end);
  return sum;
}

export class EditStore {
  list = $state<Edit[]>([]);
  openId = $state<number | null>(null);
  pieces = $state<Piece[]>([]);
  footageHere = $state(false);
  footage = new SvelteMap<number, number>();
  fetching = new SvelteMap<number, FootageProgress>();
  progress = new SvelteMap<number, number>();
  hovered = $state<unknown>(null);
  lit = $state<{ editId: number; vodId: number } | null>(null);
  dropTarget = $state<unknown>(null);
  inserting = $state<unknown>(null);
  wanted = $state<{ time: number; play?: boolean } | null>(null);
  private snippet = $state<Edit | null>(null);
  private readonly failure: ToastedError;
  private changes = 0;
  private stamps = new Map<number, number>();
  private reads = 0;
  private started = false;

  constructor(private readonly deps: EditDeps) {
    this.failure = new ToastedError(deps.toasts);
  }

  get open(): Edit | undefined {
    const id = this.openId;
    if (id === null) return undefined;
    return this.list.find((e) => e.id === id) ?? (this.snippet?.id === id ? this.snippet : undefined);
  }
  get length(): number {
    return this.pieces.reduce((sum, p) => sum + pieceLength(p), 0);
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
  private clearError() {
    if (this.failure.text !== null) this.error = null;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const { events } = this.deps;
    void events.edit((e) => {
      if (e.status !== 'cutting') this.progress.delete(e.id);
      this.stamp(e.id);
      this.applyEdit(e);
    });
    void events.editProgress((id, fraction) => this.progress.set(id, fraction));
    void events.editRemoved((id) => {
      this.stamp(id);
      this.deps.forget({ kind: 'edit', id });
      this.drop(id);
    });
    void events.clipRemoved((id) => {
      if (id !== this.openId || this.list.some((e) => e.id === id)) return;
      this.stamp(id);
      this.deps.forget({ kind: 'edit', id });
      this.drop(id);
    });
    void events.footageProgress((p) => this.fetching.set(p.vod_id, p));
    void events.footage(({ vod_id, error }) => {
      this.fetching.delete(vod_id);
      this.footage.set(vod_id, (this.footage.get(vod_id) ?? 0) + 1);
      if (error && this.open?.vod_ids?.includes(vod_id)) this.error = withCause("Couldn't download the footage", error);
    });
    void events.vodRemoved(() => this.reread());
    void this.readList();
  }

  private stamp(id: number) {
    this.stamps.set(id, ++this.changes);
  }
  private fresh(id: number, n: number) {
    return (this.stamps.get(id) ?? 0) <= n;
  }

  private applyEdit(e: Edit): void {
    if (e.snippet_of) {
      if (e.id === this.openId) this.snippet = e;
      return;
    }
    const i = this.list.findIndex((x) => x.id === e.id);
    if (i >= 0) this.list[i] = e;
    else this.list.push(e);
  }

  private drop(id: number): void {
    this.list = this.list.filter((e) => e.id !== id);
    if (this.snippet?.id === id) this.snippet = null;
    if (this.openId === id) {
      this.openId = null;
      this.pieces = [];
    }
  }

  private async readList(): Promise<void> {
    const n = this.changes;
    try {
      const answer: Edit[] = (await this.deps.client.listEdits()) ?? [];
      const held = new Map(this.list.map((e) => [e.id, e]));
      const next: Edit[] = [];
      for (const e of answer) {
        if (e.snippet_of) continue;
        const mine = this.fresh(e.id, n) ? e : held.get(e.id);
        if (mine) next.push(mine);
      }
      const answered = new Set(answer.map((e) => e.id));
      for (const e of this.list) if (!answered.has(e.id) && !this.fresh(e.id, n)) next.push(e);
      this.list = next;
    } catch (e) {
      // The list held stays.
      this.error = asText(e);
    }
  }

  private async readOpen(): Promise<void> {
    const id = this.openId;
    if (id === null) return;
    const read = ++this.reads;
    const n = this.changes;
    try {
      const answer: EditAnswer = await this.deps.client.getEdit(id);
      if (read === this.reads) this.took(answer, n);
    } catch (e) {
      if (read === this.reads) this.error = asText(e);
    }
  }

  reread(): void {
    void this.readList();
    void this.readOpen();
  }

  reload(id: number): void {
    if (id === this.openId) return void this.readOpen();
    if (!this.list.some((e) => e.id === id)) return;
    const n = this.changes;
    this.deps.client.getEdit(id).then(
      (a: EditAnswer) => a?.edit && this.fresh(id, n) && this.applyEdit(a.edit),
      () => {},
    );
  }

  took(answer: EditAnswer | null | undefined, n: number): void {
    if (!answer?.edit) return;
    if (this.fresh(answer.edit.id, n)) this.applyEdit(answer.edit);
    if (answer.edit.id === this.openId) this.pieces = answer.pieces ?? [];
  }

  openEdit(id: number | null): void {
    this.hovered = null;
    this.lit = null;
    this.openId = id;
    this.pieces = [];
    if (this.deps.selection?.()?.doc.kind === 'edit') this.deps.clearSelection?.();
    this.wanted = null;
    this.clearError();
    if (id !== null) void this.readOpen();
  }

  playAt(time: number): void {
    this.wanted = { time, play: true };
  }

  // One change: its answer is the changed edit with its pieces.
  private async change(send: () => Promise<EditAnswer>, after?: () => void): Promise<boolean> {
    const n = this.changes;
    const track = this.deps.track ?? (<T>(p: Promise<T>) => p);
    try {
      this.took(await track(send()), n);
      this.clearError();
      after?.();
      return true;
    } catch (e) {
      this.error = asText(e);
      return false;
    }
  }

  async create(): Promise<Edit | null> {
    const n = this.changes;
    try {
      const edit = await this.deps.client.createEdit();
      if (edit && this.fresh(edit.id, n)) this.applyEdit(edit);
      return edit;
    } catch (e) {
      this.error = asText(e);
      return null;
    }
  }

  async createWith(what: CreateWith): Promise<Edit | null> {
    const edit = await this.create();
    if (!edit) return null;
    let ok: boolean;
    if ('items' in what) ok = await this.put(edit.id, what.items, false);
    else if ('clip' in what) ok = await this.add(edit.id, what.clip);
    else if (what.highlight) ok = await this.put(edit.id, [rangeItem(what)], false);
    else ok = await this.addRange(edit.id, what);
    return ok ? edit : null;
  }

  async remove(id: number): Promise<boolean> {
    try {
      await this.deps.client.deleteEdit(id);
      this.drop(id);
      return true;
    } catch (e) {
      this.error = asText(e);
      return false;
    }
  }

  // No index: at the end.
  add(editId: number, clipId: number, index: number | null = null) {
    return this.change(() => this.deps.client.addToEdit(editId, clipId, index));
  }
  addRange(editId: number, range: RangeWanted, index: number | null = null) {
    return this.change(() =>
      this.deps.client.addRangeToEdit(editId, range.vodId, range.start, range.end, range.title ?? null, index),
    );
  }
  async put(editId: number, items: Answer[], bar: boolean, index: number | null = null): Promise<boolean> {
    if (items.length === 0) return false;
    return this.change(
      () => this.deps.client.putInEdit(editId, items, bar, index),
      () => bar && this.deps.reloadBar({ kind: 'edit', id: editId }),
    );
  }
  rename(id: number, title: string) {
    return this.change(() => this.deps.client.renameEdit(id, title));
  }
  move(pieceId: number, index: number) {
    return this.change(() => this.deps.client.movePiece(pieceId, index));
  }
  trim(pieceId: number, start: number, end: number) {
    return this.change(() => this.deps.client.trimPiece(pieceId, start, end));
  }
  removePiece(pieceId: number) {
    return this.change(() => this.deps.client.removePiece(pieceId));
  }

  removeSelection(): Promise<boolean> {
    const s = this.deps.selection?.();
    if (this.openId === null || !s || s.doc.kind !== 'edit' || s.doc.id !== this.openId) return Promise.resolve(false);
    return this.removeStretch(s.from, s.to);
  }
  removeStretch(from: number, to: number): Promise<boolean> {
    const id = this.openId;
    if (id === null) return Promise.resolve(false);
    const s = this.deps.selection?.();
    if (s && s.doc.kind === 'edit' && s.doc.id === id) this.deps.clearSelection?.();
    return this.change(() => this.deps.client.removeStretch(id, from, to));
  }
  removeFrom(pieces: number[], stretches: [number, number][], clips: number[], cut = false): Promise<boolean> {
    const id = this.openId;
    if (id === null) return Promise.resolve(false);
    return this.change(() => this.deps.client.removeFromEdit(id, pieces, stretches, clips, cut));
  }

  async render(id: number): Promise<void> {
    this.clearError();
    this.progress.set(id, 0);
    try {
      await this.deps.client.renderEdit(id);
    } catch (e) {
      this.error = asText(e);
    }
  }
  async stop(id: number): Promise<void> {
    try {
      await this.deps.client.stopRender(id);
    } catch (e) {
      this.error = asText(e);
    }
  }

  usable(vodId: number): number | null {
    const p = this.fetching.get(vodId);
    if (!p) return null;
    return p.usable ?? p.from + p.progress * (p.to - p.from) - 1;
  }

  forVod(vodId: number): Edit[] {
    return this.list.filter((e) => e.vod_ids?.includes(vodId));
  }
}
