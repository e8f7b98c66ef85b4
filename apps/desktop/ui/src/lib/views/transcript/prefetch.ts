// What a VOD's transcript asks first, asked ahead while the pointer rests on its library row
// (or beside the VOD just selected), so the transcript opens from the answer cache. Failures
// are left for the transcript to meet.
import type { Client } from '$lib/client';
import type { Stretch, Vod } from '$lib/client/records';
import { HoverIntent } from '$lib/util/hover';
import { BINS, FIRST_CAP } from './chatState.svelte';
import { buildRows, gapPieces, type Line } from './rows';

const FIRST_ROWS = 40;
// The VODs beside a selected one are asked for once the selection has settled.
export const NEIGHBOUR_DELAY = 1500;

type PrefetchClient = Pick<Client, 'listMarks' | 'transcript' | 'transcriptStretches' | 'chatOverview' | 'chatWindows'>;

export function prefetch(client: PrefetchClient, vod: Vod): void {
  const quiet = (p: Promise<unknown>) => void p.catch(() => {});
  quiet(client.listMarks(vod.id));
  const lines = client.transcript(vod.id);
  const stretches = client.transcriptStretches(vod.id);
  quiet(lines);
  quiet(stretches);
  if (vod.chat !== 'done') return;
  quiet(client.chatOverview(vod.id, vod.duration ?? 0, BINS, true));
  // The rows the transcript draws first beside its chat, untranscribed pieces included, so
  // their windows are the very ranges it asks for.
  quiet(
    Promise.all([lines, stretches]).then(([l, s]) => {
      const list = Array.isArray(l) ? (l as Line[]) : [];
      const pieces = gapPieces(
        'vod',
        Array.isArray(s) ? (s as Stretch[]) : [],
        vod.duration,
        vod.transcribed,
        list.length,
      );
      const rows = buildRows(list, pieces, vod.duration ?? 0, true).slice(0, FIRST_ROWS);
      return client.chatWindows(
        vod.id,
        rows.map((r) => [r.from, r.to]),
        FIRST_CAP,
      );
    }),
  );
}

// On a library row: once the pointer rests there, `ask` runs (it decides whether to fetch).
export function restPrefetch(node: HTMLElement, ask: () => void) {
  let run = ask;
  const intent = new HoverIntent(() => run());
  const move = (e: PointerEvent) => e.pointerType !== 'touch' && intent.move(e.clientX, e.clientY, e.timeStamp);
  const leave = () => intent.leave();
  node.addEventListener('pointermove', move);
  node.addEventListener('pointerleave', leave);
  return {
    update(next: () => void) {
      run = next;
    },
    destroy() {
      leave();
      node.removeEventListener('pointermove', move);
      node.removeEventListener('pointerleave', leave);
    },
  };
}
