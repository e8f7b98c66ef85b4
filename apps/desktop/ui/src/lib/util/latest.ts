// Fetches for the latest wanted request only: at most one fetch runs, requests made during
// it collapse into the newest, and a value that is no longer wanted is freed, not shown.

export interface LatestOptions<A, V> {
  fetch: (arg: A) => Promise<V>;
  got: (value: V, arg: A) => void;
  free?: (value: V) => void;
  failed?: (error: unknown, arg: A) => void;
  // Any value that arrives while something is wanted counts, not only the newest request's.
  between?: boolean;
}

export class LatestOnly<A, V> {
  private wanted: { arg: A } | undefined;
  private busy = false;
  private kept: { value: V } | undefined;
  private generation = 0;

  constructor(private readonly o: LatestOptions<A, V>) {}

  want(arg: A): void {
    this.wanted = { arg };
    if (!this.busy) void this.run();
  }

  clear(): void {
    this.wanted = undefined;
    this.generation++;
    this.drop();
  }

  private drop() {
    if (this.kept) this.o.free?.(this.kept.value);
    this.kept = undefined;
  }

  private async run() {
    this.busy = true;
    try {
      while (this.wanted) {
        const request = this.wanted;
        const generation = this.generation;
        try {
          const value = await this.o.fetch(request.arg);
          const current =
            this.wanted === request ||
            (!!this.o.between && this.wanted !== undefined && generation === this.generation);
          if (current) {
            this.drop();
            this.kept = { value };
            this.o.got(value, request.arg);
          } else this.o.free?.(value);
        } catch (e) {
          if (this.wanted === request) this.o.failed?.(e, request.arg);
        }
        // Served, unless a newer request came meanwhile.
        if (this.wanted === request) break;
      }
    } finally {
      this.busy = false;
    }
  }
}
