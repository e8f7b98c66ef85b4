// Where the program's player picture goes. The picture is a native surface the program places
// at a rectangle of the window; a screen (one per mounted player) tells it that rectangle when
// it changes and only then, hides it behind a still while a dialog overlaps it, and lets only
// the newest screen speak, so a screen being replaced never hides its successor's picture.
// The overlay sink carries the caption and notice pictures drawn over it.
import type { Overlay } from '$lib/client/commands';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type ScreenMode = 'over' | 'under' | 'page';

export interface PlacementDeps {
  // The box's rectangle, or null when it left the document.
  box(): Rect | null;
  view(): [number, number];
  // Over mode: whether a dialog or a `data-over-screen` element overlaps the rectangle.
  overlaps(rect: Rect): boolean;
  // Settles once the program has placed the picture (and drawn it).
  send(rect: Rect | null, under: boolean): Promise<unknown> | void;
  // Draws the picture shown now into the still and settles once that is on the screen;
  // answers whether it drew one.
  still(): Promise<boolean>;
  hideStill(): void;
  // Under mode: makes the page transparent over the rectangle (null puts it back).
  punch?(rect: Rect | null): void;
}

const NULL_KEY = 'null';
let made = 0;

export const keyOf = (rect: Rect | null, view: [number, number]) =>
  rect ? JSON.stringify([rect, view[0], view[1]]) : NULL_KEY;

// A box's size in device pixels.
export const devicePixels = (width: number, height: number, ratio: number): [number, number] => [
  Math.round(width * ratio),
  Math.round(height * ratio),
];

export class Placement {
  readonly number = ++made;
  mode: ScreenMode | null = null;
  hidden = false;
  private last: string | null = null;
  private placements = 0;
  private gone = false;

  constructor(private readonly deps: PlacementDeps) {}

  get newest(): boolean {
    return this.number === made;
  }

  run(): void {
    if (this.mode === null || this.gone || !this.newest) return;
    const d = this.deps;
    const box = d.box();
    const under = this.mode !== 'over';
    if (!box) {
      if (this.last === null || this.last === NULL_KEY) return;
      this.last = NULL_KEY;
      d.punch?.(null);
      d.send(null, under);
      return;
    }
    if (under) {
      const rect = this.mode === 'under' ? box : null;
      const key = keyOf(rect, d.view());
      if (key === this.last) return;
      this.last = key;
      d.punch?.(rect);
      d.send(rect, true);
      return;
    }
    const overlap = d.overlaps(box);
    const rect = overlap || this.hidden ? null : box;
    const key = keyOf(rect, d.view());
    if (key === this.last) return;
    const showing = this.last !== null && this.last !== NULL_KEY;
    this.last = key;
    const mine = ++this.placements;
    if (overlap && showing) {
      // The still first, so the dialog never shows a hole where the picture was.
      void d.still().then(() => {
        if (mine === this.placements && !this.gone && this.newest) d.send(null, false);
      });
    } else {
      const sent = d.send(rect, false);
      // The still stays until the program has drawn the picture over it again, so the stage
      // is never empty in between.
      if (!overlap)
        void Promise.resolve(sent)
          .catch(() => {})
          .then(() => mine === this.placements && !this.gone && d.hideStill());
    }
  }

  unmount(): void {
    if (this.gone) return;
    this.gone = true;
    this.deps.punch?.(null);
    if (this.newest && this.mode !== null) this.deps.send(null, this.mode !== 'over');
  }
}

// The caption and notice pictures: sent to the program, or drawn by the page itself while a
// screen pulls frames into the page. The last one is remembered for a sink that comes later.
export type PageSink = (overlay: Overlay | null) => void;

export class OverlaySink {
  private lastSent: Overlay | null = null;
  private sink: PageSink | null = null;

  constructor(private readonly program: (overlay: Overlay | null) => Promise<unknown>) {}

  send(overlay: Overlay | null): void {
    this.lastSent = overlay;
    if (this.sink) this.sink(overlay);
    else this.program(overlay).catch(() => {});
  }

  register(sink: PageSink | null): void {
    this.sink = sink;
    if (sink) sink(this.lastSent);
  }
}
