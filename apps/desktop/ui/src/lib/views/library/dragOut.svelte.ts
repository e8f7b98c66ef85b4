// Drags of clips and edits out of the window: the files made ready (or not, when the program
// hands them over as they are made), the format checked, the drag started with a number of
// its own, and its end report handled once. Clips made only for a drag are deleted after it
// unless they were used; a clip another drag still holds stays. For 1000 ms after a drag the
// page remembers its files, so that their drop back onto the window is known as ours.
import type { Clip, Edit } from '$lib/client/records';
import type { Dragged, Reaction } from '$lib/stores/clipFormat.svelte';
import { asText, withCause } from '$lib/util/text';
import { ownFiles } from './carryText';
import { familyOf, formatName, matchesFormat, type FormatSettings } from './clipFormats';

type Off = Promise<() => void>;

export interface DragEnded {
  drag: number;
  delivered?: boolean;
  failed?: string | null;
  finished_only?: boolean;
  receiver?: string | null;
  resolve?: Reaction | null;
}

export interface DragDeps {
  dragClips(ids: number[], picture: Uint8Array | null, drag: number): Promise<unknown>;
  dragBeforeMade(): Promise<unknown>;
  dragEdit(id: number, drag: number): Promise<unknown>;
  keepClip(id: number): Promise<unknown>;
  deleteClip(id: number): Promise<unknown>;
  setClipRange(id: number, start: number, end: number): Promise<Clip | null>;
  events: {
    dragEnded(h: (p: DragEnded) => void): Off;
    dragMaking(h: (p: { drag: number; making: number }) => void): Off;
  };
  clips: {
    readonly list: Clip[];
    readonly vodId: number | null;
    error: string | null;
    ready(id: number, keepWaiting: () => boolean, vodId?: number): Promise<Clip | null>;
    move(id: number, start: number, end: number): Promise<Clip | null>;
  };
  edits: { error: string | null; render(id: number): Promise<void> };
  settings(): FormatSettings | undefined;
  prompt(how: Reaction, count: number, remake: () => void, what: Dragged): void;
  toasts: { show(message: string): number; stay(message: string): number; drop(seq: number): void };
  // The carry's lift, target and count cleared.
  clearCarry(): void;
  // From a drag's start, the page ignores the button release the program makes up at its end;
  // answers a way to stop for a drag that never began.
  swallowRelease?(): () => void;
  later?(ms: number, run: () => void): void;
}

// While our drag is over our own window: the carry's own handling of it.
export interface InWindow {
  over(x: number, y: number): void;
  // Answers whether the drop used the drag's files.
  dropped(x: number, y: number): Promise<boolean>;
  leave(): void;
}

interface Handler extends InWindow {
  drag: number;
  used: Promise<boolean>;
}

export const makingText = (n: number) =>
  n === 1
    ? "Making the clip. It'll be where you dropped it once it's made."
    : `Making ${n} clips. They'll be where you dropped them once they're made.`;

export function finishedOnlyText(receiver: string | null | undefined, count: number): string {
  const what = count === 1 ? 'The clip is being made; drag it' : 'The clips are being made; drag them';
  return `${receiver || 'That app'} takes finished files only. ${what} from the clip bar when ${count === 1 ? "it's" : "they're"} ready.`;
}

export class DragOuts {
  // A drag is out, and for 1000 ms after it ended.
  out = $state(false);
  private files: string[] = [];
  private counter = 0;
  private latest = 0;
  private holds = new Map<number, number>();
  private handler: Handler | null = null;

  constructor(private readonly deps: DragDeps) {}

  private later(ms: number, run: () => void) {
    (this.deps.later ?? ((t, f) => void setTimeout(f, t)))(ms, run);
  }

  // The dropped paths are the files our drag hands out.
  handsOut(paths: readonly string[]): boolean {
    return ownFiles(this.files, paths);
  }

  get inWindow(): InWindow | null {
    return this.handler;
  }

  // The clip store's record when it has one: it may be newer than the drag's.
  private current(c: Clip): Clip {
    return this.deps.clips.list.find((x) => x.id === c.id) ?? c;
  }

  keep(clips: readonly Clip[]): void {
    for (const c of clips) {
      if (!this.current(c).shown) this.deps.keepClip(c.id).catch((e) => console.error('keep dragged clip', e));
    }
  }

  // Deletes the clips made only for a drag: not the shown ones, nor those another drag holds.
  forget(clips: readonly Clip[]): void {
    for (const c of clips) {
      if (this.current(c).shown || (this.holds.get(c.id) ?? 0) > 0) continue;
      this.deps.deleteClip(c.id).catch((e) => console.error('forget dragged clip', e));
    }
  }

  // Made again in the current format: on an edit's bar by the edit store, on the bar in view
  // through the clip store, else directly.
  private async remake(c: Clip): Promise<Clip | null> {
    const { clips, edits } = this.deps;
    if (c.bar?.kind === 'edit') {
      await edits.render(c.id);
      return edits.error === null ? { ...c, status: 'cutting', file_path: null } : null;
    }
    if (c.bar === null && c.vod_id === clips.vodId) {
      const moved = await clips.move(c.id, c.start, c.end);
      return moved ? { ...moved, status: 'waiting', file_path: null } : null;
    }
    try {
      const moved = await this.deps.setClipRange(c.id, c.start, c.end);
      return moved ? { ...moved, status: 'waiting', file_path: null } : null;
    } catch {
      return null;
    }
  }

  // After the video editor refused them: each clip, once made, made again in the current format.
  private async remakeAll(clips: readonly Clip[]): Promise<void> {
    for (const c of clips) {
      const ready = await this.deps.clips.ready(c.id, () => true);
      if (ready && !matchesFormat(ready, this.deps.settings())) await this.remake(ready);
    }
  }

  private checked(c: Clip): Promise<Clip | null> {
    return matchesFormat(c, this.deps.settings()) ? Promise.resolve(c) : this.remake(c);
  }

  // The files to hand out, in order, while the button stays down: made first unless the
  // program can start the drag before, and in the current format. Null when one fails or the
  // button came up.
  async prepare(made: readonly Clip[], stillDown: () => boolean, vodId?: number): Promise<Clip[] | null> {
    const before = await this.deps.dragBeforeMade().then(
      (b) => b === true,
      () => false,
    );
    const ready = (c: Clip) => this.deps.clips.ready(c.id, stillDown, vodId);
    const out: Clip[] = [];
    for (const c of made) {
      if (!stillDown()) return null;
      let clip: Clip | null = before ? c : await ready(c);
      if (!clip) return null;
      const checked: Clip | null = await this.checked(clip);
      if (!checked) return null;
      clip = !before && checked !== clip ? await ready(checked) : checked;
      if (!clip) return null;
      out.push(clip);
    }
    return stillDown() ? out : null;
  }

  // Answers whether the drag was tried; its end is handled once, by its report or at once
  // when it could not start.
  async start(
    clips: readonly Clip[],
    picture: Uint8Array | null,
    stillDown: () => boolean,
    inWindow: InWindow | null,
  ): Promise<boolean> {
    if (clips.length === 0 || clips.some((c) => c.status === 'error')) return false;
    const { deps } = this;
    this.files = clips.filter((c) => c.status === 'ready' && c.file_path).map((c) => c.file_path!);
    this.out = true;
    const drag = ++this.counter;
    this.latest = drag;
    let handler: Handler | null = null;
    if (inWindow) {
      handler = {
        drag,
        used: Promise.resolve(false),
        over: inWindow.over,
        leave: inWindow.leave,
        dropped: inWindow.dropped,
      };
      handler.dropped = (x, y) => (handler!.used = inWindow.dropped(x, y));
      this.handler = handler;
    }
    let making: number | undefined;
    let ended = false;
    let held = false;
    let stop = () => {};
    const end = async (report: DragEnded | null) => {
      if (ended) return;
      ended = true;
      if (held) {
        for (const c of clips) {
          const n = (this.holds.get(c.id) ?? 1) - 1;
          if (n > 0) this.holds.set(c.id, n);
          else this.holds.delete(c.id);
        }
      }
      stop();
      if (making !== undefined) deps.toasts.drop(making);
      if (report?.failed) deps.clips.error = withCause("Couldn't make the clip", report.failed);
      if (report?.resolve) {
        const how = report.resolve;
        deps.prompt(how, clips.length, how === 'refused' ? () => void this.remakeAll(clips) : () => {}, 'clip');
      }
      const used = handler ? await handler.used : false;
      if (report?.resolve === 'refused') this.keep(clips);
      else if (report?.finished_only) {
        deps.toasts.show(finishedOnlyText(report.receiver, clips.length));
        this.keep(clips);
      } else if (!used) this.forget(clips);
      if (handler && this.handler === handler) this.handler = null;
      this.later(1000, () => {
        if (this.latest !== drag) return;
        this.out = false;
        this.files = [];
      });
    };
    const offs = await Promise.all([
      deps.events.dragEnded((p) => p?.drag === drag && void end(p)),
      deps.events.dragMaking((p) => {
        if (p?.drag === drag && making === undefined && !ended) making = deps.toasts.stay(makingText(p.making));
      }),
    ]);
    stop = () => offs.forEach((off) => off());
    if (!stillDown()) {
      ended = true;
      stop();
      deps.clearCarry();
      if (this.latest === drag) {
        this.out = false;
        this.files = [];
      }
      if (this.handler === handler) this.handler = null;
      return false;
    }
    for (const c of clips) this.holds.set(c.id, (this.holds.get(c.id) ?? 0) + 1);
    held = true;

    let started: unknown = false;
    const unswallow = deps.swallowRelease?.();
    try {
      started = await deps.dragClips(
        clips.map((c) => c.id),
        picture,
        drag,
      );
    } catch (e) {
      console.error('drag', e);
      deps.clips.error = asText(e);
    }
    if (started !== true) {
      unswallow?.();
      void end(null);
    }
    return true;
  }

  // A rendered edit: made again first when its file is not in the current format.
  async dragEdit(edit: Edit): Promise<void> {
    const { deps } = this;
    const s = deps.settings();
    if (!matchesFormat(edit, s)) {
      deps.toasts.show(
        `“${edit.title}” is rendering as ${formatName(s, edit.file_path)}. Drag it again once it's rendered.`,
      );
      await deps.edits.render(edit.id);
      return;
    }
    const drag = ++this.counter;
    this.latest = drag;
    let done = false;
    const off = await deps.events.dragEnded((p) => {
      if (p?.drag !== drag || done) return;
      done = true;
      off();
      if (p.resolve) {
        const remake = () => {
          const family = deps.settings()?.clip_format === 'mov' ? 'mov' : 'mp4';
          if (edit.file_path && familyOf(edit.file_path) !== family) void deps.edits.render(edit.id);
        };
        deps.prompt(p.resolve, 1, remake, 'edit');
      }
    });
    const unswallow = deps.swallowRelease?.();
    try {
      if ((await deps.dragEdit(edit.id, drag)) !== true) {
        unswallow?.();
        if (!done) {
          done = true;
          off();
        }
      }
    } catch (e) {
      unswallow?.();
      deps.edits.error = asText(e);
      if (!done) {
        done = true;
        off();
      }
    }
  }
}
