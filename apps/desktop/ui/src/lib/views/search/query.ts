// How the program read a search, as the chips line shows it, and taking one filter back out of
// the typed text. The program parses the search language; the page only walks its answer.

export type QueryNode =
  | { kind: 'phrase'; text: string; strict: boolean; prefix?: boolean }
  | { kind: 'not'; item: QueryNode }
  | { kind: 'filter'; key: string; value: string }
  | { kind: 'or' | 'and'; items: QueryNode[] };

export interface QueryRecord {
  tree: QueryNode | null;
  within: number | null;
  from: string | null;
  sources: { audio: boolean; chat: boolean } | null;
  after?: number | null;
  before?: number | null;
  error: string | null;
}

export type Chip =
  | { kind: 'phrase' | 'not'; text: string; strict: boolean }
  | { kind: 'filter'; key: string; value: string; text: string }
  | { kind: 'or' | 'open' | 'close' };

// A filter as it would be typed.
export function filterText(key: string, value: string): string {
  return /\s/.test(value) && !value.includes('"') ? `${key}:"${value}"` : `${key}:${value}`;
}

export function chips(tree: QueryNode | null | undefined): Chip[] {
  if (!tree || tree.kind === 'phrase') return [];
  const out: Chip[] = [];
  const walk = (n: QueryNode, top: boolean) => {
    switch (n.kind) {
      case 'phrase':
        out.push({ kind: 'phrase', text: n.text, strict: n.strict });
        break;
      case 'not':
        if (n.item.kind === 'phrase') out.push({ kind: 'not', text: n.item.text, strict: n.item.strict });
        break;
      case 'filter':
        out.push({ kind: 'filter', key: n.key, value: n.value, text: filterText(n.key, n.value) });
        break;
      case 'or':
      case 'and':
        if (!top) out.push({ kind: 'open' });
        n.items.forEach((item, i) => {
          if (i > 0 && n.kind === 'or') out.push({ kind: 'or' });
          walk(item, false);
        });
        if (!top) out.push({ kind: 'close' });
        break;
    }
  };
  walk(tree, true);
  return out;
}

const edge = (c: string | undefined) => c === undefined || /\s/.test(c) || c === '(' || c === ')';

// The query text without the filter: the earliest standing copy of it (or of it with its
// value quoted), ignoring case; nothing found leaves the text as it was.
export function removeFilter(query: string, filter: string): string {
  const forms = [filter];
  const colon = filter.indexOf(':');
  if (colon >= 0 && !filter.includes('"')) forms.push(`${filter.slice(0, colon + 1)}"${filter.slice(colon + 1)}"`);
  const lower = query.toLowerCase();
  let best: { at: number; length: number } | undefined;
  for (const form of forms) {
    const f = form.toLowerCase();
    for (let at = lower.indexOf(f); at >= 0; at = lower.indexOf(f, at + 1)) {
      if (edge(query[at - 1]) && edge(query[at + f.length])) {
        if (!best || at < best.at) best = { at, length: f.length };
        break;
      }
    }
  }
  if (!best) return query;
  const left = query.slice(0, best.at).trimEnd();
  const right = query.slice(best.at + best.length).trimStart();
  const glue = left === '' || right === '' || left.endsWith('(') || right.startsWith(')') ? '' : ' ';
  return left + glue + right;
}
