// Hover intent: fires once the pointer rests (slower than a speed over the last few moves,
// or still for a while), and not again until it leaves.

export interface HoverOptions {
  speed?: number; // px per ms
  samples?: number;
  idle?: number; // ms
}

export class HoverIntent {
  private points: { x: number; y: number; t: number }[] = [];
  private fired = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly speed: number;
  private readonly samples: number;
  private readonly idle: number;

  constructor(
    private readonly callback: () => void,
    { speed = 0.1, samples = 3, idle = 100 }: HoverOptions = {},
  ) {
    this.speed = speed;
    this.samples = samples;
    this.idle = idle;
  }

  move(x: number, y: number, t: number): void {
    if (this.fired) return;
    this.points.push({ x, y, t });
    if (this.points.length > this.samples + 1) this.points.shift();
    this.stopTimer();
    this.timer = setTimeout(() => this.fire(), this.idle);
    if (this.points.length > this.samples) {
      let path = 0;
      for (let i = 1; i < this.points.length; i++) {
        path += Math.hypot(this.points[i].x - this.points[i - 1].x, this.points[i].y - this.points[i - 1].y);
      }
      const time = this.points[this.points.length - 1].t - this.points[0].t;
      if (time > 0 && path / time < this.speed) this.fire();
    }
  }

  leave(): void {
    this.stopTimer();
    this.points = [];
    this.fired = false;
  }

  private fire() {
    if (this.fired) return;
    this.stopTimer();
    this.fired = true;
    this.callback();
  }

  private stopTimer() {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}

// Attached to an element: a move with a button held, leaving, or pressing count as leave.
export function hoverIntent(node: HTMLElement, intent: HoverIntent) {
  const move = (e: PointerEvent) => (e.buttons ? intent.leave() : intent.move(e.clientX, e.clientY, e.timeStamp));
  const leave = () => intent.leave();
  node.addEventListener('pointermove', move);
  node.addEventListener('pointerleave', leave);
  node.addEventListener('pointerdown', leave);
  return {
    destroy() {
      intent.leave();
      node.removeEventListener('pointermove', move);
      node.removeEventListener('pointerleave', leave);
      node.removeEventListener('pointerdown', leave);
    },
  };
}
