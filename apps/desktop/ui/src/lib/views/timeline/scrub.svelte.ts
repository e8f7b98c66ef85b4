// The scrub picture's exact frame: once the pointer rests 120 ms on one time, the program's
// player draws that very frame. One ask at a time; a picture that is replaced, cleared or
// no longer wanted is released at once.
import type { PreviewPicture } from '$lib/client/bytes';
import type { DocRef } from '$lib/client/doc';
import { LatestOnly } from '$lib/util/latest';

export interface Picture {
  time: number;
  image: ImageBitmap;
}

export const PICTURE_HEIGHT = 44; // CSS px
export const REST_MS = 120;

export interface ExactDeps {
  preview(doc: DocRef, time: number, width: number, height: number): Promise<PreviewPicture | null>;
  bitmap(pixels: ImageData): Promise<ImageBitmap>;
  dpr(): number;
}

interface Want {
  doc: DocRef;
  time: number;
}

// An answer that is not the exact frame leaves the frame as it is.
const INEXACT = Symbol('inexact');

export class ExactFrames {
  frame = $state<Picture | null>(null);
  private current: Want | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly fetcher: LatestOnly<Want, Picture>;

  constructor(private readonly deps: ExactDeps) {
    this.fetcher = new LatestOnly<Want, Picture>({
      fetch: async ({ doc, time }) => {
        const h = Math.ceil(PICTURE_HEIGHT * deps.dpr());
        const got = await deps.preview(doc, time, 4 * h, h);
        if (!got || !got.exact) throw INEXACT;
        return { time: got.time, image: await deps.bitmap(got.pixels) };
      },
      got: (picture) => (this.frame = picture),
      free: (picture) => picture.image.close(),
    });
  }

  want(doc: DocRef | null | undefined, time: number | null | undefined): void {
    if (!doc || time === null || time === undefined) return this.clear();
    const c = this.current;
    if (c && c.doc.kind === doc.kind && c.doc.id === doc.id && c.time === time) return;
    this.clear();
    const want = { doc, time };
    this.current = want;
    this.timer = setTimeout(() => this.fetcher.want(want), REST_MS);
  }

  clear(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.current = null;
    this.frame = null;
    this.fetcher.clear();
  }
}
