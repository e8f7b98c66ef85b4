// The document in view (a VOD or an edit) and its marks, with optimistic changes: the copy
// changes first, the command follows, and a failure reads the program's marks again. Writes
// to one mark go one after another (each waits for the previous answer), because the
// program runs commands on a pool and two quick moves sent at once could land in reverse.
// Every write is tracked by the pending-writes set that undo and redo wait for. A read's
// answer stands only when no write of ours was on its way while it was asked and the copy did
// not change meanwhile: the program may have listed the marks before that write, and the
// answer would drop a chapter just made (closing its editor) or bring back one taken back.
// Otherwise the marks are read again once those writes are answered.
import { docKey, type DocRef } from '$lib/client/doc';
import { inOut as inOutKey } from '$lib/keys/handling';
import { frameStart, nudgeFrames } from '$lib/timeline/math';
import { asText } from '$lib/util/text';
import type { LayersStore, MarkSources } from './layers.svelte';
import type { PendingWrites } from './pendingWrites';
import { ToastedError } from './toastedError.svelte';
import type { Mark, MarkKind } from '$lib/client/records';

export type { Mark, MarkKind };

export interface Range {
  start: number;
  end: number;
}

export type Edge = 'start' | 'end';

export interface MarksBridge {
  listMarks(vodId: number): Promise<unknown>;
  editMarks(id: number): Promise<unknown>;
  addMark(vodId: number, time: number, kind: string, text: string | null): Promise<unknown>;
  addEditMark(editId: number, time: number, kind: string, text: string | null): Promise<unknown>;
  setMarkText(id: number, text: string | null): Promise<unknown>;
  moveMark(id: number, time: number): Promise<unknown>;
  deleteMark(id: number): Promise<unknown>;
  cancelMark(id: number): Promise<unknown>;
}

export interface MarksHooks {
  showError(text: string): number;
  dropError(id: number): void;
  // The picked stretches, clips and library rows go when a mark or a range is selected.
  clearPicks(): void;
}

export const sourceKey = (m: Mark): keyof MarkSources => (m.source === 'annotations' ? 'imported' : 'user');

export function shownMarks(all: readonly Mark[], sources: MarkSources): Mark[] {
  if (sources.user && sources.imported) return [...all];
  return all.filter((m) => m.kind === 'cut' || sources[sourceKey(m)]);
}

const byStart = (a: Mark, b: Mark) => a.start - b.start || a.id - b.id;
const half = (fps: number) => 0.5 / fps;

export class MarksStore {
  doc = $state<DocRef | null>(null);
  all = $state.raw<Mark[]>([]);
  read = $state(false);
  editing = $state<number | null>(null);
  fresh = $state<number | null>(null);
  selectedEdge = $state<Edge | null>(null);
  piece = $state<number | null>(null);
  fps = $state(30);
  length = $state(0);
  now = $state(0);
  playing = $state(false);
  pointed = $state<{ time: number; on: 'timeline' | 'transcript' } | null>(null);
  private selectedId = $state<number | null>(null);
  private range = $state<Range | null>(null);
  private readonly failure: ToastedError;
  private reads = 0;
  private changes = 0;
  private writing = new Set<Promise<unknown>>();
  private toggling = new Set<string>();
  private chains = new Map<number, Promise<void>>();

  constructor(
    private readonly bridge: MarksBridge,
    private readonly layers: LayersStore,
    private readonly pending: PendingWrites,
    private readonly hooks: MarksHooks,
  ) {
    this.failure = new ToastedError({ error: (t) => hooks.showError(t), drop: (id) => hooks.dropError(id) });
  }

  get vodId(): number | null {
    return this.doc?.kind === 'vod' ? this.doc.id : null;
  }

  get shown(): Mark[] {
    return shownMarks(this.all, this.layers.marks);
  }
  get list(): Mark[] {
    return this.all.filter((m) => m.kind === 'cut');
  }
  get chapters(): Mark[] {
    return this.shown.filter((m) => m.kind === 'chapter');
  }
  get highlights(): Mark[] {
    return this.shown.filter((m) => m.kind === 'highlight');
  }

  get selected(): number | null {
    return this.selectedId;
  }
  set selected(id: number | null) {
    if (id !== null) this.hooks.clearPicks();
    this.selectedId = id;
  }

  get selection(): Range | null {
    return this.range;
  }
  set selection(r: Range | null) {
    if (r) {
      this.hooks.clearPicks();
      this.selectedId = null;
    }
    this.piece = null;
    this.range = r;
  }

  get error(): string | null {
    return this.failure.text;
  }
  set error(text: string | null) {
    this.failure.set(text);
  }

  // The user picked stretches or clips.
  picked(): void {
    this.range = null;
    this.selectedEdge = null;
    this.selectedId = null;
  }
  // Every selection was cleared at once.
  clearedAll(): void {
    this.selectedId = null;
  }

  open(vodId: number): void {
    this.openDoc({ kind: 'vod', id: vodId });
  }

  openDoc(doc: DocRef): void {
    if (this.isOf(doc)) return;
    this.doc = doc;
    this.all = [];
    this.read = false;
    this.length = 0;
    this.now = 0;
    this.playing = false;
    this.pointed = null;
    this.selectedId = null;
    this.editing = null;
    this.fresh = null;
    this.range = null;
    this.selectedEdge = null;
    this.fps = 30;
    this.hooks.clearPicks();
    void this.readMarks();
  }

  isOf(doc: DocRef | null | undefined): boolean {
    return !!doc && !!this.doc && docKey(doc) === docKey(this.doc);
  }

  reload(doc: DocRef | null | undefined): void {
    if (this.isOf(doc)) void this.readMarks();
  }

  private async readMarks(): Promise<void> {
    const doc = this.doc;
    if (!doc) return;
    const n = ++this.reads;
    try {
      let answer: Mark[];
      for (;;) {
        const seen = this.changes;
        const busy = this.writing.size > 0;
        answer = (await (doc.kind === 'vod' ? this.bridge.listMarks(doc.id) : this.bridge.editMarks(doc.id))) as Mark[];
        if (n !== this.reads) return;
        if (!busy && seen === this.changes) break;
        while (this.writing.size > 0) await Promise.allSettled([...this.writing]);
        if (n !== this.reads) return;
      }
      const list = Array.isArray(answer) ? [...answer].sort(byStart) : [];
      this.all = list;
      this.read = true;
      const has = (id: number | null) => id !== null && list.some((m) => m.id === id);
      if (!has(this.selectedId)) this.selectedId = null;
      if (!has(this.editing)) this.editing = null;
      if (!has(this.fresh)) this.fresh = null;
    } catch (e) {
      if (n !== this.reads) return;
      this.error = asText(e);
      this.read = true;
    }
  }

  // One mark's writes in order; a failure shows and reads the program's marks again.
  private write(id: number, send: () => Promise<unknown>): Promise<void> {
    this.error = null;
    const before = this.chains.get(id);
    const doc = this.doc;
    const run = () =>
      send().then(
        () => undefined,
        (e) => {
          if (this.isOf(doc)) {
            this.error = asText(e);
            void this.readMarks();
          }
        },
      );
    // The first write goes at once; later ones wait for the one before.
    const done = this.sending(before ? before.then(run) : run());
    this.chains.set(id, done);
    void done.then(() => {
      if (this.chains.get(id) === done) this.chains.delete(id);
    });
    return this.pending.track(done);
  }

  // A command that changes the marks, on its way until it is answered.
  private sending<T>(p: Promise<T>): Promise<T> {
    this.changes++;
    this.writing.add(p);
    const gone = () => void this.writing.delete(p);
    p.then(gone, gone);
    return p;
  }

  // A change made in the page makes an imported mark the user's.
  private change(id: number, patch: Partial<Mark>): boolean {
    const i = this.all.findIndex((m) => m.id === id);
    if (i < 0) return false;
    const next = { ...this.all[i], ...patch, source: 'user' };
    const list = [...this.all];
    list[i] = next;
    this.all = list.sort(byStart);
    this.changes++;
    return true;
  }

  at(t: number, fps: number): Mark | undefined {
    const s = frameStart(t, fps);
    return this.list.find((m) => Math.abs(m.start - s) < half(fps));
  }

  toggle(t: number, fps: number, select = true): Promise<void> {
    const doc = this.doc;
    if (!doc) return Promise.resolve();
    const cut = this.at(t, fps);
    if (cut) return this.remove(cut.id);
    const s = frameStart(t, fps);
    const key = `${docKey(doc)} ${s}`;
    if (this.toggling.has(key)) return Promise.resolve();
    this.toggling.add(key);
    const p = this.addCall(doc, s, 'cut').then(
      (mark) => {
        if (!this.isOf(doc)) return;
        if (!this.all.some((m) => m.id === mark.id)) this.all = [...this.all, mark].sort(byStart);
        if (select) this.selected = mark.id;
        this.error = null;
      },
      (e) => {
        if (this.isOf(doc)) this.error = asText(e);
      },
    );
    void p.finally(() => this.toggling.delete(key));
    return this.pending.track(p);
  }

  private addCall(doc: DocRef, time: number, kind: MarkKind): Promise<Mark> {
    const p =
      doc.kind === 'vod'
        ? this.bridge.addMark(doc.id, time, kind, null)
        : this.bridge.addEditMark(doc.id, time, kind, null);
    return this.sending(p as Promise<Mark>);
  }

  async add(kind: 'chapter' | 'highlight', t: number, fps: number): Promise<void> {
    const doc = this.doc;
    if (!doc) return;
    const s = frameStart(t, fps);
    const existing = this.all.find((m) => m.kind === kind && Math.abs(m.start - s) < half(fps));
    let mark: Mark;
    try {
      if (existing) mark = existing;
      else {
        const call = this.addCall(doc, s, kind);
        void this.pending.track(call);
        mark = await call;
      }
    } catch (e) {
      if (this.isOf(doc)) this.error = asText(e);
      return;
    }
    if (!this.isOf(doc)) return;
    if (!this.all.some((m) => m.id === mark.id)) this.all = [...this.all, mark].sort(byStart);
    const source = sourceKey(mark);
    if (!this.layers.marks[source]) this.layers.showMarks({ [source]: true });
    this.clearSelection();
    this.selected = mark.id;
    this.editing = mark.id;
    this.fresh = existing ? null : mark.id;
    this.error = null;
  }

  setText(id: number, text: string | null): Promise<void> {
    const t = text?.trim() || null;
    const mark = this.all.find((m) => m.id === id);
    if (!mark || mark.text === t) return Promise.resolve();
    this.change(id, { text: t });
    return this.write(id, () => this.bridge.setMarkText(id, t));
  }

  move(id: number, t: number): Promise<void> {
    if (!this.change(id, { start: t })) return Promise.resolve();
    return this.write(id, () => this.bridge.moveMark(id, t));
  }

  private drop(id: number) {
    this.all = this.all.filter((m) => m.id !== id);
    this.changes++;
    if (this.selectedId === id) this.selectedId = null;
    if (this.editing === id) this.editing = null;
  }

  remove(id: number): Promise<void> {
    this.drop(id);
    return this.write(id, () => this.bridge.deleteMark(id));
  }

  cancel(id: number): Promise<void> {
    this.drop(id);
    return this.write(id, () => this.bridge.cancelMark(id));
  }

  chapterAt(t: number): Mark | undefined {
    const before = this.chapters.filter((c) => c.start <= t + 0.000001);
    return before[before.length - 1];
  }

  setSources(patch: Partial<MarkSources>): void {
    this.layers.showMarks(patch);
    const shown = new Set(this.shown.map((m) => m.id));
    if (this.selectedId !== null && !shown.has(this.selectedId)) this.selectedId = null;
    if (this.editing !== null && !shown.has(this.editing)) this.editing = null;
  }

  async cutSelection(length?: number, joins: readonly number[] = []): Promise<Range | null> {
    const sel = this.range;
    if (!sel) return null;
    const doc = this.doc;
    this.clearSelection();
    const fps = this.fps;
    const boundary = (t: number) =>
      (length !== undefined && (t <= 0 || t >= length)) || joins.some((j) => Math.abs(j - t) < half(fps));
    for (const t of [sel.start, sel.end]) {
      if (boundary(t)) continue;
      await this.ensure(t);
      if (!this.isOf(doc)) return null;
    }
    const snap = (t: number) => (boundary(t) ? t : frameStart(t, fps));
    return { start: snap(sel.start), end: snap(sel.end) };
  }

  inOut(which: 'in' | 'out', t: number, cuts: readonly number[], length: number): boolean {
    if (length === 0) return false;
    const next = inOutKey(which, t, this.range, cuts, length);
    if (!next) return false;
    this.selection = next;
    this.selectedEdge = null;
    this.selectedId = null;
    return true;
  }

  clearSelection(): void {
    this.range = null;
    this.selectedEdge = null;
  }

  edgeHandled(pieceId: number, range: Range, edge: Edge): void {
    this.selection = { start: range.start, end: range.end };
    this.selectedId = null;
    this.selectedEdge = edge;
    this.piece = pieceId;
  }

  setEdge(edge: Edge, t: number): void {
    const sel = this.range;
    if (!sel) return;
    const other = edge === 'start' ? sel.end : sel.start;
    const name: Edge = edge === 'start' ? (t > other ? 'end' : 'start') : t < other ? 'start' : 'end';
    this.selection = { start: Math.min(t, other), end: Math.max(t, other) };
    this.selectedEdge = name;
  }

  nudgeSelected(n: number, fps: number, length: number): number | null {
    const sel = this.range;
    if (sel && this.selectedEdge) {
      const edge = this.selectedEdge;
      const other = edge === 'start' ? sel.end : sel.start;
      let t = nudgeFrames(edge === 'start' ? sel.start : sel.end, n, fps, length);
      if (Math.abs(t - other) < half(fps) || (edge === 'start' ? t > other : t < other))
        t = edge === 'start' ? sel.start : sel.end;
      this.setEdge(edge, t);
      return t;
    }
    const mark = this.selectedId === null ? undefined : this.all.find((m) => m.id === this.selectedId);
    if (mark) {
      const t = nudgeFrames(mark.start, n, fps, length);
      void this.move(mark.id, t);
      return t;
    }
    return null;
  }

  async ensure(t: number): Promise<void> {
    if (!this.at(t, this.fps)) await this.toggle(t, this.fps, false);
  }
}
