// The edit's waveform: the peaks of its pieces' VODs joined in the edit's order. Each VOD's
// peaks are asked once for the page's life; only the latest joining counts.
import { client } from '$lib/client';
import { joinedPeaks, type Shown } from './pieces';

export class EditWaveform {
  peaks = $state<Uint8Array | undefined>(undefined);
  private readonly byVod = new Map<number, Promise<Uint8Array | null>>();
  private joins = 0;

  private of(id: number) {
    let p = this.byVod.get(id);
    if (!p) {
      p = client.peaks(id).catch(() => null);
      this.byVod.set(id, p);
    }
    return p;
  }

  join(shown: readonly Shown[]) {
    const n = ++this.joins;
    const ids = [...new Set(shown.map((x) => x.piece.vod_id))];
    void Promise.all(ids.map((id) => this.of(id).then((b) => [id, b] as const))).then((got) => {
      if (n !== this.joins) return;
      const byVod = new Map(got);
      this.peaks = joinedPeaks(shown, (id) => byVod.get(id) ?? null);
    });
  }
}
