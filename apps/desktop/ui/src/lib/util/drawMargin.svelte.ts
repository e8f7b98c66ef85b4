// How far beyond the view a long list draws its rows. Rows drawn ahead let wheel steps and
// flings find their rows already there. After a jump (the scroll bar scrubbed, a far jump) no
// row drawn around the old place is of use, and drawing the whole margin around the new one
// costs that frame several times what the rows in view do. So a jump draws only the view,
// and the margin grows back over the frames that follow without one.
export class DrawMargin {
  value = $state(0);
  // False from a jump until a frame has passed without one: what the drawn rows ask for
  // (their chat, say) can wait for the list to rest, rather than be asked for rows that a
  // scrub leaves before the answer comes.
  resting = $state(true);
  private jumped = false;
  private frame = 0;

  constructor(
    private readonly full: number,
    private readonly lean = 0,
    private readonly growth = 100,
  ) {
    this.value = full;
  }

  // The view moved to [top, bottom); the rows drawn now span [drawnTop, drawnBottom).
  moved(top: number, bottom: number, drawnTop: number, drawnBottom: number): void {
    if (top < drawnBottom && bottom > drawnTop) return; // a step: some drawn rows stay in view
    this.jumped = true;
    this.resting = false;
    if (this.value > this.lean) this.value = this.lean;
    this.schedule();
  }

  stop(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
  }

  private schedule(): void {
    if (!this.frame) this.frame = requestAnimationFrame(this.tick);
  }

  // A frame with a jump in it grows nothing, so a scrub stays lean from frame to frame.
  private readonly tick = () => {
    this.frame = 0;
    if (this.jumped) {
      this.jumped = false;
      this.schedule();
      return;
    }
    this.resting = true;
    this.value = Math.min(this.full, this.value + this.growth);
    if (this.value < this.full) this.schedule();
  };
}
