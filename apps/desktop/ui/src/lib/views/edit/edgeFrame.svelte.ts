// The frame a dragged band edge would leave first or last, shown over the picture while the
// edge moves: only the latest frame asked for counts, and each picture's URL is let go of
// once another replaces it.
import { client } from '$lib/client';
import { LatestOnly } from '$lib/util/latest';
import type { TimeDisplay } from '$lib/views/player/timeDisplay.svelte';
import type { Side } from '$lib/views/timeline/bands';
import { edgePicture } from './texts';

export interface Edge {
  id: number;
  side: Side;
  value: number;
  vodId: number;
  missing: boolean;
  url: string | null;
  image: HTMLImageElement | null;
}

export class EdgeFrame {
  edge = $state<Edge | null>(null);
  readonly label = $derived.by(() => {
    const e = this.edge;
    return e ? edgePicture(e.side, e.value, this.display.fps, e.missing).label : '';
  });
  private readonly fetch = new LatestOnly<{ vodId: number; time: number }, Uint8Array>({
    fetch: (a) => client.vodFrame(a.vodId, a.time, 960),
    got: (bytes) => this.show(bytes),
    between: true,
  });

  constructor(private readonly display: TimeDisplay) {}

  // The edge of a band from VOD vodId is at value: its frame is asked for.
  want(id: number, side: Side, value: number, vodId: number) {
    const time = edgePicture(side, value, this.display.fps, false).time;
    this.edge = { url: null, image: null, missing: false, ...this.edge, id, side, value, vodId };
    this.fetch.want({ vodId, time });
  }

  private show(bytes: Uint8Array) {
    const e = this.edge;
    if (!e) return;
    if (!bytes || bytes.length === 0) return void (this.edge = { ...e, missing: true });
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'image/jpeg' }));
    if (e.url) URL.revokeObjectURL(e.url);
    const image = new Image();
    image.onload = () => this.edge?.url === url && (this.edge = { ...this.edge, image });
    image.src = url;
    this.edge = { ...e, missing: false, url };
  }

  clear() {
    this.fetch.clear();
    if (this.edge?.url) URL.revokeObjectURL(this.edge.url);
    this.edge = null;
  }
}
