// The window's one search: the values the box and the filter set, the last answer or refusal,
// and the rule that turns a change into a `search` 120 ms after the last one. Each run takes
// the next number, so only the newest run's answer or refusal is ever shown; a run the
// program stopped for a newer one of its own ("overtaken by a newer search") is asked again.
import { asText } from '$lib/util/text';
import { flipSource, readSources, FIRST_WITHIN, type Sources } from '$lib/views/search/filter';
import type { QueryRecord } from '$lib/views/search/query';

export interface Hit {
  vod_id: number;
  source: 'speech' | 'chat';
  id: number;
  time: number;
  end: number;
  lines: number;
  parts: { text: string; hit: boolean }[];
  author: string | null;
  color: string | null;
}

export interface SearchAnswer {
  hits: Hit[];
  truncated: boolean;
  query: QueryRecord;
}

export interface SearchFilter {
  vodId: number | null;
  speech: boolean;
  chat: boolean;
  within: number;
  from: string | null;
}

export interface SearchBackend {
  search(query: string, filter: SearchFilter, typed: boolean): Promise<unknown>;
  kept(key: string): string | undefined;
  keep(key: string, value: string): void;
}

export const SEARCH_DELAY = 120;
export const OVERTAKEN = 'overtaken by a newer search';
export const SOURCES_KEY = 'larkspool.searchSources';

export class SearchStore {
  query = $state('');
  all = $state(false);
  sources = $state<Sources>({ audio: true, chat: true });
  within = $state(FIRST_WITHIN);
  from = $state('');
  aside = $state(false);
  answer = $state<SearchAnswer | undefined>(undefined);
  error = $state<string | undefined>(undefined);
  // The library's selection, as the window root has it.
  selected = $state<number | undefined>(undefined);

  private runs = 0;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly backend: SearchBackend) {}

  // The VOD the search is limited to.
  get scope(): number | null {
    return this.all || this.selected === undefined ? null : this.selected;
  }

  get shown(): boolean {
    return !this.aside && (this.answer !== undefined || this.error !== undefined);
  }

  loadSources(): void {
    this.sources = readSources(this.backend.kept(SOURCES_KEY));
  }

  setSources(sources: Sources): void {
    this.sources = readSources(JSON.stringify(sources));
    this.backend.keep(SOURCES_KEY, JSON.stringify(this.sources));
  }

  flipSource(which: keyof Sources): void {
    this.setSources(flipSource(this.sources, which));
  }

  // (Re)starts the timer; a change of any search value calls this.
  schedule(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.run();
    }, SEARCH_DELAY);
  }

  stop(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  async run(): Promise<void> {
    const mine = ++this.runs;
    const query = this.query.trim();
    const from = this.from.trim();
    if (query === '' && from === '') {
      this.answer = undefined;
      this.error = undefined;
      return;
    }
    const filter: SearchFilter = {
      vodId: this.scope,
      speech: this.sources.audio,
      chat: this.sources.chat,
      within: this.within,
      from: from === '' ? null : from,
    };
    try {
      const answer = (await this.backend.search(query, filter, true)) as SearchAnswer;
      if (mine !== this.runs) return;
      this.answer = answer;
      this.error = undefined;
    } catch (e) {
      if (mine !== this.runs) return;
      const text = asText(e);
      if (text === OVERTAKEN) return this.run();
      this.error = text;
    }
  }
}
