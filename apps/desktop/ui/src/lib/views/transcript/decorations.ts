// What chat messages are decorated with, from the program's answers: the VOD's emotes, the
// providers' word emotes, the layers' matches and the paid events, and the colour a message
// is highlighted in.
import { EVENT_KINDS, siteColor, type ChatLine, type WordEmote } from './chat';

export interface LayerMatch {
  id: string;
  color: string;
  ids: Set<number>;
  times: number[];
}

export interface EventGroup {
  id: string;
  color: string;
  ids: Set<number>;
}

// chat_emotes answers [name, url] pairs.
export function emoteMap(answer: unknown): Map<string, string> {
  const out = new Map<string, string>();
  if (!Array.isArray(answer)) return out;
  for (const pair of answer) {
    if (Array.isArray(pair) && typeof pair[0] === 'string' && typeof pair[1] === 'string') {
      const k = pair[0].toLowerCase();
      if (!out.has(k)) out.set(k, pair[1]);
    }
  }
  return out;
}

export function wordMap(answer: unknown): Map<string, WordEmote> {
  const out = new Map<string, WordEmote>();
  if (!Array.isArray(answer)) return out;
  for (const w of answer as WordEmote[]) if (w && typeof w.name === 'string' && !out.has(w.name)) out.set(w.name, w);
  return out;
}

// The emotes the layers popover knows: the VOD's, then word emotes that aren't overlays.
export function panelEmotes(
  chat: ReadonlyMap<string, string>,
  words: ReadonlyMap<string, WordEmote>,
): Map<string, string> {
  const out = new Map(chat);
  for (const w of words.values()) {
    const k = w.name.toLowerCase();
    if (!w.overlay && !out.has(k)) out.set(k, w.url);
  }
  return out;
}

// chat_matches answers, per layer asked, [message id, time] pairs; `toDoc` puts a VOD's time
// on the document's timeline, and a pair it has no place for is left out.
export function layerMatches(
  layers: readonly { id: string; color: string }[],
  answer: unknown,
  toDoc: (t: number) => number | undefined = (t) => t,
): LayerMatch[] {
  const lists = Array.isArray(answer) ? answer : [];
  return layers.map((l, i) => {
    const pairs = (Array.isArray(lists[i]) ? lists[i] : []) as [number, number][];
    const ids = new Set<number>();
    const times: number[] = [];
    for (const [id, t] of pairs) {
      const at = toDoc(t);
      if (at === undefined) continue;
      ids.add(id);
      times.push(at);
    }
    return { id: l.id, color: l.color, ids, times };
  });
}

// The matches of several VODs, gathered per layer in the order the layers first come.
export function mergeMatches(lists: readonly (readonly LayerMatch[])[]): LayerMatch[] {
  const out = new Map<string, LayerMatch>();
  for (const list of lists)
    for (const m of list) {
      const had = out.get(m.id);
      if (!had) out.set(m.id, { id: m.id, color: m.color, ids: new Set(m.ids), times: [...m.times] });
      else {
        for (const id of m.ids) had.ids.add(id);
        had.times.push(...m.times);
      }
    }
  return [...out.values()];
}

// Maps of several VODs joined into one: the first VOD's entry wins.
export function joinMaps<K, V>(maps: readonly ReadonlyMap<K, V>[]): Map<K, V> {
  const out = new Map<K, V>();
  for (const m of maps) for (const [k, v] of m) if (!out.has(k)) out.set(k, v);
  return out;
}

export function eventGroups(events: readonly ChatLine[], shown: readonly string[], site: string | null): EventGroup[] {
  const groups: EventGroup[] = [];
  for (const kind of EVENT_KINDS) {
    if (!shown.includes(kind)) continue;
    const bySite = new Map<string, Set<number>>();
    for (const e of events) {
      if (e.kind !== kind) continue;
      const s = e.platform ?? site ?? '';
      if (!bySite.has(s)) bySite.set(s, new Set());
      bySite.get(s)!.add(e.id);
    }
    if (bySite.size === 0) bySite.set(site ?? '', new Set());
    for (const [s, ids] of bySite) groups.push({ id: `${kind} ${s}`, color: siteColor(s), ids });
  }
  return groups;
}

export function highlightOf(id: number, groups: readonly EventGroup[], matches: readonly LayerMatch[]): string | null {
  return groups.find((g) => g.ids.has(id))?.color ?? matches.find((m) => m.ids.has(id))?.color ?? null;
}
