// Native warning questions through the window shell's dialogs plugin, with buttons of their
// own words. A question that cannot be shown counts as declined.

export type Ask = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const MESSAGE = 'plugin:dialog|message';

// Custom buttons answer the chosen label; a shell with only standard buttons answers true
// for its OK.
export async function confirmQuestion(ask: Ask, message: string, ok: string, cancel = 'Cancel'): Promise<boolean> {
  try {
    const answer = await ask(MESSAGE, { message, kind: 'warning', buttons: { OkCancelCustom: [ok, cancel] } });
    return answer === ok || answer === true;
  } catch (e) {
    console.error("couldn't ask", e);
    return false;
  }
}

export async function threeWayQuestion(
  ask: Ask,
  message: string,
  yes: string,
  no: string,
  cancel: string,
): Promise<string | undefined> {
  try {
    const answer = await ask(MESSAGE, { message, kind: 'warning', buttons: { YesNoCancelCustom: [yes, no, cancel] } });
    return answer === yes || answer === no ? answer : undefined;
  } catch (e) {
    console.error("couldn't ask", e);
    return undefined;
  }
}
