// Stops the rest of a press from acting after the press itself did something (closed a
// popover): its mousedown, pointerup, mouseup and click go nowhere.
const SWALLOWED = ['mousedown', 'pointerup', 'mouseup', 'click'] as const;

export function swallowPress(press: PointerEvent, doc: Document = document): void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = (e: Event) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.type === 'click') end();
    // No click may follow: end on the next turn.
    else if ((e.type === 'pointerup' || e.type === 'mouseup') && timer === undefined) timer = setTimeout(end, 0);
  };
  const other = (e: Event) => {
    if (e !== press) end();
  };
  function end() {
    if (timer !== undefined) clearTimeout(timer);
    for (const type of SWALLOWED) doc.removeEventListener(type, stop, true);
    doc.removeEventListener('pointerdown', other, true);
    doc.removeEventListener('pointercancel', other, true);
  }
  for (const type of SWALLOWED) doc.addEventListener(type, stop, true);
  doc.addEventListener('pointerdown', other, true);
  doc.addEventListener('pointercancel', other, true);
}

const CAPTURE = { capture: true };

// A drag out of the window ends with a button release the program makes up for the page, which
// then fires mouseup and click where the drag ended. From the drag's start those two go
// nowhere, until the next press: a real click always comes after one. Answers a way to stop
// early, for a drag that never began.
export function swallowDragRelease(win: EventTarget = window): () => void {
  const stop = (e: Event) => {
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  const end = () => {
    for (const type of ['mouseup', 'click']) win.removeEventListener(type, stop, CAPTURE);
    win.removeEventListener('pointerdown', end, CAPTURE);
  };
  for (const type of ['mouseup', 'click']) win.addEventListener(type, stop, CAPTURE);
  win.addEventListener('pointerdown', end, CAPTURE);
  return end;
}
