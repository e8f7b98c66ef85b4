// The main column's scrolling body (results, transcript, home screen): a pressed button in it
// stays under the pointer while the player opens above it, and a kept scroll position is put
// back while the content under it may still be loading.
export class ColumnBody {
  el = $state<HTMLElement | undefined>(undefined);
  private pressed: { button: HTMLElement; at: number } | null = null;
  private keeping = 0;

  private readonly notePress = (e: PointerEvent) => {
    const button = (e.target as Element | null)?.closest?.('button');
    this.pressed =
      button instanceof HTMLElement && this.el?.contains(button) ? { button, at: performance.now() } : null;
  };
  private readonly stopKeeping = () => this.keeping++;

  // Run in an effect: follows the presses in the body while it is there.
  listen(): (() => void) | undefined {
    const el = this.el;
    if (!el) return;
    el.addEventListener('pointerdown', this.notePress);
    el.addEventListener('wheel', this.stopKeeping, { passive: true });
    el.addEventListener('keydown', this.stopKeeping);
    return () => {
      el.removeEventListener('pointerdown', this.notePress);
      el.removeEventListener('wheel', this.stopKeeping);
      el.removeEventListener('keydown', this.stopKeeping);
    };
  }

  keepPressed(): void {
    const held = this.pressed;
    this.pressed = null;
    if (!held || performance.now() - held.at > 1000 || !this.el?.contains(held.button)) return;
    const run = ++this.keeping;
    let top = held.button.getBoundingClientRect().top;
    const end = performance.now() + 1000;
    const step = () => {
      const body = this.el;
      if (run !== this.keeping || !body) return;
      if (document.scrollingElement) document.scrollingElement.scrollTop = 0;
      const now = held.button.getBoundingClientRect().top;
      body.scrollTop += now - top;
      top = held.button.getBoundingClientRect().top;
      if (performance.now() < end && body.contains(held.button)) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  // Content may still be loading: try on each frame for up to 2 s.
  restoreScroll(top: number): void {
    const end = performance.now() + 2000;
    const step = () => {
      const body = this.el;
      if (!body) return;
      body.scrollTop = top;
      if (Math.abs(body.scrollTop - top) > 1 && performance.now() < end) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }
}
