// A button's hold menu: a right-click or a 400 ms hold opens it; while held, the entry under
// the pointer is lit and letting go picks it. The button's own click that ends a hold does
// nothing.
export const HOLD_MS = 400;
const MOVE = 4;

export interface HoldOptions {
  selector: string;
  pick(entry: Element): void;
  onopen?(): void;
}

export class HoldMenu {
  open = $state(false);
  pointed = $state<Element | null>(null);
  private held = false;
  private justHeld = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private from: { x: number; y: number } | null = null;

  constructor(private readonly o: HoldOptions) {}

  private show(held: boolean) {
    this.held = held;
    if (this.open) return;
    this.open = true;
    this.o.onopen?.();
  }

  private cancel() {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.from = null;
  }

  contextmenu = (e: MouseEvent) => {
    e.preventDefault();
    this.cancel();
    this.pointed = null;
    this.show(false);
  };

  pointerdown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    this.cancel();
    this.from = { x: e.clientX, y: e.clientY };
    this.timer = setTimeout(() => {
      if (this.from) {
        this.from = null;
        this.show(true);
        window.addEventListener('pointermove', this.moved, true);
        window.addEventListener('pointerup', this.released, true);
      }
    }, HOLD_MS);
    window.addEventListener('pointermove', this.moved, true);
    window.addEventListener('pointerup', this.released, true);
  };

  private moved = (e: PointerEvent) => {
    if (this.from) {
      if (e.buttons === 0 || Math.hypot(e.clientX - this.from.x, e.clientY - this.from.y) >= MOVE) this.cancel();
      return;
    }
    if (!this.open || !this.held) return;
    if (e.buttons === 0) return this.close();
    this.pointed = document.elementFromPoint(e.clientX, e.clientY)?.closest(this.o.selector) ?? null;
  };

  private released = (e: PointerEvent) => {
    window.removeEventListener('pointermove', this.moved, true);
    window.removeEventListener('pointerup', this.released, true);
    this.cancel();
    if (!this.open || !this.held) return;
    const entry = document.elementFromPoint(e.clientX, e.clientY)?.closest(this.o.selector);
    this.close();
    this.justHeld = true;
    setTimeout(() => (this.justHeld = false), 0);
    if (entry) this.o.pick(entry);
  };

  // Whether the click now arriving ends a hold (and so does nothing).
  endsHold(): boolean {
    return this.justHeld;
  }

  close(): void {
    this.open = false;
    this.held = false;
    this.pointed = null;
  }
}
