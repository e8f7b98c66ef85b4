// The order in which the edit page tries its keys. It answers whether the key was used (the
// caller then prevents its default); what each action does is the page's.
import { frameSteps, isEscape, type Keys } from '$lib/keys/handling';
import type { KeyStroke } from '$lib/keys/keymap';

export interface EditKeyFacts {
  player: boolean;
  snippet: boolean;
  shown: boolean; // the edit has stretches that play
  groupOpen: boolean;
  picked: boolean; // the timeline selection holds items
  trimming: boolean; // a band's edge is selected for nudging
  fps: number;
}

export interface EditKeyActions {
  render(): void;
  captions(): void;
  mute(): void;
  split(): void;
  move(by: -1 | 1): void;
  inOut(which: 'in' | 'out'): void;
  clip(): void;
  mark(kind: 'highlight' | 'chapter'): void;
  trim(frames: number): void;
  markKeys(): boolean;
  closeGroup(): void;
  removePicked(): void;
  remove(): void;
  playKeys(): boolean;
}

export function editKeys(
  e: KeyStroke & { repeat?: boolean },
  f: EditKeyFacts,
  keys: Keys,
  act: EditKeyActions,
): boolean {
  const once = (run: () => void) => {
    if (!e.repeat) run();
    return true;
  };
  if (!f.player) return keys.is(e, 'edit.render') ? once(act.render) : false;
  if (keys.is(e, 'captions.toggle')) return (act.captions(), true);
  if (keys.is(e, 'mute.toggle')) return (act.mute(), true);
  if (keys.is(e, 'cut.here')) return once(act.split);
  if (keys.is(e, 'edit.render')) return once(act.render);
  if (keys.is(e, 'edit.pieceEarlier')) return once(() => act.move(-1));
  if (keys.is(e, 'edit.pieceLater')) return once(() => act.move(1));
  if (keys.is(e, 'selection.in')) return (act.inOut('in'), true);
  if (keys.is(e, 'selection.out')) return (act.inOut('out'), true);
  if (keys.is(e, 'clip.make')) return once(() => !f.snippet && act.clip());
  if (keys.is(e, 'mark.highlight')) return once(() => f.shown && act.mark('highlight'));
  if (keys.is(e, 'mark.chapter')) return once(() => f.shown && act.mark('chapter'));
  if (f.trimming) {
    const frames = frameSteps(e, f.fps, keys);
    if (frames !== undefined) return (act.trim(frames), true);
  }
  if (act.markKeys()) return true;
  if (isEscape(e) && f.groupOpen) return (act.closeGroup(), true);
  if (f.picked && (keys.is(e, 'edit.remove') || keys.is(e, 'clips.remove'))) return once(act.removePicked);
  if (keys.is(e, 'edit.remove')) return once(act.remove);
  return act.playKeys();
}
