// The page's doorway to the program: commands over the window shell's bridge and its events.
import { jsonRequest, rawRequest, readAnswer, type BridgeRequest, type Headers } from './answer';
import { DRAG_DROP_EVENT, EventHub, readDragDrop, readShellEvent, type DragDropEvent, type Handler } from './events';

export type { DragDropEvent, Headers };

async function send(req: BridgeRequest): Promise<unknown> {
  let res: Response;
  try {
    res = await fetch(req.url, { method: req.method, headers: req.headers, body: req.body as BodyInit });
  } catch (e) {
    throw `The program couldn't be reached: ${e instanceof Error ? e.message : String(e)}`;
  }
  const answer = readAnswer(res.status, res.headers.get('Content-Type'), await res.arrayBuffer());
  if (!answer.ok) throw answer.error;
  return answer.value;
}

// Calls a command with a JSON argument object; rejects with the program's text.
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return send(jsonRequest(command, args)) as Promise<T>;
}

// Calls a command with a raw byte body and named text headers.
export function invokeBytes<T = unknown>(command: string, bytes: Uint8Array, headers?: Headers): Promise<T> {
  return send(rawRequest(command, bytes, headers)) as Promise<T>;
}

// The shell's page script delivers each event as {event, id, payload} to the callback
// registered with it.
const hub = new EventHub({
  async subscribe(event, deliver) {
    const shell = typeof window !== 'undefined' ? window.__LARKSPOOL_SHELL__ : undefined;
    if (!shell) throw "The window shell's bridge isn't there.";
    return shell.listen(event, (e) => deliver(readShellEvent(e)));
  },
});

// Hears every event of that name until the returned function is called.
export function listen(event: string, handler: Handler): Promise<() => void> {
  return hub.listen(event, handler);
}

// The window's file drags: enter, over, drop and leave, with paths and a position.
export function onDragDrop(handler: (e: DragDropEvent) => void): Promise<() => void> {
  return hub.listen(DRAG_DROP_EVENT, (payload) => {
    const e = readDragDrop(payload);
    if (e) handler(e);
  });
}
