// The pointer gestures that start carries: a press that becomes a drag after 4 px of travel
// (the click its release makes is swallowed), and a long press that acts after 250 ms.

const MOVE_PX = 4;
export const LONG_PRESS_MS = 250;

// Moves, release and cancel of the press under way, followed on the window until stopped.
function follow(move: (e: PointerEvent) => void, ended: (e: PointerEvent) => void): () => void {
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', ended);
  window.addEventListener('pointercancel', ended);
  return () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', ended);
    window.removeEventListener('pointercancel', ended);
  };
}

// What both gestures do on their element: take its main-button presses, and hand its clicks to
// the click action unless the gesture swallows them (in the capture phase, before the
// element's own buttons see them).
function onElement<A extends { click?: (e: MouseEvent) => void }>(
  node: HTMLElement,
  actions: A,
  down: (e: PointerEvent, a: A) => void,
  swallow: () => boolean,
  stop: () => void,
) {
  let a = actions;
  const press = (e: PointerEvent) => e.button === 0 && down(e, a);
  const clicked = (e: MouseEvent) => {
    if (!swallow()) return a.click?.(e);
    e.preventDefault();
    e.stopPropagation();
  };
  node.addEventListener('pointerdown', press);
  node.addEventListener('click', clicked, true);
  return {
    update(next: A) {
      a = next;
    },
    destroy() {
      stop();
      node.removeEventListener('pointerdown', press);
      node.removeEventListener('click', clicked, true);
    },
  };
}

export interface DragGestureActions {
  // Answers false to refuse the press.
  press?: (e: PointerEvent) => boolean;
  start: (e: PointerEvent, at: { x: number; y: number }) => void;
  move?: (e: PointerEvent) => void;
  end?: (e: PointerEvent, started: boolean) => void;
  click?: (e: MouseEvent) => void;
}

export function dragGesture(node: HTMLElement, actions: DragGestureActions) {
  let swallowing = false;
  let stop: (() => void) | undefined;
  const down = (e: PointerEvent, a: DragGestureActions) => {
    if (stop || (a.press && !a.press(e))) return;
    const at = { x: e.clientX, y: e.clientY };
    let started = false;
    const finish = (m: PointerEvent) => {
      stop?.();
      stop = undefined;
      a.end?.(m, started);
      // The click the release makes comes in this turn.
      if (started) setTimeout(() => (swallowing = false), 0);
    };
    const move = (m: PointerEvent) => {
      if ((m.buttons & 1) === 0) return finish(m);
      if (started) return a.move?.(m);
      if (Math.hypot(m.clientX - at.x, m.clientY - at.y) < MOVE_PX) return;
      started = true;
      swallowing = true;
      a.start(m, at);
    };
    stop = follow(move, finish);
  };
  return onElement(
    node,
    actions,
    down,
    () => swallowing,
    () => stop?.(),
  );
}

export interface LongPressActions {
  // What a long press would do now, given the press point; none when it does nothing.
  action: () => ((x: number, y: number) => void) | null;
  click?: (e: MouseEvent) => void;
}

export function longPress(node: HTMLElement, actions: LongPressActions) {
  let ran = false;
  let stop: (() => void) | undefined;
  const down = (e: PointerEvent, a: LongPressActions) => {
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
    // Each move is noted; one of 4 px or more from the last noted point cancels.
    const move = (m: PointerEvent) => {
      if (Math.hypot(m.clientX - noted.x, m.clientY - noted.y) >= MOVE_PX) return stop?.();
      noted = { x: m.clientX, y: m.clientY };
    };
    const unfollow = follow(move, () => stop?.());
    stop = () => {
      clearTimeout(timer);
      unfollow();
      stop = undefined;
    };
  };
  const swallow = () => {
    const was = ran;
    ran = false;
    return was;
  };
  return onElement(node, actions, down, swallow, () => stop?.());
}
