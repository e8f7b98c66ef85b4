// Following the line playing: the list keeps it in view until the user scrolls it away, and a
// line just clicked counts as playing for 3 s while the player gets there.
import { marks } from '$lib/stores';
import { rowAtTime } from './rows';
import type { TranscriptModel } from './transcriptModel.svelte';

const FOLLOW_KEYS = new Set(['ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End']);

export class FollowPlaying {
  following = $state(true);
  private clicked: { time: number; until: number } | null = null;
  private clickedTick = $state(0);
  readonly now = $derived.by(() => {
    void this.clickedTick;
    if (!this.m.onThis) return undefined;
    const t = marks.now;
    const clicked = this.clicked;
    if (clicked && performance.now() < clicked.until && Math.abs(t - clicked.time) > 2) return clicked.time;
    this.clicked = null;
    return t;
  });
  readonly playingRow = $derived.by(() => (this.now === undefined ? -1 : rowAtTime(this.m.rows, this.now)));
  private ownScroll: { top: number; until: number } | null = null;
  private playingWasInView = false;

  constructor(private readonly m: TranscriptModel) {}

  hold(time: number): void {
    this.clicked = { time, until: performance.now() + 3000 };
    this.clickedTick++;
    setTimeout(() => this.clickedTick++, 3000);
  }

  private rowInView(i: number): boolean {
    const { offsets, viewTop, viewHeight } = this.m.geometry;
    return i >= 0 && offsets[i + 1] > viewTop && offsets[i] < viewTop + viewHeight;
  }

  bringIntoView(i: number, smoothly = true): void {
    const g = this.m.geometry;
    const scroller = g.scroller;
    if (!scroller || i < 0) return;
    const band = g.pins.band;
    const h = g.viewHeight - band;
    const top = g.offsets[i] - g.viewTop - band;
    const bottom = g.offsets[i + 1] - g.viewTop - band;
    if (top >= 0 && (bottom <= h * 0.9 || top <= h / 3)) return;
    const target = g.listOffset() - g.headHeight - band + g.offsets[i] - h / 3;
    const far = Math.abs(target - scroller.scrollTop) > h;
    this.ownScroll = { top: target, until: performance.now() + 1000 };
    scroller.scrollTo({ top: target, behavior: smoothly && !far ? 'smooth' : 'auto' });
  }

  // On each scroll step: a line playing scrolled out of view by the user ends the following.
  checkLeft(): void {
    if (this.playingRow < 0 || !this.following) return;
    const inView = this.rowInView(this.playingRow);
    const own = this.ownScroll && performance.now() < this.ownScroll.until;
    if (this.playingWasInView && !inView && !own && !this.m.jumps.active) this.following = false;
    this.playingWasInView = inView;
  }

  readonly stop = () => {
    const scroller = this.m.geometry.scroller;
    if (scroller && scroller.scrollHeight > scroller.clientHeight) this.following = false;
  };

  readonly keyDown = (e: KeyboardEvent) => {
    if (FOLLOW_KEYS.has(e.key)) this.stop();
    this.m.jumps.cancel();
  };
}
