// The library list behind its column: the rows in the user's order, what is open and what is
// picked, and what a row does when it is clicked, keyed, pressed, carried or asked for its
// menu; transcribing several picked VODs at once. The column and each of its drawn rows read
// this one object.
import { tick } from 'svelte';
import { client } from '$lib/client';
import type { DocRef } from '$lib/client/doc';
import type { Edit, Vod } from '$lib/client/records';
import { keys } from '$lib/keys';
import { mayHandle } from '$lib/keys/handling';
import { clips, edits, marks, selections } from '$lib/stores';
import { editRangeToVod } from '$lib/timeline/math';
import { ReorderList } from '$lib/util/reorder.svelte';
import { selectMode, type LibraryRow } from '$lib/util/selection.svelte';
import { asText, countsText, withCause } from '$lib/util/text';
import { zone } from '$lib/views/pageActions';
import { prefetch } from '$lib/views/transcript/prefetch';
import { libraryKeys } from '$lib/views/windowActions';
import { VodAdder } from './adding.svelte';
import { carryItems, type FaceRef } from './carry.svelte';
import { itemOf, keyOf, ListWindow, type LibRow } from './listWindow.svelte';
import { editMenuItems, removeThese, rowItem, vodMenuItems, withWrenfeedChecks } from './rowActions';

// What the column is given.
export interface ColumnProps {
  rows(): LibRow[];
  selectedId(): number | null | undefined;
  onselect(id: number | null): void;
  onreorder(order: DocRef[]): void;
  onopenedit(id: number): void;
}

export class LibraryList {
  readonly selection = selections.library;
  readonly adder: VodAdder;
  readonly reorder: ReorderList<number>;
  readonly window: ListWindow;
  private readonly props: ColumnProps;

  constructor(props: ColumnProps) {
    this.props = props;
    this.adder = new VodAdder({
      addVod: (url, ticket) => client.addVod(url, ticket),
      cancelAdd: (ticket) => client.cancelAdd(ticket),
      addFiles: (paths) => client.addFiles(paths),
      open: (id) => props.onselect(id),
    });
    this.reorder = new ReorderList<number>(
      () => props.rows().map(keyOf),
      (order) => props.onreorder(order.map((k) => (k > 0 ? { kind: 'vod', id: k } : { kind: 'edit', id: -k }))),
    );
    this.window = new ListWindow({
      pending: () => this.adder.pending,
      rows: () => this.shownRows,
      lifted: () => this.reorder.drag?.id,
      carrying: () => clips.carryingAny,
    });
    this.selection.follow(() => this.openItem);
  }

  get rows() {
    return this.props.rows();
  }

  byKey = $derived.by(() => new Map(this.props.rows().map((r) => [keyOf(r), r])));
  shownRows = $derived.by(() => this.reorder.order.map((k) => this.byKey.get(k)).filter((r): r is LibRow => !!r));
  private readonly displayed = $derived(this.shownRows.map(itemOf));

  // What is open: the VOD, else the edit open in the edit store.
  openItem = $derived.by<LibraryRow | undefined>(() => {
    const selectedId = this.props.selectedId();
    return selectedId !== undefined && selectedId !== null
      ? { kind: 'vod', id: selectedId }
      : edits.openId !== null
        ? { kind: 'edit', id: edits.openId }
        : undefined;
  });

  isOpen = (r: LibRow) => (r.kind === 'vod' ? r.vod.id === this.props.selectedId() : r.edit.id === edits.openId);
  private readonly picked = $derived.by(() => this.props.rows().filter((r) => this.selection.has(itemOf(r))));
  private readonly pickOrder = $derived(
    this.selection.items.map((i) => this.byKey.get(i.kind === 'vod' ? i.id : -i.id)).filter((r): r is LibRow => !!r),
  );
  private readonly pickedVods = $derived(
    this.picked.filter((r) => r.kind === 'vod').map((r) => (r as { vod: Vod }).vod),
  );
  private readonly pickedEdits = $derived(
    this.picked.filter((r) => r.kind === 'edit').map((r) => (r as { edit: Edit }).edit),
  );
  pickedCount = $derived(
    countsText([
      [this.pickedVods.length, 'VOD', 'VODs'],
      [this.pickedEdits.length, 'edit', 'edits'],
    ]),
  );
  showPicked = $derived(this.selection.picking && this.picked.length > 0);
  pickedItems = () => this.pickOrder.map((r) => rowItem(itemOf(r)));

  // Transcribing several picked VODs at once.
  lit = $state(false);
  error = $state<string | null>(null);
  private readonly together = $derived(
    this.pickOrder
      .filter((r) => r.kind === 'vod')
      .map((r) => (r as { vod: Vod }).vod)
      .filter((v) => v.status === 'none' && v.transcribed !== 'all'),
  );
  togetherIds = $derived(this.together.length >= 2 ? new Set(this.together.map((v) => v.id)) : new Set<number>());
  private async transcribeTogether() {
    const list = this.together;
    this.lit = false;
    this.error = null;
    this.selection.clear();
    for (const v of list) {
      try {
        await (v.transcribed === 'some' ? client.retryVod(v.id) : client.transcribeStretch(v.id, 0, null));
      } catch (e) {
        this.error = withCause(`Couldn't transcribe “${v.title}”`, asText(e));
      }
    }
  }
  togetherFor = (v: Vod) =>
    this.togetherIds.has(v.id)
      ? { count: this.together.length, light: (on: boolean) => (this.lit = on), run: () => this.transcribeTogether() }
      : undefined;

  errorLine = $derived.by(() => this.error ?? this.adder.error);
  failed(text: string | null) {
    this.error = text;
  }

  // The transcript of a VOD the pointer rests on is asked ahead so it opens from the answer cache.
  askAhead(v: Vod) {
    if (
      v.id !== this.props.selectedId() &&
      !this.pressOnPicked &&
      !document.body.classList.contains('dragging') &&
      !clips.carryingAny
    )
      prefetch(client, v);
  }

  open(r: LibRow) {
    if (r.kind === 'vod') this.props.onselect(r.vod.id === this.props.selectedId() ? null : r.vod.id);
    else this.props.onopenedit(r.edit.id);
    void this.window.focusRow(keyOf(r));
  }

  clickCapture(e: MouseEvent, r: LibRow) {
    this.reorder.clickCapture(e);
    if (e.defaultPrevented || (e.target as Element).closest('.actions')) return;
    const mode = selectMode({ ctrlKey: e.ctrlKey || e.metaKey, shiftKey: e.shiftKey });
    const item = itemOf(r);
    if (mode !== 'plain') {
      this.selection.click(item, mode, this.displayed);
      e.stopPropagation();
      e.preventDefault();
      return;
    }
    if (this.isOpen(r) && this.selection.picking) {
      this.selection.set([item]);
      e.stopPropagation();
      return;
    }
    this.selection.click(item, 'plain', this.displayed);
  }

  rowClick(e: MouseEvent, r: LibRow) {
    if ((e.target as Element).closest('button')) return;
    this.open(r);
  }

  async rowKey(e: KeyboardEvent, r: LibRow) {
    const key = keyOf(r);
    if (e.altKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown')) {
      if (this.reorder.key(e, key)) {
        await tick();
        await this.window.focusRow(key);
      }
      return;
    }
    if ((e.key !== 'ArrowUp' && e.key !== 'ArrowDown') || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    const to = this.selection.step(itemOf(r), e.key === 'ArrowUp' ? -1 : 1, e.shiftKey, this.displayed);
    if (!to) return;
    const target = this.shownRows.find((x) => itemOf(x).kind === to.kind && itemOf(x).id === to.id);
    if (!target) return;
    if (!e.shiftKey && !this.isOpen(target)) {
      if (target.kind === 'vod') this.props.onselect(target.vod.id);
      else this.props.onopenedit(target.edit.id);
    }
    await this.window.focusRow(keyOf(target));
  }

  // A press on a picked row may carry the whole pick; any other press may reorder.
  pressOnPicked = false;
  private onPick(r: LibRow) {
    return this.selection.picking && this.selection.has(itemOf(r));
  }
  press(e: PointerEvent, r: LibRow) {
    if (clips.carryingAny || (e.target as Element).closest('.actions') || this.onPick(r)) return;
    this.reorder.start(e, keyOf(r));
  }
  pickedPress(e: PointerEvent, r: LibRow) {
    return (this.pressOnPicked = !clips.carryingAny && !(e.target as Element).closest('.actions') && this.onPick(r));
  }

  pressEnded() {
    this.pressOnPicked = false;
  }

  // The picked rows in pick order: VODs whole, edits as their pieces' first stretch.
  private faceOfRow(r: LibRow): FaceRef | Promise<FaceRef | undefined> {
    if (r.kind === 'vod') return { vodId: r.vod.id, start: 0, end: null };
    const length = r.edit.length;
    return client.getEdit(r.edit.id).then(
      (a: { pieces?: Parameters<typeof editRangeToVod>[0] }) => editRangeToVod(a?.pieces ?? [], 0, length),
      () => undefined,
    );
  }
  carryRows(e: PointerEvent, r: LibRow) {
    this.pressOnPicked = false;
    const row = this.window.rowElement(keyOf(r));
    if (!row) return;
    carryItems({
      items: this.pickedItems(),
      faces: this.pickOrder.slice(0, 3).map((p) => this.faceOfRow(p)),
      label: this.pickedCount,
      stretches: [],
      early: false,
      from: row.getBoundingClientRect(),
      x: e.clientX,
      y: e.clientY,
    });
  }

  // Removing asks first; the VOD open in the player closes once it goes.
  private readonly onRemove = (id: number) => id === this.props.selectedId() && this.props.onselect(null);
  removePicked = () => {
    const vods = this.shownRows
      .filter((r) => r.kind === 'vod' && this.selection.has(itemOf(r)))
      .map((r) => (r as { vod: Vod }).vod);
    const list = this.shownRows
      .filter((r) => r.kind === 'edit' && this.selection.has(itemOf(r)))
      .map((r) => (r as { edit: Edit }).edit);
    void removeThese(vods, list, { confirmed: () => this.selection.clear(), onRemove: this.onRemove });
  };
  removeRow(r: LibRow) {
    if (r.kind === 'vod') void removeThese([r.vod], [], { onRemove: this.onRemove });
    else void removeThese([], [r.edit]);
  }

  // The library's keys; select all goes by where the pointer or the focus is.
  keydown = (e: KeyboardEvent) => {
    if (!mayHandle(e)) return;
    const handled = libraryKeys(e, {
      is: (k, id) => keys.is(k as KeyboardEvent, id),
      editingMark: () => false,
      dialogOpen: () => document.querySelector('[role="dialog"]') !== null,
      picking: () => ({ library: this.selection.picking, timeline: selections.timeline.picking }),
      clearBoth: () => selections.clearBoth(),
      where: zone,
      pickAllRows: () => this.selection.set(this.displayed),
      pickAllClips: () => selections.timeline.set(clips.shown.map((c) => ({ kind: 'clip' as const, id: c.id }))),
      selectWholeTimeline: () => {
        marks.selection = { start: 0, end: marks.length };
        marks.selectedEdge = null;
      },
      removePicked: this.removePicked,
    });
    if (handled) e.preventDefault();
  };

  // The row menu and the row's own edit picker.
  menuRow = $state<{ row: LibRow; el: HTMLElement } | null>(null);
  menuOpen = $state(false);
  pickerOpen = $state(false);
  menu(e: MouseEvent, r: LibRow) {
    e.preventDefault();
    this.menuRow = { row: r, el: e.currentTarget as HTMLElement };
    this.menuOpen = true;
  }
  menuItems = $derived.by(() => {
    const m = this.menuRow;
    if (!m) return [];
    const addToEdit = () => (this.pickerOpen = true);
    if (m.row.kind === 'vod') {
      const items = vodMenuItems(m.row.vod, 0, { addToEdit, onRemove: this.onRemove });
      return withWrenfeedChecks(items, m.row.vod);
    }
    return editMenuItems(m.row.edit, { addToEdit });
  });
  menuRowItems = () => (this.menuRow ? [rowItem(itemOf(this.menuRow.row))] : []);
}
