// Where a popover's panel goes beside its reference (an anchor's box or a point), in window
// coordinates: below when there is room, else above, else pinned to the top.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Placement {
  right: number; // distance from the window's right edge
  top?: number;
  bottom?: number; // distance from the window's bottom edge
  maxHeight: number;
}

export interface PlaceInput {
  ref: Rect;
  point: boolean;
  width: number; // the asked width
  panelWidth: number; // the panel's laid-out width
  above: boolean;
  view: { width: number; height: number };
}

const GAP = 8;
const EDGE = 16;
const ENOUGH = 160;
const PLENTY = 280;

export function placePopover({ ref, point, width, panelWidth, above, view }: PlaceInput): Placement {
  const w = Math.max(width, panelWidth);
  const o = point ? view.width - ref.left - w : view.width - ref.right;
  const right = Math.max(GAP, Math.min(o, view.width - w - GAP));
  const below = view.height - ref.bottom - EDGE;
  const over = ref.top - EDGE;
  const goBelow = above ? over < ENOUGH && below >= ENOUGH : below >= PLENTY || (below >= over && below >= ENOUGH);
  if (goBelow) return { right, top: ref.bottom + GAP, maxHeight: below - GAP };
  if (over >= ENOUGH) return { right, bottom: view.height - ref.top + GAP, maxHeight: over - GAP };
  return { right, top: GAP, maxHeight: view.height - EDGE };
}
