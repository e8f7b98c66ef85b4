// Stub: the edit page's bands on the timeline; the timeline's own version replaces it.
import type { Range } from '$lib/stores/marks.svelte';

export interface Band {
  id: number;
  start: number;
  end: number;
  label: string;
  loading?: number;
  range?: { start: number; end: number; max: number | null };
  lit?: boolean;
  hole?: boolean;
  group?: boolean;
  inGroup?: boolean;
}

export interface PieceHandlers {
  move?: (id: number, to: number) => void;
  open?: (id: number) => void;
  resize?: (id: number, edge: 'start' | 'end', t: number) => void;
  handled?: (id: number, range: Range, edge: 'start' | 'end') => void;
  resizing?: (id: number | null) => void;
  carry?: (id: number, from: DOMRect, x: number, y: number) => void;
}
