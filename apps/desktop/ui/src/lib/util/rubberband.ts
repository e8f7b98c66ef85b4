// Rubber-band selection on a list's scrolling element: a press on the empty part of the
// element draws a box once the pointer moved 4 px, and selects the rows it touches; a
// press released without a box is a click on empty space.

export interface BandRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface BandOptions<T> {
  selection: { beginBox(): void; boxed(hits: T[], adding: boolean): void };
  hits: (rect: BandRect) => T[];
  empty: () => void;
}

const MIN_DIAGONAL = 4;

export function rubberBand<T>(node: HTMLElement, options: BandOptions<T>) {
  let o = options;
  let stop: (() => void) | undefined;

  function press(e: PointerEvent) {
    if (e.button !== 0 || e.target !== node || stop) return;
    const r = node.getBoundingClientRect();
    const x = e.clientX - r.left - node.clientLeft;
    const y = e.clientY - r.top - node.clientTop;
    if (x < 0 || y < 0 || x >= node.clientWidth || y >= node.clientHeight) return; // a scrollbar
    e.preventDefault();
    const adding = e.shiftKey;
    const from = { x: e.clientX, y: e.clientY };
    let box: HTMLDivElement | undefined;

    const move = (m: PointerEvent) => {
      if ((m.buttons & 1) === 0) return end();
      const rect = {
        left: Math.min(from.x, m.clientX),
        top: Math.min(from.y, m.clientY),
        right: Math.max(from.x, m.clientX),
        bottom: Math.max(from.y, m.clientY),
      };
      if (!box && Math.hypot(m.clientX - from.x, m.clientY - from.y) < MIN_DIAGONAL) return;
      if (!box) {
        box = node.ownerDocument.createElement('div');
        box.className = 'select-box';
        Object.assign(box.style, {
          position: 'fixed',
          zIndex: '40',
          pointerEvents: 'none',
          border: '1px solid var(--accent)',
          background: 'color-mix(in srgb, var(--accent) 12%, transparent)',
        });
        node.ownerDocument.body.appendChild(box);
        o.selection.beginBox();
      }
      Object.assign(box.style, {
        left: `${rect.left}px`,
        top: `${rect.top}px`,
        width: `${rect.right - rect.left}px`,
        height: `${rect.bottom - rect.top}px`,
      });
      o.selection.boxed(o.hits(rect), adding);
    };
    const release = () => {
      if (!box) o.empty();
      end();
    };
    function end() {
      box?.remove();
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', release);
      window.removeEventListener('pointercancel', end);
      stop = undefined;
    }
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', end);
    stop = end;
  }

  node.addEventListener('pointerdown', press);
  return {
    update(next: BandOptions<T>) {
      o = next;
    },
    destroy() {
      stop?.();
      node.removeEventListener('pointerdown', press);
    },
  };
}
