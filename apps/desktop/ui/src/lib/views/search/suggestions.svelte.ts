// Names for the filter's from field: asked 150 ms after the typed name or the scope last
// changed, and only the newest ask's answer is shown, less the names already finished.
// A failed ask shows none: suggestions are a help, never an error.
import { isDoneName } from './filter';

export interface Suggestion {
  name: string;
  streamer: boolean;
  messages: number;
}

export const SUGGEST_DELAY = 150;

export class NameSuggestions {
  list = $state<Suggestion[]>([]);
  private asks = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly ask: (prefix: string, vodId: number | null) => Promise<unknown>,
    // The from field's whole text when an answer comes.
    private readonly fromText: () => string,
  ) {}

  want(prefix: string, vodId: number | null): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.fetch(prefix, vodId), SUGGEST_DELAY);
  }

  stop(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private async fetch(prefix: string, vodId: number | null) {
    const mine = ++this.asks;
    try {
      const got = await this.ask(prefix, vodId);
      if (mine !== this.asks) return;
      const all = Array.isArray(got) ? (got as Suggestion[]) : [];
      this.list = all.filter((s) => !isDoneName(this.fromText(), s.name));
    } catch {
      if (mine === this.asks) this.list = [];
    }
  }
}
