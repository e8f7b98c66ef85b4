// The key legend under the player: rows of keys and what they do, in the four legend
// groups, built from the effective bindings so a rebinding shows at once.
import { ACTION_BY_ID, LEGEND_GROUPS, legendKeys, simplest, type LegendGroup } from './keymap';

export interface LegendRow {
  keys: string[];
  does: string;
}

export interface LegendSection {
  group: LegendGroup;
  heading: string;
  rows: LegendRow[];
}

export interface LegendInput {
  edit: boolean;
  canStep: boolean;
  keysOf(id: string): string[];
}

export function buildLegend({ edit, canStep, keysOf }: LegendInput): LegendSection[] {
  const rows: [LegendGroup, LegendRow][] = [];
  const first = (id: string) => keysOf(id).slice(0, 1);
  // Lists whose tokens are empty or repeat an earlier list's are skipped; the rest are
  // joined by "or".
  const row = (group: LegendGroup | null, does: string, lists: string[][]) => {
    const kept: string[][] = [];
    for (const list of lists) {
      const tokens = legendKeys(list);
      if (tokens.length > 0 && !kept.some((k) => k.join('\u0000') === tokens.join('\u0000'))) kept.push(tokens);
    }
    if (kept.length > 0 && group) rows.push([group, { keys: kept.flatMap((k, i) => (i ? ['or', ...k] : k)), does }]);
  };
  const of = (id: string, does: string, ...ids: string[]) =>
    row(ACTION_BY_ID.get(id)?.legend ?? null, does, [(ids.length ? ids : [id]).flatMap(first)]);
  const fixed = (group: LegendGroup, does: string, keys: string[]) => rows.push([group, { keys, does }]);

  row(
    'playing',
    'play/pause',
    simplest(keysOf('play.toggle')).map((b) => [b]),
  );
  of('seek.back5', '5 s', 'seek.back5', 'seek.forward5');
  of('seek.back1', '1 s', 'seek.back1', 'seek.forward1');
  of('seek.back10', '10 s', 'seek.back10', 'seek.forward10');
  if (canStep) of('frame.back', 'a frame', 'frame.back', 'frame.forward');
  of('cut.here', edit ? 'cut here, or selection ends' : 'cut here');
  of('selection.in', 'selection start, end', 'selection.in', 'selection.out');
  of('clip.make', 'clip the stretch');
  of('edit.copy', 'copy, paste', 'edit.copy', 'edit.paste');
  if (edit) {
    of('edit.pieceEarlier', 'move the piece', 'edit.pieceEarlier', 'edit.pieceLater');
    of('edit.remove', 'remove the stretch or piece');
    of('edit.render', 'render');
  } else {
    of('transcribe.here', 'transcribe');
    fixed('cutting', 'drag a clip out', ['Alt', '+', 'drag']);
  }
  of('mark.highlight', 'highlight here');
  of('mark.chapter', 'chapter here');
  of('mark.rename', 'rename');
  of('mark.remove', 'remove');
  row('marks', 'move a frame', [[...first('frame.back'), ...first('frame.forward')]]);
  of('frame.back10', 'move ten frames', 'frame.back10', 'frame.forward10');
  row('marks', 'move 5 s or 10 s', [
    [...first('seek.back5'), ...first('seek.forward5')],
    [...first('seek.back10'), ...first('seek.forward10')],
  ]);
  of('mute.toggle', 'mute');
  of('captions.toggle', 'captions');
  of('fullscreen.toggle', 'full screen');
  of('undo', 'undo');
  of('redo', 'redo');
  fixed('more', 'deselect', ['Esc']);

  return LEGEND_GROUPS.map(([group, heading]) => ({
    group,
    heading,
    rows: rows.filter(([g]) => g === group).map(([, r]) => r),
  })).filter((s) => s.rows.length > 0);
}
