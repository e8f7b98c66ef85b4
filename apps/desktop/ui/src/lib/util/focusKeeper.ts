// The keyboard focus of a long list's row, kept through the list's own redraws. Rows drawn
// and dropped around a row can move it in the page, and WebKit takes the focus from an
// element it moves, to the page, without a blur. The keeper notes the focused element and
// the row it was in, and gives it the focus back once the page has taken it, as long as the
// element still shows that row.
export class FocusKeeper {
  private el: HTMLElement | null = null;
  private key: string | undefined;

  // `keyOf`: the key of the row an element is in, none outside a row.
  constructor(private readonly keyOf: (el: Element) => string | undefined) {}

  focusIn(e: FocusEvent): void {
    const el = e.target instanceof HTMLElement ? e.target : null;
    this.key = el ? this.keyOf(el) : undefined;
    this.el = this.key === undefined ? null : el;
  }

  // The focus left for `next`; kept while it stays within `list`.
  focusOut(next: EventTarget | null, list: Element | null | undefined): void {
    if (!(next instanceof Node) || !list?.contains(next)) this.el = null;
  }

  // After the drawn rows change.
  restore(): void {
    const el = this.el;
    if (!el || !el.isConnected || document.activeElement !== document.body) return;
    if (this.keyOf(el) !== this.key) return;
    el.focus({ preventScroll: true });
  }
}
