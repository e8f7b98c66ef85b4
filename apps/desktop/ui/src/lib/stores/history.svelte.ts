// The interface's back and forward list of places: the document in view and the search,
// with what the user left there. It survives a reload of the page in the window's
// per-window storage and forgets VODs and edits that are removed.
import { docKey, type DocRef } from '$lib/client/doc';

export interface SearchState {
  query: string;
  all: boolean;
  audio: boolean;
  chat: boolean;
  within: number;
  from: string;
  aside: boolean;
}

export const FIRST_SEARCH: SearchState = {
  query: '',
  all: false,
  audio: true,
  chat: true,
  within: 20,
  from: '',
  aside: false,
};

export interface Left {
  time?: number;
  zoom?: { start: number; span: number };
  scroll?: number;
  results?: number;
}

export interface Place {
  doc: DocRef | null;
  search: SearchState;
  left: Left;
}

export const searchActive = (s: SearchState) => (s.query.trim() !== '' || s.from.trim() !== '') && !s.aside;
export const searchText = (s: SearchState) => (s.query.trim() !== '' ? s.query.trim() : `from ${s.from.trim()}`);
export function sameSearch(a: SearchState, b: SearchState): boolean {
  const x = searchActive(a);
  const y = searchActive(b);
  return x === y && (!x || searchText(a) === searchText(b));
}
export const samePlace = (a: Place, b: Place) => docKey(a.doc) === docKey(b.doc) && sameSearch(a.search, b.search);

const LIMIT = 100;
const STORAGE_KEY = 'larkspool.nav';
const capped = (list: Place[]) => list.slice(-LIMIT);

// Drops, from the end, the entries that are the place now shown.
function trimEnd(list: Place[], here: Place): Place[] {
  let end = list.length;
  while (end > 0 && samePlace(list[end - 1], here)) end--;
  return list.slice(0, end);
}

export class NavHistory {
  back = $state<Place[]>([]);
  forward = $state<Place[]>([]);
  private doc: DocRef | null = null;
  private search: SearchState = { ...FIRST_SEARCH };
  private notes = new Map<string, Left>();
  private broughtBack: { key: string; left: Left } | undefined;
  private arriving = false;
  private apply: ((place: Place) => void) | undefined;

  constructor(private readonly storage: () => Storage | undefined = () => globalThis.sessionStorage) {}

  attach(apply: (place: Place) => void): void {
    this.apply = apply;
  }

  note(doc: DocRef | null, fields: Left): void {
    const key = docKey(doc);
    this.notes.set(key, { ...this.notes.get(key), ...fields });
  }

  lastSeen(doc: DocRef | null): Left | undefined {
    return this.notes.get(docKey(doc));
  }

  bringBack(doc: DocRef | null): Left | undefined {
    return this.broughtBack?.key === docKey(doc) ? this.broughtBack.left : undefined;
  }

  private here(): Place {
    return { doc: this.doc, search: { ...this.search }, left: { ...this.notes.get(docKey(this.doc)) } };
  }

  private go(place: Place) {
    this.broughtBack = { key: docKey(place.doc), left: place.left };
    this.arriving = !samePlace(place, this.here());
    this.apply?.(place);
  }

  arrived(doc: DocRef | null, search: SearchState): void {
    const copy = { ...search };
    if (this.arriving) {
      this.arriving = false;
    } else if (docKey(doc) === docKey(this.doc) && searchActive(copy) === searchActive(this.search)) {
      // A changed query or filter while results show is the same step.
    } else {
      this.broughtBack = undefined;
      this.back = capped([...this.back, this.here()]);
      this.forward = [];
    }
    this.doc = doc ? { kind: doc.kind, id: doc.id } : null;
    this.search = copy;
  }

  goBack(): void {
    const place = this.back.at(-1);
    if (!place) return;
    this.back = this.back.slice(0, -1);
    this.forward = capped([...this.forward, this.here()]);
    this.go(place);
  }

  goForward(): void {
    const place = this.forward.at(-1);
    if (!place) return;
    this.forward = this.forward.slice(0, -1);
    this.back = capped([...this.back, this.here()]);
    this.go(place);
  }

  forget(doc: DocRef): void {
    const key = docKey(doc);
    if (docKey(this.doc) === key) this.doc = null;
    const rewrite = (list: Place[]) => {
      const out: Place[] = [];
      for (const entry of list) {
        let kept: Place | undefined = entry;
        if (docKey(entry.doc) === key) {
          // A search of all VODs still means something without its document.
          kept = searchActive(entry.search) && entry.search.all ? { ...entry, doc: null } : undefined;
        }
        if (kept && !(out.length > 0 && samePlace(out[out.length - 1], kept))) out.push(kept);
      }
      return trimEnd(out, this.here());
    };
    this.back = rewrite(this.back);
    this.forward = rewrite(this.forward);
  }

  keep(): void {
    try {
      const state = { here: this.here(), back: $state.snapshot(this.back), forward: $state.snapshot(this.forward) };
      this.storage()?.setItem(STORAGE_KEY, JSON.stringify(state));
    } catch {
      // No per-window storage: the history starts empty after a reload.
    }
  }

  restore(): boolean {
    let stored: { here?: Place; back?: Place[]; forward?: Place[] } | undefined;
    try {
      const storage = this.storage();
      const text = storage?.getItem(STORAGE_KEY) ?? null;
      storage?.removeItem(STORAGE_KEY);
      stored = text === null ? undefined : JSON.parse(text);
    } catch {
      return false;
    }
    if (!stored || typeof stored !== 'object' || !stored.here) return false;
    this.back = Array.isArray(stored.back) ? capped(stored.back) : [];
    this.forward = Array.isArray(stored.forward) ? capped(stored.forward) : [];
    this.go(stored.here);
    return true;
  }
}
