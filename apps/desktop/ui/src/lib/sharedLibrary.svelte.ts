// The library the window's views share: its VODs, its edits and their order, kept up to date
// from the program's events. The list is replaced whole on every change, never changed in
// place, so ten thousand VODs are read without a proxy for each.
import type { DocRef } from '$lib/client/doc';
import { docKey } from '$lib/client/doc';
import type { Edit, LibraryItem, StretchStatus, Vod } from '$lib/client/records';
import { orderRows, refOf, reordered, withNewKeys } from '$lib/util/libraryOrder';

export interface LibraryBridge {
  listVods(): Promise<Vod[]>;
  libraryOrder(): Promise<LibraryItem[]>;
  reorderLibrary(items: DocRef[]): Promise<unknown>;
}

// A change the search answers depend on: the results are asked again.
const searchSees = (before: Vod | undefined, v: Vod) =>
  !before ||
  before.transcribed !== v.transcribed ||
  before.status !== v.status ||
  before.stretch !== v.stretch ||
  before.chat !== v.chat;

const working = (s: StretchStatus) => s === 'downloading' || s === 'transcribing';

export class SharedLibrary {
  vods = $state.raw<Vod[]>([]);
  order = $state.raw<string[]>([]);
  // The home screen waits for the list, so a full library never flashes as an empty one.
  listed = $state(false);
  readonly edits = $derived.by(() => this.editList());
  readonly byId = $derived(new Map(this.vods.map((v) => [v.id, v])));
  readonly rows = $derived(orderRows(this.order, this.vods, this.edits));
  readonly busy = $derived(this.vods.some((v) => v.status === 'downloading' || v.status === 'transcribing'));
  private burst: Vod[] = [];
  private reorders: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly bridge: LibraryBridge,
    private readonly editList: () => Edit[],
    private readonly searchAgain: () => void,
  ) {}

  // New VODs and edits go in front of the order.
  keepNewInFront(): void {
    const next = withNewKeys(
      this.order,
      this.vods.map((v) => v.id),
      this.edits.map((e) => e.id),
    );
    if (next.length !== this.order.length) this.order = next;
  }

  // Order changes from the library list, sent one at a time in order.
  reorder(given: DocRef[]): void {
    this.order = reordered(this.order, given);
    const place = new Map(this.order.map((k, i) => [k, i]));
    this.vods = [...this.vods].sort((a, b) => (place.get(`vod:${a.id}`) ?? 0) - (place.get(`vod:${b.id}`) ?? 0));
    const items = this.order.map(refOf).filter((r): r is DocRef => !!r);
    this.reorders = this.reorders
      .then(() => this.bridge.reorderLibrary(items))
      .catch(async (e) => {
        console.error('reorder failed', e);
        await this.load().catch(() => {});
      })
      .then(this.searchAgain);
  }

  async load(): Promise<void> {
    const list = await this.bridge.listVods();
    const kept = await this.bridge.libraryOrder().catch(() => [] as LibraryItem[]);
    this.set(list, kept);
  }

  set(list: Vod[], kept: LibraryItem[]): void {
    performance.mark('library-listed');
    this.vods = list;
    this.listed = true;
    this.order = withNewKeys(
      kept.map(docKey),
      list.map((v) => v.id),
      this.edits.map((e) => e.id),
    );
  }

  // `vod` events come in bursts (the start's pictures pass sends one for every VOD): a burst
  // is applied in one pass, in arrival order, so a long library is walked once per burst
  // rather than once per event. Other events apply what came first.
  vodEvent(v: Vod): void {
    if (this.burst.push(v) === 1) setTimeout(() => this.flush(), 16);
  }

  flush(): void {
    const burst = this.burst;
    this.burst = [];
    if (burst.length === 0) return;
    if (burst.length === 1) return this.vodChanged(burst[0]);
    const index = new Map(this.vods.map((x, i) => [x.id, i]));
    const next = [...this.vods];
    const gone = new Set<number>();
    let fresh: Vod[] = [];
    let again = false;
    for (const v of burst) {
      const i = index.get(v.id);
      const f = fresh.findIndex((x) => x.id === v.id);
      const before = f >= 0 ? fresh[f] : gone.has(v.id) || i === undefined ? undefined : next[i];
      if (!v.listed) {
        if (f >= 0) fresh.splice(f, 1);
        if (i !== undefined) gone.add(v.id);
      } else if (before && f >= 0) fresh[f] = v;
      else if (before) next[i!] = v;
      else fresh = [v, ...fresh];
      if (searchSees(before, v)) again = true;
    }
    this.vods = [...fresh, ...next.filter((x) => !gone.has(x.id))];
    if (again) this.searchAgain();
  }

  private vodChanged(v: Vod): void {
    const i = this.vods.findIndex((x) => x.id === v.id);
    const before = i < 0 ? undefined : this.vods[i];
    if (!v.listed) {
      if (i >= 0) this.vods = this.vods.filter((x) => x.id !== v.id);
    } else if (before) {
      this.vods = this.vods.map((x, k) => (k === i ? v : x));
    } else {
      this.vods = [v, ...this.vods];
    }
    if (searchSees(before, v)) this.searchAgain();
  }

  progress(vodId: number, stretchId: number, status: StretchStatus, fraction: number): void {
    this.flush();
    const i = this.vods.findIndex((x) => x.id === vodId);
    if (i < 0) return;
    const v = this.vods[i];
    if (v.stretch === stretchId || (working(status) && !working(v.status))) {
      const changed = { ...v, stretch: stretchId, status, progress: fraction };
      this.vods = this.vods.map((x, k) => (k === i ? changed : x));
    }
  }

  remove(id: number): void {
    this.vods = this.vods.filter((v) => v.id !== id);
  }
}
