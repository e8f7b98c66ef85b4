// The edit page's own texts: the render controls, the line under the actions, the edge
// picture's label and the links to the VODs the pieces come from.
import { edgeFrame } from '$lib/timeline/math';
import { formatTimeFine, withCause } from '$lib/util/text';

export const EMPTY_START =
  "Empty for now. Carry clips onto this edit's row in the list on the left (drag a clip's pill, or ";
export const EMPTY_KEY = 'Alt';
export const EMPTY_DRAG = '-drag';
export const EMPTY_END = " a stretch of a VOD's timeline). What's put in an edit is its own copy.";
export const EMPTY_TEXT = `${EMPTY_START}${EMPTY_KEY}${EMPTY_DRAG}${EMPTY_END}`;
export const NO_PLAYER = "Edits can't play in this window. Render the edit to watch it.";
const HOLE = ' · its video was deleted: it plays as black and silence';

export const renderingText = (progress: number | undefined) =>
  progress !== undefined && progress > 0 ? ` Rendering ${Math.round(progress * 100)}%` : ' Rendering…';

export const renderedText = (current: boolean) => (current ? ' Rendered' : ' Rendered (changed since)');

export function renderTitle(ready: boolean, key: string): string {
  return `${ready ? 'Render the edit again' : 'Render the edit'} into one video${key ? ` (${key}: export)` : ''}`;
}

export interface PieceContext {
  index: number; // 0-based among the edit's pieces
  count: number;
  label: string;
  vodTitle: string;
  group: string | null; // the group's title, when the piece is in one
  open: boolean; // its group is the open one
  hole: boolean;
}

// The line under the actions: a failed render's error, else the piece at the playhead.
export function contextLine(
  edit: { status: string; error: string | null },
  piece: PieceContext | null,
): { text: string; error: boolean } {
  if (edit.status === 'error' && edit.error) return { text: withCause("Couldn't render", edit.error), error: true };
  if (!piece) return { text: '', error: false };
  let text = `Piece ${piece.index + 1} of ${piece.count}`;
  if (piece.label) text += ` · ${piece.label}`;
  if (piece.vodTitle) text += ` · ${piece.vodTitle}`;
  if (piece.group !== null) {
    text += piece.group ? ` · in “${piece.group}”` : ' · in a clip';
    if (piece.open) text += ' (open: Escape closes it)';
  }
  if (piece.hole) text += HOLE;
  return { text, error: false };
}

// While a band's edge is dragged: the frame that becomes its first or last, and its label.
export function edgePicture(
  side: 'start' | 'end',
  t: number,
  fps: number,
  missing: boolean,
): { time: number; label: string } {
  const time = edgeFrame(side, t, fps);
  const label = `New ${side === 'start' ? 'first' : 'last'} frame · ${formatTimeFine(time, 1)}`;
  return { time, label: missing ? `${label} · not downloaded yet; it's fetched once you let go` : label };
}

export const sourceCount = (n: number) => ` · ${n} ${n === 1 ? 'piece' : 'pieces'}`;

export const sourceTitle = (n: number, title: string) =>
  n === 1
    ? `A piece comes from “${title}”, lit up in the timeline · open it there`
    : `${n} pieces come from “${title}”, lit up in the timeline · open it there`;

export const backTitle = (title: string) => `Back to “${title}”, this clip picked on its clip bar`;

export interface Source {
  vodId: number;
  title: string;
  pieces: number;
  start: number; // of its first piece
}

// One entry per VOD, in the order of each VOD's first piece.
export function sourcesOf(
  pieces: readonly { vod_id: number; vod_title: string; start: number }[],
  titleOf: (vodId: number) => string | undefined,
): Source[] {
  const byVod = new Map<number, Source>();
  for (const p of pieces) {
    const known = byVod.get(p.vod_id);
    if (known) known.pieces += 1;
    else byVod.set(p.vod_id, { vodId: p.vod_id, title: titleOf(p.vod_id) || p.vod_title, pieces: 1, start: p.start });
  }
  return [...byVod.values()];
}
