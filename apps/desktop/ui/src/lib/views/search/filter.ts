// The search filter's rules that need no page: the names typed in its from field, the
// match window in units, which sources stay on, and the button's summary.
import { FIRST_SEARCH } from '$lib/stores/history.svelte';
import type { QueryRecord } from './query';

export interface Sources {
  audio: boolean;
  chat: boolean;
}

export const MAX_WITHIN = 3600;
export const FIRST_WITHIN = FIRST_SEARCH.within;

// Splits at commas outside double quotes: the finished names and the one being typed.
export function nameList(text: string): { done: string[]; typing: string } {
  const parts: string[] = [];
  let part = '';
  let quoted = false;
  for (const c of text) {
    if (c === '"') quoted = !quoted;
    if (c === ',' && !quoted) {
      parts.push(part);
      part = '';
    } else part += c;
  }
  const done = parts.map((p) => p.trim()).filter((p) => p !== '');
  return { done, typing: part.replaceAll('"', '').trim() };
}

const unquoted = (name: string) => name.replaceAll('"', '');

// The from text once a suggestion is picked for the name being typed.
export function pickName(text: string, name: string): string {
  const { done } = nameList(text);
  return [...done, name.includes(',') ? `"${name}"` : name].join(', ');
}

export function isDoneName(text: string, name: string): boolean {
  const lower = name.toLowerCase();
  return nameList(text).done.some((d) => unquoted(d).toLowerCase() === lower);
}

// Turning the only source off turns the other on first: one always stays on.
export function flipSource(sources: Sources, which: keyof Sources): Sources {
  const other: keyof Sources = which === 'audio' ? 'chat' : 'audio';
  if (sources[which] && !sources[other])
    return which === 'audio' ? { audio: false, chat: true } : { audio: true, chat: false };
  return { ...sources, [which]: !sources[which] };
}

// The kept choice: unreadable means both on, a flag is on unless exactly false, and never both off.
export function readSources(kept: string | undefined): Sources {
  let value: unknown;
  try {
    value = JSON.parse(kept ?? 'null');
  } catch {
    value = null;
  }
  if (!value || typeof value !== 'object') return { audio: true, chat: true };
  const v = value as Record<string, unknown>;
  const s = { audio: v.audio !== false, chat: v.chat !== false };
  return s.audio || s.chat ? s : { audio: true, chat: true };
}

export type Unit = 's' | 'min' | 'h';
export const UNIT_SIZE: Record<Unit, number> = { s: 1, min: 60, h: 3600 };

export function largestUnit(seconds: number): Unit {
  if (seconds >= 3600 && seconds % 3600 === 0) return 'h';
  if (seconds >= 60 && seconds % 60 === 0) return 'min';
  return 's';
}

// The number shown for `seconds` in the chosen unit, falling back to the largest unit that
// divides it; answers the unit actually shown.
export function withinShown(seconds: number, unit: Unit): { value: number; unit: Unit } {
  const v = seconds / UNIT_SIZE[unit];
  if (Number.isInteger(v)) return { value: v, unit };
  const u = largestUnit(seconds);
  return { value: seconds / UNIT_SIZE[u], unit: u };
}

// A typed number in a unit as seconds, capped; undefined leaves `within` as it was.
export function withinFrom(value: number, unit: Unit): number | undefined {
  if (!Number.isFinite(value) || !(value > 0)) return undefined;
  return Math.min(MAX_WITHIN, value * UNIT_SIZE[unit]);
}

export function withinText(seconds: number): string {
  const u = largestUnit(seconds);
  return `${seconds / UNIT_SIZE[u]} ${u}`;
}

export function sourcesText(s: Sources): string {
  return s.audio && s.chat ? 'Audio & Chat' : s.audio ? 'Audio only' : 'Chat only';
}

// What the filter reads as in effect: the search text's own filters win.
export function effective(
  values: { sources: Sources; within: number; from: string },
  typed: QueryRecord | null | undefined,
) {
  return {
    sources: typed?.sources ?? values.sources,
    within: typed?.within ?? values.within,
    from: typed?.from ?? values.from.trim(),
  };
}

// The button's summary: the scope word (a lock icon may follow it), then the rest.
export function summary(
  o: { scoped: boolean; sources: Sources; within: number; from: string },
  typed: QueryRecord | null | undefined,
): { scope: string; rest: string } {
  const e = effective(o, typed);
  let rest = `, ${sourcesText(e.sources)}`;
  if (e.from !== '') rest += `, from ${e.from}`;
  if (e.within !== FIRST_WITHIN) rest += `, within ${withinText(e.within)}`;
  return { scope: o.scoped ? 'This VOD' : 'All VODs', rest };
}
