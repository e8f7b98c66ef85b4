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
