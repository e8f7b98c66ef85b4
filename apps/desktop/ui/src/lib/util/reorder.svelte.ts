// A list whose rows are dragged into a new order (or moved with Alt+Arrow keys). The list
// element must be the rows' positioned parent; rows register themselves by id.
import { tick } from 'svelte';

const MOVE_PX = 4;
const EDGE_PX = 36;

// The dragged order brought up to date: rows that appeared go first, rows that went are dropped.
function reconcile<Id>(order: Id[], now: Id[]): Id[] {
  const was = new Set(order);
  const is = new Set(now);
  return [...now.filter((x) => !was.has(x)), ...order.filter((x) => is.has(x))];
}

interface Drag<Id> {
  id: Id;
  order: Id[];
  moved: boolean;
  dy: number;
}

export class ReorderList<Id> {
  drag = $state<Drag<Id> | undefined>(undefined);
  list: HTMLElement | undefined;
  private rows = new Map<Id, HTMLElement>();
  private swallowing = false;

  constructor(
    private readonly ids: () => Id[],
    private readonly commit: (order: Id[]) => void,
  ) {}

  get order(): Id[] {
    return this.drag?.moved ? this.drag.order : this.ids();
  }

  lifted = (id: Id) => this.drag?.id === id;
  transform = (id: Id) => (this.drag?.id === id ? `translateY(${this.drag.dy}px)` : undefined);
  // Rows slide out of the dragged row's way; a change that comes from elsewhere (a list the
  // program sends) puts them in place at once, or a row sliding up would cross the one that
  // came in below it.
  flipDuration = (id: Id) => (this.drag?.moved && this.drag.id !== id ? 150 : 0);

  // An action for each row: `use:reorder.row={id}`.
  row = (node: HTMLElement, id: Id) => {
    let current = id;
    this.rows.set(current, node);
    return {
      update: (next: Id) => {
        if (this.rows.get(current) === node) this.rows.delete(current);
        current = next;
        this.rows.set(current, node);
      },
      destroy: () => {
        if (this.rows.get(current) === node) this.rows.delete(current);
      },
    };
  };

  // The click that ends a drag is not a click on the row.
  clickCapture = (e: MouseEvent) => {
    if (!this.swallowing) return;
    e.preventDefault();
    e.stopPropagation();
  };

  start(e: PointerEvent, id: Id): void {
    const list = this.list;
    const row = this.rows.get(id);
    if (e.button !== 0 || this.ids().length < 2 || !list || !row || this.drag) return;
    if (row.offsetParent !== list)
      console.warn('Reorder: the list must be positioned, or rows land in the wrong place');
    const pressY = e.clientY;
    let pointerY = e.clientY;
    const inList = (clientY: number) => clientY - list.getBoundingClientRect().top + list.scrollTop;
    const grab = inList(e.clientY) - row.offsetTop;
    let frame = 0;
    this.drag = { id, order: this.ids(), moved: false, dy: 0 };

    const step = async () => {
      const drag = this.drag;
      if (!drag) return;
      drag.order = reconcile(drag.order, this.ids());
      const dragged = this.rows.get(id);
      if (!drag.order.includes(id) || !dragged) return end();
      const box = list.getBoundingClientRect();
      const intoTop = EDGE_PX - (pointerY - box.top);
      const intoBottom = EDGE_PX - (box.bottom - pointerY);
      if (intoTop > 0) list.scrollTop -= Math.ceil(intoTop / 4);
      else if (intoBottom > 0) list.scrollTop += Math.ceil(intoBottom / 4);
      const top = inList(pointerY) - grab;
      const at = drag.order.indexOf(id);
      const before = this.rows.get(drag.order[at - 1] as Id);
      const after = this.rows.get(drag.order[at + 1] as Id);
      const swap = (other: number) => {
        const order = [...drag.order];
        [order[at], order[other]] = [order[other], order[at]];
        drag.order = order;
      };
      if (before && top < before.offsetTop + before.offsetHeight / 2) swap(at - 1);
      else if (after && top + dragged.offsetHeight > after.offsetTop + after.offsetHeight / 2) swap(at + 1);
      await tick();
      if (this.drag === drag) {
        drag.dy = top - dragged.offsetTop;
        frame = requestAnimationFrame(step);
      }
    };
    const move = (m: PointerEvent) => {
      pointerY = m.clientY;
      const drag = this.drag;
      if (drag && !drag.moved && Math.abs(m.clientY - pressY) > MOVE_PX) {
        drag.moved = true;
        document.body.classList.add('dragging');
        frame = requestAnimationFrame(step);
      }
    };
    const end = () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      document.body.classList.remove('dragging');
      const drag = this.drag;
      this.drag = undefined;
      if (!drag?.moved) return;
      this.swallowing = true;
      setTimeout(() => (this.swallowing = false), 0);
      const now = this.ids();
      const order = reconcile(drag.order, now);
      if (order.some((x, i) => x !== now[i])) this.commit(order);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  }

  // Alt+ArrowUp and Alt+ArrowDown move a row one place.
  key(e: KeyboardEvent, id: Id): boolean {
    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return false;
    e.preventDefault();
    const order = [...this.ids()];
    const at = order.indexOf(id);
    const to = at + (e.key === 'ArrowUp' ? -1 : 1);
    if (at < 0 || to < 0 || to >= order.length) return false;
    [order[at], order[to]] = [order[to], order[at]];
    this.commit(order);
    return true;
  }
}
