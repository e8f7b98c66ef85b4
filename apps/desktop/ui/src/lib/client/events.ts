// The program's events, one subscribe method each, with the payload unpacked into the
// arguments its handlers take. Views subscribe only through this object.
import type { Answer } from './commands';
import type { DoneText, Progress, Received, StretchStatus, Vod } from './records';

export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

type Off = Promise<() => void>;
type H<A extends unknown[]> = (...args: A) => void;

export function makeEvents(listen: Listen) {
  const whole =
    (event: string) =>
    (handler: H<[Answer]>): Off =>
      listen(event, (p) => handler(p));
  const spread =
    <A extends unknown[]>(event: string) =>
    (handler: H<A>): Off =>
      listen(event, (p) => handler(...((Array.isArray(p) ? p : []) as A)));
  const idProgress =
    (event: string) =>
    (handler: H<[number, number]>): Off =>
      listen(event, (p) => {
        const o = (p ?? {}) as { id: number; progress: number };
        handler(o.id, o.progress);
      });

  return {
    playerTime: whole('player-time'),
    restored: whole('restored'),
    vod: whole('vod') as (handler: H<[Vod]>) => Off,
    vodProgress: spread<[number, number, StretchStatus, number]>('vod-progress'),
    vodRemoved: whole('vod-removed') as (handler: H<[number]>) => Off,
    jobs: whole('jobs'),
    received: whole('received') as (handler: H<[Received]>) => Off,
    annotationsFound: whole('annotations-found'),
    annotationsImported: whole('annotations-imported'),
    setupProgress: (handler: H<[string, Progress]>): Off =>
      listen('setup-progress', (p) => handler((p as Progress).item ?? '', p as Progress)),
    setupDone: whole('setup-done') as (handler: H<[DoneText]>) => Off,
    gpuProgress: whole('gpu-progress'),
    gpuDone: whole('gpu-done'),
    ytDlpProgress: whole('yt-dlp-progress'),
    chatProgress: spread<[number, number]>('chat-progress'),
    chatSaved: whole('chat-saved'),
    clip: whole('clip'),
    videoProgress: whole('video-progress'),
    clipProgress: idProgress('clip-progress'),
    clipRemoved: whole('clip-removed'),
    edit: whole('edit'),
    editProgress: idProgress('edit-progress'),
    editRemoved: whole('edit-removed'),
    dragEnded: whole('drag-ended'),
    dragMaking: whole('drag-making'),
    footageProgress: whole('footage-progress'),
    footage: whole('footage'),
  };
}

export type Events = ReturnType<typeof makeEvents>;
