// What a VOD's transcript asks first, asked ahead while the pointer rests on its library row
// (or beside the VOD just selected), so the transcript opens from the answer cache. Failures
// are left for the transcript to meet.
import type { Client } from '$lib/client';
import type { Vod } from '$lib/client/records';
import { BINS, FIRST_CAP } from './chatState.svelte';
import { buildRows, type Line } from './rows';

const FIRST_ROWS = 40;

export function prefetch(client: Client, vod: Vod): void {
  const quiet = (p: Promise<unknown>) => void p.catch(() => {});
  quiet(client.listMarks(vod.id));
  const lines = client.transcript(vod.id);
  quiet(lines);
  quiet(client.transcriptStretches(vod.id));
  if (vod.chat !== 'done') return;
  quiet(client.chatOverview(vod.id, vod.duration ?? 0, BINS, true));
  quiet(
    lines.then((l) => {
      const rows = buildRows(Array.isArray(l) ? (l as Line[]) : [], [], vod.duration ?? 0, true).slice(0, FIRST_ROWS);
      return client.chatWindows(vod.id, rows.map((r) => [r.from, r.to]), FIRST_CAP);
    }),
  );
}
