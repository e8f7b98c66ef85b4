// The words of the transcript's header: how the chat fetch went, in plain sentences.
import type { Vod } from '$lib/client/records';

export interface ChatStatus {
  text: string;
  title?: string;
  failed?: boolean;
  retry?: boolean;
}

const plural = (n: number) => (n === 1 ? '' : 's');

// The last ": "-separated part of the fetch's error, cut to 47 characters and "…" past 48.
export function failureReason(error: string | null): string {
  const last = (error ?? '').split(': ').pop() ?? '';
  return last.length > 48 ? `${last.slice(0, 47)}…` : last;
}

export function chatStatus(
  vod: Vod,
  count: number,
  read: boolean,
  progress: number | null,
  error: string | null,
): ChatStatus | undefined {
  const n = count.toLocaleString();
  if (vod.chat === 'pending') {
    return {
      text: progress === null ? 'Fetching chat' : `Fetching chat ${Math.floor(progress * 100)}%`,
      title: `Fetching chat: ${n} message${plural(count)} so far`,
    };
  }
  if (vod.chat === 'none') return { text: 'No chat replay' };
  if (vod.chat === 'failed') {
    const some = count > 0;
    const reason = failureReason(vod.chat_error);
    const title =
      (vod.chat_error ?? 'The chat fetch failed') +
      (some ? `. ${n} message${plural(count)} fetched before it stopped; Try again fetches the rest.` : '');
    return {
      text: `${some ? 'Chat stopped partway' : "Couldn't fetch chat"}${reason ? `: ${reason}` : ''}`,
      title,
      failed: true,
      retry: true,
    };
  }
  if (error) return { text: error, failed: true };
  if (read) return { text: `${n} messages` };
  return undefined;
}
