// A press outside a text field takes the focus out of it, so keys reach the player again.

const NOT_TEXT = new Set(['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit']);

export function isTextField(el: Element | null): el is HTMLElement {
  if (!el) return false;
  if (el instanceof HTMLInputElement) return !NOT_TEXT.has(el.type);
  return el instanceof HTMLTextAreaElement || (el as HTMLElement).isContentEditable;
}

// Areas marked with this attribute (the library list, the main column) take the focus out.
export const PRESS_BLURS = 'data-press-blurs-text';
const KEEPS_FOCUS =
  '[role="toolbar"], [role="group"], fieldset, input, textarea, select, [contenteditable]:not([contenteditable="false"]), dialog, [role="dialog"], [role="menu"]';

export function pressBlursText(target: Element | null, focused: Element | null): boolean {
  if (!isTextField(focused) || !target?.closest(`[${PRESS_BLURS}]`) || target.closest(KEEPS_FOCUS)) return false;
  focused.blur();
  return true;
}

export function escapeBlursText(e: KeyboardEvent, focused: Element | null = document.activeElement): boolean {
  if (e.key !== 'Escape' || e.defaultPrevented || !isTextField(focused)) return false;
  focused.blur();
  return true;
}
