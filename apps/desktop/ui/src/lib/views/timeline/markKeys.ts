// The mark keys both pages share: rename the selected chapter or highlight, move the selected
// mark or selection edge by frames (the player following it), deselect and remove.
import { keys } from '$lib/keys';
import { frameSteps, isEscape } from '$lib/keys/handling';
import { marks } from '$lib/stores';
import { seekTarget } from '$lib/timeline/math';

export interface MarkKeysPlayer {
  fps: number;
  length: number;
  pause: () => void;
  seekTo: (t: number) => void;
}

// Answers whether it handled the event; the page goes on with its own keys otherwise.
export function handleMarkKeys(e: KeyboardEvent, player: MarkKeysPlayer): boolean {
  const selected = marks.selected === null ? undefined : marks.all.find((m) => m.id === marks.selected);
  if (selected && selected.kind !== 'cut' && keys.is(e, 'mark.rename')) {
    marks.editing = selected.id;
    return true;
  }
  if (isEscape(e) && marks.selection) {
    marks.clearSelection();
    return true;
  }
  if (selected || (marks.selection && marks.selectedEdge)) {
    const frames = frameSteps(e, player.fps, keys);
    if (frames !== undefined) {
      player.pause();
      const t = marks.nudgeSelected(frames, player.fps, player.length);
      if (t !== null) player.seekTo(seekTarget(t, player.fps, player.length));
      return true;
    }
  }
  if (selected) {
    if (isEscape(e)) {
      marks.selected = null;
      return true;
    }
    if (keys.is(e, 'mark.remove')) {
      // A held key removes one mark, not every mark it repeats over.
      if (!e.repeat) void marks.remove(selected.id);
      return true;
    }
  }
  return false;
}
