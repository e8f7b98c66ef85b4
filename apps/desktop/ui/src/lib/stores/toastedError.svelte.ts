// A store's one error text, shown as an error toast. A new text takes back the toast this
// store showed before (never a newer one of another view) and shows its own; null only takes
// it back. The text stays readable for the views that show it in place.
export interface ErrorToasts {
  error(message: string): number;
  drop(seq: number): void;
}

export class ToastedError {
  text = $state<string | null>(null);
  private seq: number | undefined;

  constructor(private readonly toasts: ErrorToasts) {}

  set(text: string | null): void {
    if (this.seq !== undefined) this.toasts.drop(this.seq);
    this.seq = text === null ? undefined : this.toasts.error(text);
    this.text = text;
  }
}
