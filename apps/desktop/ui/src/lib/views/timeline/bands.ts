// Stub: the edit page's bands on the timeline; the timeline's own version replaces it.

export interface Band {
  id: number;
  start: number;
  end: number;
  label: string;
  loading?: number; // fraction of its footage downloaded
  range?: { start: number; end: number; max: number | null }; // absent for a group
  lit?: boolean;
  hole?: boolean;
  group?: boolean;
  inGroup?: boolean;
}

export type Side = 'start' | 'end';

export interface PieceHandlers {
  move(id: number, index: number): void;
  open(id: number): void;
  resize(id: number, start: number, end: number, side: Side): void;
  handled(id: number, side: Side): void;
  resizing(id: number, side: Side, value: number | null): void;
  carry(id: number, x: number, y: number, rect: DOMRect, home: { el: Element; back: (x: number) => void }): void;
}
