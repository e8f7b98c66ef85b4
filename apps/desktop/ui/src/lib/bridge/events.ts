// One subscription with the window shell per event name, however many listeners share it.
// A subscription, once made, lasts as long as the page: a later listener reuses it.

export type Handler = (payload: unknown) => void;

// The window shell's side: one subscription that hands every payload of the event to
// `deliver`.
export interface Subscriber {
  subscribe(event: string, deliver: Handler): Promise<unknown>;
}

interface EventRecord {
  handlers: Set<Handler>;
  ready: Promise<unknown>;
}

export class EventHub {
  private records = new Map<string, EventRecord>();

  constructor(private readonly shell: Subscriber) {}

  // The listener hears events from now on; the promise resolves, once the shell's
  // subscription is in place, to the function that ends this listener.
  listen(event: string, handler: Handler): Promise<() => void> {
    let record = this.records.get(event);
    if (!record) {
      const made: EventRecord = { handlers: new Set(), ready: Promise.resolve() };
      made.ready = this.shell
        .subscribe(event, (payload) => this.emit(event, payload))
        .catch((e) => {
          // A refused subscription must not leave listeners that never hear anything.
          if (this.records.get(event) === made) this.records.delete(event);
          throw e;
        });
      this.records.set(event, made);
      record = made;
    }
    const { handlers, ready } = record;
    handlers.add(handler);
    return ready.then(() => () => void handlers.delete(handler));
  }

  // Every listener hears the event even when an earlier one throws. The listeners are
  // copied first, so one added or removed meanwhile does not change this delivery.
  emit(event: string, payload: unknown): void {
    const record = this.records.get(event);
    if (!record) return;
    for (const h of [...record.handlers]) {
      try {
        h(payload);
      } catch (e) {
        console.error(`A listener of ${event} failed:`, e);
      }
    }
  }

  listenerCount(event: string): number {
    return this.records.get(event)?.handlers.size ?? 0;
  }
}

export const DRAG_DROP_EVENT = 'larkspool://drag-drop';

export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: { x: number; y: number }; // physical pixels
}

// The shell's drag-drop payload, checked; anything malformed is dropped.
export function readDragDrop(payload: unknown): DragDropEvent | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.type !== 'enter' && p.type !== 'over' && p.type !== 'drop' && p.type !== 'leave') return null;
  const paths = p.paths ?? [];
  if (!Array.isArray(paths) || !paths.every((x) => typeof x === 'string')) return null;
  const pos = p.position as Record<string, unknown> | undefined;
  const x = typeof pos?.x === 'number' && Number.isFinite(pos.x) ? pos.x : 0;
  const y = typeof pos?.y === 'number' && Number.isFinite(pos.y) ? pos.y : 0;
  return { type: p.type, paths: paths as string[], position: { x, y } };
}

// The payload of one delivery of the shell ({event, id, payload}).
export function readShellEvent(e: unknown): unknown {
  if (typeof e === 'object' && e !== null && 'payload' in e) return (e as { payload: unknown }).payload;
  return undefined;
}
