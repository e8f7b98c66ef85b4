// Removing VODs and edits from the library: the question (which names the edits that keep
// pieces of the VODs), then the edits deleted, then each VOD deleted, asking again when the
// stretches that edits use cannot be kept.
import { countsText, joinAnd, withCause } from '$lib/util/text';

export interface Named {
  id: number;
  title: string;
}
export interface EditNamed extends Named {
  file_path?: string | null;
}

export interface Question {
  message: string;
  // The answers in order; the first gives deleteVideo false, a second "yes" (three buttons)
  // gives deleteVideo true; the last keeps everything.
  buttons: [string, string] | [string, string, string];
}

const quoted = (t: string) => `“${t}”`;

export function removalQuestion(
  vods: readonly Named[],
  edits: readonly EditNamed[],
  holders: readonly Named[],
): Question | null {
  if (vods.length === 0 && edits.length === 0) return null;
  const anyFile = edits.some((e) => !!e.file_path);
  if (vods.length === 0) {
    if (edits.length === 1) {
      const e = edits[0];
      return {
        message: e.file_path
          ? `Delete the edit ${quoted(e.title)} and its video?`
          : `Delete the edit ${quoted(e.title)}?`,
        buttons: ['Delete', 'Keep'],
      };
    }
    const count = countsText([[edits.length, 'edit', 'edits']]);
    return { message: `Delete ${count}${anyFile ? ' and their videos' : ''}?`, buttons: ['Delete', 'Keep'] };
  }
  const one = vods.length + edits.length === 1;
  const oneVod = vods.length === 1;
  const subject = one
    ? quoted(vods[0].title)
    : countsText([
        [vods.length, 'VOD', 'VODs'],
        [edits.length, 'edit', 'edits'],
      ]);
  const whose = one ? 'Its transcript' : oneVod ? "The VOD's transcript" : "The VODs' transcripts";
  let body = ` ${whose} and any downloaded audio or video are erased from this computer, and ${oneVod ? 'its' : 'their'} clips leave Larkspool (their files stay in your Videos folder).`;
  if (edits.length > 0) {
    const videos = anyFile ? `, with ${edits.length === 1 ? 'its video' : 'their videos'}` : '';
    body += ` ${edits.length === 1 ? 'The edit is' : 'The edits are'} deleted${videos}.`;
  }
  const removing = new Set(edits.map((e) => e.id));
  const kept = holders.filter((h) => !removing.has(h.id));
  if (kept.length === 0) return { message: `Remove ${subject}?${body}`, buttons: ['Remove', 'Keep'] };
  const named = `${kept.length === 1 ? 'the edit' : 'the edits'} ${joinAnd(kept.map((h) => quoted(h.title)))}`;
  const stays = oneVod ? 'its video stays' : 'their videos stay';
  return {
    message: `Remove ${subject}?${body} ${oneVod ? 'Its' : 'Their'} pieces in ${named} stay: removed from the library, ${stays} on this computer for them; deleted, only the stretches they use are kept.`,
    buttons: ['Remove from the library', 'Remove and delete the video', 'Keep'],
  };
}

export function keptStretchesQuestion(title: string, holders: readonly Named[], reason: string): string {
  const inEdits =
    holders.length === 0
      ? ''
      : ` in ${holders.length === 1 ? 'the edit' : 'the edits'} ${joinAnd(holders.map((h) => quoted(h.title)))}`;
  return withCause(
    `The stretches of ${quoted(title)}${inEdits} couldn't be kept`,
    reason,
    'Deleting the video anyway leaves gaps in them.',
  );
}

export interface RemovalDeps {
  // Answers the chosen button's words, or undefined for none.
  ask(message: string, buttons: readonly string[]): Promise<string | undefined>;
  holders(vodId: number): Named[];
  deleteEdit(id: number): Promise<unknown>;
  deleteVod(id: number, deleteVideo: boolean, anyway: boolean): Promise<string | null>;
  removing: Set<number>;
  toastError(message: string): void;
}

const asText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export async function askRemoval(deps: RemovalDeps, vods: readonly Named[], edits: readonly EditNamed[]) {
  const holders = new Map<number, Named>();
  for (const v of vods) for (const h of deps.holders(v.id)) holders.set(h.id, h);
  const q = removalQuestion(vods, edits, [...holders.values()]);
  if (!q) return null;
  const chosen = await deps.ask(q.message, q.buttons);
  if (chosen === q.buttons[0]) return { deleteVideo: false };
  if (q.buttons.length === 3 && chosen === q.buttons[1]) return { deleteVideo: true };
  return null;
}

// One VOD's deletion; a failure is thrown as its text.
export async function deleteVod(deps: RemovalDeps, vod: Named, deleteVideo: boolean): Promise<void> {
  deps.removing.add(vod.id);
  let anyway = false;
  for (;;) {
    let why: string | null;
    try {
      why = await deps.deleteVod(vod.id, deleteVideo, anyway);
    } catch (e) {
      deps.removing.delete(vod.id);
      throw asText(e);
    }
    if (why === null || why === undefined) return;
    const chosen = await deps.ask(keptStretchesQuestion(vod.title, deps.holders(vod.id), String(why)), [
      'Try again',
      'Delete anyway',
      'Keep the video',
    ]);
    if (chosen === 'Delete anyway') anyway = true;
    else if (chosen !== 'Try again') {
      deleteVideo = false;
      anyway = false;
    }
  }
}

export async function removeRows(
  deps: RemovalDeps,
  vods: readonly Named[],
  edits: readonly EditNamed[],
  options: { onRemove?: (id: number) => void; confirmed?: () => void } = {},
): Promise<boolean> {
  const choice = await askRemoval(deps, vods, edits);
  if (!choice) return false;
  options.confirmed?.();
  for (const e of edits) await deps.deleteEdit(e.id).catch(() => {});
  for (const v of vods) {
    options.onRemove?.(v.id);
    try {
      await deleteVod(deps, v, choice.deleteVideo);
    } catch (e) {
      deps.toastError(withCause(`Couldn't remove ${quoted(v.title)}`, asText(e)));
    }
  }
  return true;
}
