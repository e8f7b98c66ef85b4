// The pointer gestures that start carries: a press that becomes a drag after 4 px of travel
// (the click its release makes is swallowed), and a long press that acts after 250 ms.

const MOVE_PX = 4;
export const LONG_PRESS_MS = 250;

export interface DragGestureActions {
  // Answers false to refuse the press.
  press?: (e: PointerEvent) => boolean;
  start: (e: PointerEvent, at: { x: number; y: number }) => void;
  move?: (e: PointerEvent) => void;
  end?: (e: PointerEvent, started: boolean) => void;
  click?: (e: MouseEvent) => void;
}

export function dragGesture(node: HTMLElement, actions: DragGestureActions) {
  let a = actions;
  let swallowing = false;
  let stop: (() => void) | undefined;

  function down(e: PointerEvent) {
    if (e.button !== 0 || stop) return;
    if (a.press && !a.press(e)) return;
    const at = { x: e.clientX, y: e.clientY };
    let started = false;
    const move = (m: PointerEvent) => {
      if ((m.buttons & 1) === 0) return finish(m);
      if (started) return a.move?.(m);
      if (Math.hypot(m.clientX - at.x, m.clientY - at.y) < MOVE_PX) return;
      started = true;
      swallowing = true;
      a.start(m, at);
    };
    const finish = (m: PointerEvent) => {
      stop?.();
      a.end?.(m, started);
      // The click the release makes comes in this turn.
      if (started) setTimeout(() => (swallowing = false), 0);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', finish);
    window.addEventListener('pointercancel', finish);
    stop = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', finish);
      window.removeEventListener('pointercancel', finish);
      stop = undefined;
    };
  }

  function clicked(e: MouseEvent) {
    if (swallowing) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    a.click?.(e);
  }

  node.addEventListener('pointerdown', down);
  node.addEventListener('click', clicked, true);
  return {
    update(next: DragGestureActions) {
      a = next;
    },
    destroy() {
      stop?.();
      node.removeEventListener('pointerdown', down);
      node.removeEventListener('click', clicked, true);
    },
  };
}

export interface LongPressActions {
  // What a long press would do now, given the press point; none when it does nothing.
  action: () => ((x: number, y: number) => void) | null;
  click?: (e: MouseEvent) => void;
}

export function longPress(node: HTMLElement, actions: LongPressActions) {
  let a = actions;
  let ran = false;
  let stop: (() => void) | undefined;

  function down(e: PointerEvent) {
    if (e.button !== 0) return;
    stop?.();
    ran = false;
    const run = a.action();
    if (!run) return;
    const at = { x: e.clientX, y: e.clientY };
    let noted = at;
    const timer = setTimeout(() => {
      stop?.();
      ran = true;
      run(at.x, at.y);
    }, LONG_PRESS_MS);
    const move = (m: PointerEvent) => {
      if (Math.hypot(m.clientX - noted.x, m.clientY - noted.y) >= MOVE_PX) return stop?.();
      noted = { x: m.clientX, y: m.clientY };
    };
    const cancel = () => stop?.();
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', cancel);
    window.addEventListener('pointercancel', cancel);
    stop = () => {
      clearTimeout(timer);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', cancel);
      window.removeEventListener('pointercancel', cancel);
      stop = undefined;
    };
  }

  function clicked(e: MouseEvent) {
    if (ran) {
      ran = false;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    a.click?.(e);
  }

  node.addEventListener('pointerdown', down);
  node.addEventListener('click', clicked, true);
  return {
    update(next: LongPressActions) {
      a = next;
    },
    destroy() {
      stop?.();
      node.removeEventListener('pointerdown', down);
      node.removeEventListener('click', clicked, true);
    },
  };
}
