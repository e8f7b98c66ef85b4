// Drops anywhere on the window add VODs: links dragged from other programs arrive through
// the page's own drag events, files through the window shell's drag-drop event (the page
// never sees their paths itself). A drop tracker keeps drags that start inside the page from
// being added, and the carry keeps the files the page itself is dragging out; while a carry
// runs, the shell's events are the carry's.
import type { DragDropEvent } from '$lib/bridge';

// The page's own drag, as the shell reports it back like any other.
type TrackerState = 'none' | 'waiting' | 'over' | 'closed';

export class DropTracker {
  private running = false;
  private lines: string[] = [];
  private state: TrackerState = 'none';

  private forget() {
    this.lines = [];
    this.state = 'none';
  }

  start(text: string): void {
    this.running = true;
    this.lines = text
      .split(/\r?\n/)
      .map((l) => l.trim())
      .filter((l) => l !== '');
    this.state = 'waiting';
  }

  end(): void {
    this.running = false;
    if (this.state === 'closed') this.forget();
  }

  get dragging(): boolean {
    return this.running;
  }

  // Whether the drag over the window is the page's own.
  enter(paths: readonly string[]): boolean {
    const match = paths.length > 0 && paths.every((p) => this.lines.includes(p.trim()));
    if ((this.state === 'waiting' && (this.running || match)) || (this.running && this.state === 'closed')) {
      this.state = 'over';
      return true;
    }
    if (!this.running && this.state !== 'over') this.forget();
    return this.running || this.state === 'over';
  }

  leave(): boolean {
    if (this.state === 'over') {
      this.state = 'closed';
      if (!this.running) this.forget();
      return true;
    }
    return this.running;
  }

  // The dropped paths that are not the page's own.
  drop(paths: readonly string[]): string[] {
    const own = this.lines;
    const claimed = this.leave();
    if (claimed && this.running) return [];
    if (claimed) return paths.filter((p) => !own.includes(p.trim()));
    return [...paths];
  }
}

// What the column's drops need: the adding queue's items and the carry's part.
export interface DropDeps {
  items(lines: string[], filesAllowed: boolean): unknown;
  carry: {
    readonly running: boolean;
    handsOut(paths: string[]): boolean;
    over(x: number, y: number): void;
    dropped(x: number, y: number): void;
    leave(): void;
  };
  ratio?: () => number; // device pixels per CSS pixel
  size?: () => { width: number; height: number }; // the window's
}

// The parts of a DOM drag event the column reads.
export interface PageDrag {
  dataTransfer: { types: readonly string[]; getData(type: string): string } | null;
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

const LINK_HOLD = 400; // ms the link-drag flag outlives the last drag event

const offersText = (types: readonly string[]) => types.includes('text/uri-list') || types.includes('text/plain');
const textOf = (e: PageDrag) => e.dataTransfer?.getData('text/uri-list') || e.dataTransfer?.getData('text/plain') || '';

export class ColumnDrops {
  linkDrag = $state(false);
  fileDrag = $state(false);
  private linkMark = $state(false);
  readonly tracker = new DropTracker();
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly deps: DropDeps) {}

  // The full-window overlay shows while either flag is set.
  get showing(): boolean {
    return this.linkDrag || this.fileDrag;
  }
  // The page body's "dropping" mark.
  get dropping(): boolean {
    return this.linkMark || this.fileDrag;
  }

  private clearLink() {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.linkDrag = false;
    this.linkMark = false;
  }

  // A drag that starts inside the page, and its end.
  dragStart(e: PageDrag): void {
    this.tracker.start(textOf(e));
  }
  dragEnd(): void {
    this.tracker.end();
  }

  // dragenter and dragover.
  dragOver(e: PageDrag): void {
    if (this.deps.carry.running) return e.preventDefault();
    const types = e.dataTransfer?.types ?? [];
    // A file dropped where nothing takes it would replace the page: files are always taken
    // (they arrive through the shell's event).
    if (types.includes('Files')) e.preventDefault();
    if (this.tracker.dragging || !offersText(types)) return;
    e.preventDefault();
    this.linkDrag = true;
    this.linkMark = true;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => (this.linkDrag = false), LINK_HOLD);
  }

  dragLeave(e: PageDrag): void {
    const { width, height } = this.deps.size?.() ?? { width: innerWidth, height: innerHeight };
    if (e.clientX <= 0 || e.clientY <= 0 || e.clientX >= width || e.clientY >= height) this.clearLink();
  }

  drop(e: PageDrag): void {
    this.clearLink();
    if (this.deps.carry.running) return e.preventDefault();
    const types = e.dataTransfer?.types ?? [];
    if (types.includes('Files')) e.preventDefault();
    const text = textOf(e);
    if (text === '' || this.tracker.dragging) return;
    e.preventDefault();
    const lines = text.split(/\r?\n/).filter((l) => !l.startsWith('#'));
    this.deps.items(lines, false);
  }

  pointerMove(): void {
    this.linkMark = false;
  }

  // The window shell's drag-drop event.
  shell(e: DragDropEvent): void {
    const { carry } = this.deps;
    if (carry.running) {
      const r = this.deps.ratio?.() ?? devicePixelRatio;
      const x = e.position.x / r;
      const y = e.position.y / r;
      if (e.type === 'leave') carry.leave();
      else if (e.type === 'drop') carry.dropped(x, y);
      else carry.over(x, y);
      return;
    }
    if (e.type === 'enter') {
      const own = this.tracker.enter(e.paths);
      this.fileDrag = e.paths.length > 0 && !own && !carry.handsOut(e.paths);
    } else if (e.type === 'leave') {
      this.tracker.leave();
      this.fileDrag = false;
    } else if (e.type === 'drop') {
      this.fileDrag = false;
      const paths = this.tracker.drop(e.paths);
      if (paths.length > 0 && !carry.handsOut(paths)) this.deps.items(paths, true);
    }
  }

  // Everything ends with the column: the listeners, the mark and the timer.
  stop(): void {
    this.clearLink();
    this.fileDrag = false;
  }
}
