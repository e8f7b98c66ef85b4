// The adding queue: links and files become VODs one addition at a time, in the order asked,
// each with a pending row that can be cancelled. The failures of one burst show together
// in the column's error line once its last job ends, and only the first VOD a job brought in
// is opened.
import { linkLabel } from '$lib/util/text';

export interface AdderDeps {
  addVod(url: string, ticket: number): Promise<{ vod?: { id: number } | null } | null>;
  cancelAdd(ticket: number): Promise<unknown>;
  addFiles(paths: string[]): Promise<{ vods?: { id: number }[]; errors?: string[] } | null>;
  open(id: number): void;
  firstTicket?: number;
}

export interface Pending {
  key: number;
  label: string;
  started: boolean;
}

const LINK = /https?:\/\/\S+/i;
const CUT = 80;

export function notALink(line: string): string {
  const shown = [...line].length > CUT ? `${[...line].slice(0, CUT).join('')}…` : line;
  return `“${shown}” isn't a link.`;
}

// Links and file paths in dropped or chosen lines, and the notes on lines that are neither.
export function sortLines(lines: readonly string[], filesAllowed: boolean) {
  const links: string[] = [];
  const files: string[] = [];
  const errors: string[] = [];
  for (const raw of lines) {
    const line = raw.trim();
    if (line === '') continue;
    const link = LINK.exec(line);
    if (link) links.push(link[0]);
    else if (filesAllowed) files.push(line);
    else errors.push(notALink(line));
  }
  return { links, files, errors };
}

const asText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export class VodAdder {
  pending = $state<Pending[]>([]);
  adding = $state(false);
  error = $state<string | null>(null);
  private next: number;
  private chain: Promise<unknown> = Promise.resolve();
  private unfinished = 0;
  private burst: string[] = [];
  private cancelled = new Set<number>();

  constructor(private readonly deps: AdderDeps) {
    this.next = deps.firstTicket ?? Math.floor(Math.random() * 2 ** 40);
  }

  private entry(text: string): Pending {
    const e = { key: this.next++, label: linkLabel(text), started: false };
    this.pending = [e, ...this.pending];
    return e;
  }

  private removeEntry(key: number) {
    this.pending = this.pending.filter((p) => p.key !== key);
  }

  private start(key: number) {
    this.pending = this.pending.map((p) => (p.key === key ? { ...p, started: true } : p));
  }

  private job<T>(errors: string[], run: () => Promise<T>): Promise<T> {
    if (this.unfinished === 0) this.burst = [];
    this.burst.push(...errors);
    this.unfinished++;
    this.adding = true;
    this.error = null;
    const p = this.chain.then(run);
    this.chain = p
      .catch(() => {})
      .finally(() => {
        this.unfinished--;
        if (this.unfinished > 0) return;
        this.adding = false;
        this.error = this.burst.length > 0 ? this.burst.join(' ') : null;
      });
    return p;
  }

  private async addLink(entry: Pending, text: string): Promise<number | undefined> {
    if (this.cancelled.has(entry.key)) return void this.removeEntry(entry.key);
    this.start(entry.key);
    try {
      const answer = await this.deps.addVod(text, entry.key);
      return answer?.vod?.id;
    } catch (e) {
      if (!this.cancelled.has(entry.key)) this.burst.push(asText(e));
      return undefined;
    } finally {
      this.removeEntry(entry.key);
    }
  }

  private async addFile(entry: Pending, path: string): Promise<number | undefined> {
    if (this.cancelled.has(entry.key)) return void this.removeEntry(entry.key);
    this.start(entry.key);
    try {
      const answer = await this.deps.addFiles([path]);
      this.burst.push(...(answer?.errors ?? []));
      return answer?.vods?.[0]?.id;
    } catch (e) {
      this.burst.push(asText(e));
      return undefined;
    } finally {
      this.removeEntry(entry.key);
    }
  }

  // From the paste box: true when a VOD came of it (the box then empties).
  link(text: string): Promise<boolean> {
    const entry = this.entry(text);
    return this.job([], async () => {
      const id = await this.addLink(entry, text.trim());
      if (id === undefined) return false;
      this.deps.open(id);
      return true;
    });
  }

  // From the file dialog and from drops.
  items(lines: readonly string[], filesAllowed: boolean): Promise<void> {
    const { links, files, errors } = sortLines(lines, filesAllowed);
    if (links.length === 0 && files.length === 0 && errors.length === 0) return Promise.resolve();
    const linkEntries = links.map((l) => [this.entry(l), l] as const);
    const fileEntries = files.map((f) => [this.entry(f), f] as const);
    return this.job(errors, async () => {
      let first: number | undefined;
      for (const [entry, text] of linkEntries) {
        const id = await this.addLink(entry, text);
        first ??= id;
      }
      for (const [entry, path] of fileEntries) {
        const id = await this.addFile(entry, path);
        first ??= id;
      }
      if (first !== undefined) this.deps.open(first);
    });
  }

  cancel(ticket: number): void {
    this.cancelled.add(ticket);
    this.removeEntry(ticket);
    this.deps.cancelAdd(ticket).catch(() => {});
  }
}
