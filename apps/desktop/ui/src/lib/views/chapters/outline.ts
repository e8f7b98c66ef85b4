// How a document's chapter and highlight marks become an outline: entries with their ends and
// default titles, highlights grouped under the chapter they start in, the flat rows with
// folded groups, what the playhead is in, and the keyboard moves over the rows. Pure, so the
// chapters column and the timeline agree on every rule.
import type { Mark } from '$lib/stores/marks.svelte';
import { formatTime } from '$lib/util/text';

export interface ChapterEntry {
  kind: 'chapter';
  id: number;
  start: number;
  end: number | null;
  title: string;
  icon: string | null;
}

export interface HighlightEntry {
  kind: 'highlight';
  id: number;
  start: number;
  end: number | null;
  title: string;
  category: string | null;
  why: string | null;
  cast: string[];
}

export type Entry = ChapterEntry | HighlightEntry;

export interface Group {
  chapter: ChapterEntry | null;
  highlights: HighlightEntry[];
}

// A start this close before a chapter's still counts as in it.
const SLACK = 0.000001;

const trimmed = (s: string | null | undefined): string | null => {
  const t = (s ?? '').trim();
  return t === '' ? null : t;
};

// By start, then by end (no end counts as ending at the start), then by id.
function outlineOrder(a: Mark, b: Mark): number {
  return a.start - b.start || (a.end ?? a.start) - (b.end ?? b.start) || a.id - b.id;
}

export function chapterEntries(marks: readonly Mark[], duration: number | null | undefined): ChapterEntry[] {
  const list = marks.filter((m) => m.kind === 'chapter').sort(outlineOrder);
  const last = duration && duration > 0 ? duration : null;
  return list.map((m, i) => ({
    kind: 'chapter',
    id: m.id,
    start: m.start,
    end: i + 1 < list.length ? list[i + 1].start : last,
    title: trimmed(m.text) ?? 'Untitled chapter',
    icon: trimmed(m.icon),
  }));
}

export function highlightEntries(marks: readonly Mark[]): HighlightEntry[] {
  return marks
    .filter((m) => m.kind === 'highlight')
    .sort(outlineOrder)
    .map((m) => ({
      kind: 'highlight',
      id: m.id,
      start: m.start,
      end: m.end ?? null,
      title: trimmed(m.text) ?? 'Highlight',
      category: trimmed(m.category),
      why: trimmed(m.note),
      cast: m.cast ?? [],
    }));
}

export function chapterIndex(chapters: readonly { start: number }[], t: number): number {
  let found = -1;
  for (let i = 0; i < chapters.length; i++) if (chapters[i].start <= t + SLACK) found = i;
  return found;
}

export function groups(chapters: readonly ChapterEntry[], highlights: readonly HighlightEntry[]): Group[] {
  const out: Group[] = chapters.map((c) => ({ chapter: c, highlights: [] }));
  const before: HighlightEntry[] = [];
  for (const h of highlights) {
    const i = chapterIndex(chapters, h.start);
    (i < 0 ? before : out[i].highlights).push(h);
  }
  return before.length > 0 ? [{ chapter: null, highlights: before }, ...out] : out;
}

export const groupKey = (g: Group): number => g.chapter?.id ?? -1;

export function rows(list: readonly Group[], collapsed: ReadonlySet<number>): Entry[] {
  const out: Entry[] = [];
  for (const g of list) {
    if (g.chapter) out.push(g.chapter);
    if (!collapsed.has(groupKey(g))) out.push(...g.highlights);
  }
  return out;
}

export function hasDetails(h: HighlightEntry): boolean {
  return h.why !== null || h.cast.length > 0 || h.category !== null;
}

export function highlightsNow(highlights: readonly HighlightEntry[], t: number): number[] {
  return highlights.filter((h) => h.end !== null && h.start <= t + SLACK && t < h.end).map((h) => h.id);
}

export function lengthText(start: number, end: number | null): string {
  if (end === null || !(end > start)) return '';
  const n = Math.round(end - start);
  return n < 60 ? `${Math.max(1, n)} s` : formatTime(n);
}

export type RowKey = 'ArrowUp' | 'ArrowDown' | 'Home' | 'End';

export function rowStep(index: number, count: number, key: string): number | null {
  if (count <= 0) return null;
  switch (key) {
    case 'ArrowUp':
      return Math.max(0, index - 1);
    case 'ArrowDown':
      return Math.min(count - 1, index + 1);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export type OpenOrFocus = { toggle: Entry } | { focus: number } | null;

export function openOrFocus(
  list: readonly Entry[],
  index: number,
  key: string,
  isOpen: (e: Entry) => boolean,
  canOpen: (e: Entry) => boolean,
): OpenOrFocus {
  const row = list[index];
  if (!row) return null;
  const opens = canOpen(row);
  if (key === 'ArrowRight') return opens && !isOpen(row) ? { toggle: row } : null;
  if (key !== 'ArrowLeft') return null;
  if (opens && isOpen(row)) return { toggle: row };
  if (row.kind !== 'highlight') return null;
  for (let i = index - 1; i >= 0; i--) if (list[i].kind === 'chapter') return { focus: i };
  return null;
}

const EMOJI: Record<string, string> = {
  funny: '😂',
  hype: '🔥',
  drama: '🍿',
  wholesome: '💛',
  clutch: '🎯',
  fail: '💀',
  scary: '👻',
  rage: '😡',
  sad: '😢',
  cringe: '😬',
  lore: '📜',
  chat: '💬',
  music: '🎵',
  milestone: '🏆',
  visual: '👀',
};

export function categoryEmoji(category: string | null | undefined): string {
  const key = (category ?? '').trim().toLowerCase();
  return Object.hasOwn(EMOJI, key) ? EMOJI[key] : '⭐';
}

// What "Copy chapters" says once the list is on the clipboard.
export function copiedText(chapters: readonly { start: number }[]): string {
  if (chapters.length > 0 && chapters[0].start >= 1)
    return 'Copied. YouTube shows chapters only when the first is at 0:00.';
  if (chapters.length < 3) return 'Copied. YouTube shows chapters only when there are three or more.';
  return "Copied, for the video's description on YouTube.";
}

// Where a highlight ends when it goes into an edit: its own end, or the end of the stretch
// between cuts that holds its start; none when that is not after its start.
export function addableEnd(
  h: Pick<HighlightEntry, 'start' | 'end'>,
  rangeEnd: (t: number) => number | undefined,
): number | null {
  const end = h.end ?? rangeEnd(h.start) ?? null;
  return end !== null && end > h.start ? end : null;
}
