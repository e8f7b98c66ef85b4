// One subscription with the window shell per event name, however many listeners share it.

export type Handler = (payload: unknown) => void;

// The window shell's side: one subscription that hands every payload of the event to
// `deliver`, ended by the function it answers.
export interface Subscriber {
  subscribe(event: string, deliver: Handler): Promise<() => unknown>;
}

export class EventHub {
  private handlers = new Map<string, Handler[]>();
  private pending = new Map<string, Promise<() => unknown>>();

  constructor(private readonly shell: Subscriber) {}

  async listen(event: string, handler: Handler): Promise<() => void> {
    let list = this.handlers.get(event);
    if (!list) {
      list = [];
      this.handlers.set(event, list);
      this.pending.set(
        event,
        this.shell.subscribe(event, (payload) => this.emit(event, payload)).catch((e) => {
          // A refused subscription must not leave listeners that never hear anything.
          this.handlers.delete(event);
          this.pending.delete(event);
          throw e;
        }),
      );
    }
    list.push(handler);
    await this.pending.get(event);
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      const now = this.handlers.get(event);
      if (!now) return;
      const i = now.indexOf(handler);
      if (i >= 0) now.splice(i, 1);
      if (now.length === 0) {
        const sub = this.pending.get(event);
        this.handlers.delete(event);
        this.pending.delete(event);
        sub
          ?.then((end) => end())
          .catch(() => {});
      }
    };
  }

  // Every listener hears the event even when an earlier one throws.
  emit(event: string, payload: unknown): void {
    const list = this.handlers.get(event);
    if (!list) return;
    for (const h of [...list]) {
      try {
        h(payload);
      } catch (e) {
        console.error(`A listener of ${event} failed:`, e);
      }
    }
  }

  listenerCount(event: string): number {
    return this.handlers.get(event)?.length ?? 0;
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
