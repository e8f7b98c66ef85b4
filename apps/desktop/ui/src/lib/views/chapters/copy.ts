// "Copy chapters": the chapter list, with its times, on the clipboard for a video's
// description, and the sentence that says how YouTube will take it.
import { writeClipboard } from '$lib/util/clipboard';
import { chaptersText } from '$lib/util/sites';
import { asText, withCause } from '$lib/util/text';
import { copiedText } from './outline';

type Writer = (text: string) => Promise<unknown>;

export async function copyChapters(
  chapters: readonly { start: number; text?: string | null }[],
  write: Writer = writeClipboard,
): Promise<{ ok: boolean; text: string }> {
  try {
    await write(chaptersText(chapters));
  } catch (e) {
    return { ok: false, text: withCause("Couldn't copy them", asText(e)) };
  }
  return { ok: true, text: copiedText(chapters) };
}
