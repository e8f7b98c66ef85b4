// Which kept answers each event makes stale.
import type { AnswerCache } from './cache';
import type { Events } from './events';

const isChat = (k: string) => k.startsWith('chat ');

export function forgetOnEvents(events: Events, cache: AnswerCache): void {
  const subscriptions = [
    events.vod((vod) => {
      if (typeof vod?.id === 'number') cache.forget(vod.id, (k) => k !== 'marks');
    }),
    events.vodProgress((vodId) => cache.forget(vodId, (k) => k !== 'marks' && !isChat(k))),
    events.chatSaved((vodId) => cache.forget(vodId, isChat)),
    events.annotationsImported((vodId) => cache.forget(vodId, () => true)),
    events.vodRemoved((vodId) => cache.forget(vodId, () => true)),
    events.restored(() => cache.forget('all', (k) => k === 'marks')),
  ];
  for (const s of subscriptions) s.catch((e) => console.error('The answer cache hears no events:', e));
}
