// One toast at a time at the bottom of the window. Every toast takes the next number, so a
// late timer or a view taking back its own message never hides a newer toast.

export const TOAST_MS = 6000;

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  message: string;
  action?: ToastAction;
  seq: number;
  error?: boolean;
}

export class Toasts {
  shown = $state<Toast | undefined>(undefined);
  private seq = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;

  private put(toast: Omit<Toast, 'seq'>, timed: boolean): number {
    this.stopTimer();
    const seq = ++this.seq;
    this.shown = { ...toast, seq };
    if (timed) {
      this.timer = setTimeout(() => {
        if (this.shown?.seq === seq) this.shown = undefined;
      }, TOAST_MS);
    }
    return seq;
  }

  show(message: string, action?: ToastAction): number {
    return this.put({ message, action }, true);
  }

  // Stays until replaced or dismissed.
  stay(message: string): number {
    return this.put({ message }, false);
  }

  // The same message already up keeps its toast and its first timer.
  showUnlessUp(message: string): number {
    const now = this.shown;
    if (now && !now.error && now.message === message) return now.seq;
    return this.show(message);
  }

  error(message: string): number {
    return this.put({ message, error: true }, false);
  }

  drop(seq: number): void {
    if (this.shown?.seq === seq) this.hide();
  }

  hide(): void {
    this.stopTimer();
    this.shown = undefined;
  }

  private stopTimer() {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}
