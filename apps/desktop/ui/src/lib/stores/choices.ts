// The interface's small remembered choices, kept by the program in choices.json. Reads come
// from memory; writes trickle to the program one at a time, the latest value of each key
// in the order of its last change.

export interface ChoicesBridge {
  kept(): Promise<unknown>;
  keep(key: string, value: string): Promise<unknown>;
}

const OLD_PREFIX = 'larkspool.';

export class KeptChoices {
  private map = new Map<string, string>();
  private queue = new Map<string, string>();
  private running = false;

  constructor(
    private readonly bridge: ChoicesBridge,
    private readonly oldStorage: () => Storage | undefined = () => globalThis.localStorage,
  ) {}

  // An empty file means a first start with the program keeping choices: the old browser-side
  // choices are copied over once.
  async load(): Promise<void> {
    let kept: unknown = {};
    try {
      kept = await this.bridge.kept();
    } catch {
      kept = {};
    }
    this.map = new Map();
    if (kept && typeof kept === 'object') {
      for (const [k, v] of Object.entries(kept)) if (typeof v === 'string') this.map.set(k, v);
    }
    if (this.map.size === 0) this.copyOld();
  }

  private copyOld() {
    try {
      const storage = this.oldStorage();
      if (!storage) return;
      for (let i = 0; i < storage.length; i++) {
        const key = storage.key(i);
        const value = key === null ? null : storage.getItem(key);
        if (key?.startsWith(OLD_PREFIX) && value) this.keep(key, value);
      }
    } catch {
      // No storage to copy from.
    }
  }

  get(key: string): string | undefined {
    return this.map.get(key);
  }

  // A number outside its range counts as no choice.
  number(key: string, min: number, max: number): number | undefined {
    const text = this.map.get(key);
    const n = text === undefined || text.trim() === '' ? NaN : Number(text);
    return Number.isFinite(n) && n >= min && n <= max ? n : undefined;
  }

  keep(key: string, value: string): void {
    if (this.map.get(key) === value) return;
    this.map.set(key, value);
    this.queue.delete(key);
    this.queue.set(key, value);
    void this.write();
  }

  private async write() {
    if (this.running) return;
    this.running = true;
    try {
      for (let next = this.queue.entries().next(); !next.done; next = this.queue.entries().next()) {
        const [key, value] = next.value;
        this.queue.delete(key);
        try {
          await this.bridge.keep(key, value);
        } catch {
          // A choice that could not be kept is dropped; the next change sends it again.
        }
      }
    } finally {
      this.running = false;
    }
  }
}
