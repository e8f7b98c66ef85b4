// The library list's window: every entry's place from the heights, and the entries near the
// view, the only ones in the page, so a library of thousands opens and scrolls as quickly as
// a short one. Each drawn entry is measured; the focused row and the dragged one stay drawn.
import { tick } from 'svelte';
import type { Edit, Vod } from '$lib/client/records';
import type { Row } from '$lib/util/libraryOrder';
import type { BandRect } from '$lib/util/rubberband';
import type { LibraryRow } from '$lib/util/selection.svelte';
import { DrawMargin } from '$lib/util/drawMargin.svelte';
import { FocusKeeper } from '$lib/util/focusKeeper';
import { Slots } from '$lib/util/slots';
import { drawnRange } from '$lib/views/transcript/rows';
import type { Pending } from './adding.svelte';
import { RowHeights, rowsInPage, rowsMeeting, scrollToShow } from './rowHeights.svelte';

export type LibRow = Row<Vod, Edit>;

// A row's key in the list: a VOD's id, an edit's id negated.
export const keyOf = (r: LibRow) => (r.kind === 'vod' ? r.vod.id : -r.edit.id);
export const itemOf = (r: LibRow): LibraryRow =>
  r.kind === 'vod' ? { kind: 'vod', id: r.vod.id } : { kind: 'edit', id: r.edit.id };

export type Entry =
  | { key: string; kind: 'pending'; pending: Pending }
  | { key: string; kind: 'vod' | 'edit'; row: LibRow; index: number };

// While something is carried, "Make new edit" stands first and the rows make room for it.
export const NEW_EDIT_HEIGHT = 48;

export interface WindowSource {
  pending(): readonly Pending[];
  rows(): readonly LibRow[];
  // The key of the row being dragged into a new place.
  lifted(): number | undefined;
  carrying(): boolean;
}

// An entry in the page at its place, in its slot; a spare is hidden.
export interface DrawnEntry {
  entry: Entry;
  top: number;
  slot: number;
  spare: boolean;
}

export class ListWindow {
  list = $state<HTMLElement | undefined>(undefined);
  viewTop = $state(0);
  viewHeight = $state(0);
  focusedKey = $state<string | null>(null);
  private readonly source: WindowSource;
  private readonly heights = new RowHeights({ pending: 58, vod: 88, edit: 70 });
  // The rows of the margin come back from the spares, filled rather than made: it grows back
  // within two frames of a jump.
  private readonly margin = new DrawMargin(600, 0, 300);

  entries = $derived.by<Entry[]>(() => [
    ...this.source.pending().map((p) => ({ key: `p${p.key}`, kind: 'pending' as const, pending: p })),
    ...this.source.rows().map((row, index) => ({ key: `r${keyOf(row)}`, kind: row.kind, row, index })),
  ]);
  private readonly entryAt = $derived(new Map(this.entries.map((e, i) => [e.key, i])));
  offsets = $derived.by(() => {
    void this.heights.version;
    return this.heights.offsets(this.entries);
  });
  lead = $derived.by(() => (this.source.carrying() ? NEW_EDIT_HEIGHT : 0));
  private readonly range = $derived(
    drawnRange(this.offsets, this.viewTop - this.lead, this.viewTop - this.lead + this.viewHeight, this.margin.value),
  );
  private readonly slots = new Slots<string>();
  // The focused row and the dragged one stay in the page wherever the list is scrolled. Each
  // drawn entry comes with its slot, the row element that shows it (see Slots); after a jump
  // the rows beyond the lean margin are kept as hidden spares, to be filled as it grows back.
  drawn = $derived.by(() => {
    const dragged = this.source.lifted();
    const lifted = dragged !== undefined ? this.entryAt.get(`r${dragged}`) : undefined;
    const focused = this.focusedKey === null ? undefined : this.entryAt.get(this.focusedKey);
    const shown = rowsInPage(this.range, [focused, lifted]);
    const slots = this.slots.assign(shown.map((i) => this.entries[i].key));
    const drawn: DrawnEntry[] = shown.map((i, k) => ({
      entry: this.entries[i],
      top: this.offsets[i],
      slot: slots[k],
      spare: false,
    }));
    for (const [slot, key] of this.slots.spares()) {
      const i = this.entryAt.get(key);
      if (i === undefined) this.slots.drop(slot);
      else drawn.push({ entry: this.entries[i], top: this.offsets[i], slot, spare: true });
    }
    return drawn;
  });

  constructor(source: WindowSource) {
    this.source = source;
  }

  readView = () => {
    if (!this.list) return;
    const top = this.list.scrollTop;
    const height = this.list.clientHeight;
    const [first, last] = this.range;
    this.margin.moved(top - this.lead, top - this.lead + height, this.offsets[first] ?? 0, this.offsets[last] ?? 0);
    this.viewTop = top;
    this.viewHeight = height;
  };

  // Each drawn row is measured; a row above the view that changes height moves the scroll by
  // as much, so what is in view stays put. Above means above in the places as they were
  // shown, read once for the whole batch: reading them after each row's new height would
  // place every row again for each one measured.
  private readonly measuring = new Map<Element, Entry>();
  private readonly sizes =
    typeof ResizeObserver === 'undefined'
      ? undefined
      : new ResizeObserver((seen) => {
          let shift = 0;
          const shown = this.offsets;
          for (const s of seen) {
            const entry = this.measuring.get(s.target);
            if (!entry) continue;
            const height = s.borderBoxSize?.[0]?.blockSize ?? (s.target as HTMLElement).offsetHeight;
            const i = this.entryAt.get(entry.key);
            const above = i !== undefined && shown[i + 1] <= this.viewTop;
            const grew = this.heights.set(entry, height);
            if (above) shift += grew;
          }
          if (shift !== 0 && this.list) {
            this.list.scrollTop += shift;
            this.readView();
          }
        });
  // An action for each drawn entry: `use:measure={entry}`. A row given another entry is
  // observed anew: the observer tells a node's size only when it changes, and the new entry's
  // height is not known yet even where the node's stays the same.
  // A spare (null) is not measured: hidden, it has no height.
  measure = (node: HTMLElement, entry: Entry | null) => {
    if (entry) this.measuring.set(node, entry);
    this.sizes?.observe(node);
    return {
      update: (next: Entry | null) => {
        const moved = this.measuring.get(node)?.key !== next?.key;
        if (next) this.measuring.set(node, next);
        else this.measuring.delete(node);
        if (moved && next && this.sizes) {
          this.sizes.unobserve(node);
          this.sizes.observe(node);
        }
      },
      destroy: () => {
        this.measuring.delete(node);
        this.sizes?.unobserve(node);
      },
    };
  };
  stop() {
    this.sizes?.disconnect();
    this.margin.stop();
  }

  // The focused row keeps the focus while the rows drawn around it change (keepFocus, after
  // they do).
  private readonly focus = new FocusKeeper((el) => el.closest<HTMLElement>('[data-entry]')?.dataset.entry);
  focusIn = (e: FocusEvent) => {
    const el = (e.target as Element | null)?.closest<HTMLElement>('[data-entry]');
    this.focusedKey = el?.dataset.entry ?? null;
    this.focus.focusIn(e);
  };
  focusOut = (e: FocusEvent) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !this.list?.contains(next)) this.focusedKey = null;
    this.focus.focusOut(next, this.list);
  };
  keepFocus() {
    this.focus.restore();
  }

  rowElement(key: number) {
    return this.list?.querySelector(`[data-key="${key}"]`) ?? undefined;
  }

  // Focus moves to a row's title once the row is in the page: the list scrolls to it first.
  async focusRow(key: number) {
    const i = this.entryAt.get(`r${key}`);
    const list = this.list;
    if (list && i !== undefined) {
      const to = scrollToShow(this.offsets, i, list.scrollTop, list.clientHeight);
      if (to !== list.scrollTop) {
        list.scrollTop = to;
        this.readView();
      }
    }
    await tick();
    this.list?.querySelector<HTMLElement>(`[data-key="${key}"] .title-area`)?.focus();
  }

  // The rubber band over the list's empty part, by the rows' places, drawn or not.
  hits = (rect: BandRect): LibraryRow[] => {
    const list = this.list;
    if (!list) return [];
    const box = list.getBoundingClientRect();
    if (rect.right <= box.left || rect.left >= box.right) return [];
    const origin = box.top + list.clientTop - list.scrollTop + this.lead;
    const out: LibraryRow[] = [];
    for (const i of rowsMeeting(this.offsets, rect.top - origin, rect.bottom - origin)) {
      const e = this.entries[i];
      if (e.kind !== 'pending') out.push(itemOf(e.row));
    }
    return out;
  };
}
