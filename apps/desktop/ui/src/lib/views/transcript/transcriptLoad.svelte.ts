// The transcript's lines and its stretches' records, asked whole when the document changes
// and, while a stretch is being transcribed, that stretch's lines again at each 5 %. Counters
// decide which answer counts, so a late answer never lands over a newer one.
import { client } from '$lib/client';
import type { Stretch } from '$lib/client/records';
import { asText } from '$lib/util/text';
import type { Line } from './rows';
import type { TranscriptModel } from './transcriptModel.svelte';

export class TranscriptLoad {
  lines = $state<Line[]>([]);
  stretches = $state<Stretch[]>([]);
  error = $state<string | null>(null);
  loaded = $state(false);
  // The 5 % step of the transcription running on the VOD, or -1.
  readonly step = $derived.by(() => {
    const vod = this.m.vod;
    return !this.m.isEdit && vod.status === 'transcribing' ? Math.floor(vod.progress * 20) : -1;
  });
  private loads = 0;
  private rangeLoads = 0;

  constructor(private readonly m: TranscriptModel) {}

  all(): void {
    const n = ++this.loads;
    this.rangeLoads++;
    const id = this.m.vod.id;
    const asked = this.m.isEdit
      ? Promise.all([client.editLines(this.m.editId), []])
      : Promise.all([client.transcript(id), client.transcriptStretches(id)]);
    asked.then(
      ([l, s]) => {
        if (n !== this.loads) return;
        this.lines = Array.isArray(l) ? (l as Line[]) : [];
        this.stretches = Array.isArray(s) ? (s as Stretch[]) : [];
        this.error = null;
        this.loaded = true;
      },
      (e) => {
        if (n !== this.loads) return;
        this.error = asText(e);
        this.loaded = true;
      },
    );
  }

  // The running stretch's lines, in place of the ones held for it.
  range(): void {
    const running = this.stretches.find((s) => s.id === this.m.vod.stretch);
    if (!running) return;
    const n = ++this.rangeLoads;
    const id = this.m.vod.id;
    Promise.all([
      client.transcriptRange(id, running.start, running.end ?? undefined),
      client.transcriptStretches(id),
    ]).then(
      ([l, s]) => {
        if (n !== this.rangeLoads) return;
        const fresh = Array.isArray(l) ? (l as Line[]) : [];
        const end = running.end;
        const kept = this.lines.filter((x) => x.start < running.start || (end !== null && x.start >= end));
        this.lines = [...kept, ...fresh].sort((a, b) => a.start - b.start);
        this.stretches = Array.isArray(s) ? (s as Stretch[]) : this.stretches;
      },
      (e) => {
        if (n === this.rangeLoads) this.error = asText(e);
      },
    );
  }
}
