// The search results' layout from an answer: hits grouped by VOD as the program ordered them,
// transcript and chat side by side, and the words of the count line.
import type { Vod } from '$lib/client/records';
import type { Hit } from '$lib/stores/search.svelte';

export interface Group {
  vodId: number;
  vod: Vod | undefined;
  hits: Hit[];
}

export interface Row {
  speech: Hit | undefined;
  chat: Hit[];
}

// One group per run of hits of one VOD.
export function groups(hits: readonly Hit[], vods: ReadonlyMap<number, Vod>): Group[] {
  const out: Group[] = [];
  for (const hit of hits) {
    const last = out.at(-1);
    if (last && last.vodId === hit.vod_id) last.hits.push(hit);
    else out.push({ vodId: hit.vod_id, vod: vods.get(hit.vod_id), hits: [hit] });
  }
  return out;
}

// Each transcript hit takes the chat hits after it; chat before the first gets an empty cell.
export function rows(hits: readonly Hit[]): Row[] {
  const out: Row[] = [];
  for (const hit of hits) {
    if (hit.source === 'speech') out.push({ speech: hit, chat: [] });
    else if (out.length === 0) out.push({ speech: undefined, chat: [hit] });
    else out.at(-1)!.chat.push(hit);
  }
  return out;
}

export const hitKey = (hit: Pick<Hit, 'source' | 'id'>) => `${hit.source}-${hit.id}`;

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

// The count line in its pieces: what stands in bold is the count and the query.
export function countLine(count: number, truncated: boolean, groupCount: number) {
  return {
    count: `${count}${truncated ? '+' : ''}`,
    matches: plural(count, ' match', ' matches') + ' for ',
    where: ` in ${groupCount} ${plural(groupCount, 'VOD', 'VODs')}`,
    more: truncated ? `. Showing the first ${count}; add a word to narrow it down` : '',
  };
}

export function untranscribedNote(vods: Iterable<Pick<Vod, 'transcribed'>>): string | undefined {
  let n = 0;
  for (const v of vods) if (v.transcribed === 'none') n++;
  if (n === 0) return undefined;
  return n === 1
    ? `${n} VOD isn't transcribed: only its chat is searched.`
    : `${n} VODs aren't transcribed: only their chat is searched.`;
}
