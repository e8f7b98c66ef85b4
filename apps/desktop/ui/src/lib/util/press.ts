// Which pointer press is going on: a popover opened during a press ignores the click that
// ends it once, so a press and release on its opener leaves it open.
let pressId = 0;
let pressing = false;

if (typeof window !== 'undefined') {
  window.addEventListener('pointerdown', () => ((pressId += 1), (pressing = true)), true);
  const ended = () => setTimeout(() => (pressing = false), 0);
  for (const type of ['click', 'pointercancel', 'contextmenu']) window.addEventListener(type, ended, true);
}

// The press under way, or -1.
export const pressNow = () => (pressing ? pressId : -1);
// The press the event being handled belongs to.
export const lastPress = () => pressId;
