// The player loop every player view installs for its life: once an animation frame it reads
// the player into the time display, gives the document store the player's fps, time and
// playing, and notes the time in the navigation history whenever it changed.
import type { DocRef } from '$lib/client/doc';
import type { Left } from '$lib/stores/history.svelte';
import type { DisplayPlayer, TimeDisplay } from './timeDisplay.svelte';

export interface LoopDeps {
  display: TimeDisplay;
  doc(): DocRef | null;
  // The player's state now, or none while there is no player to read.
  player(): DisplayPlayer | null;
  // While true only the sound is read: the display keeps the time it was given.
  holdTime?(): boolean;
  // Called with the player's state every frame, after it was read.
  each?(p: DisplayPlayer): void;
  // Whether to remember the place now; yes by default.
  noted?(): boolean;
  marks: { isOf(doc: DocRef | null): boolean; fps: number; now: number; playing: boolean };
  history: { note(doc: DocRef | null, fields: Left): void };
  frame?: (run: () => void) => number;
  cancel?: (id: number) => void;
}

// Answers the stop.
export function playerLoop(d: LoopDeps): () => void {
  const frame = d.frame ?? requestAnimationFrame;
  const cancel = d.cancel ?? cancelAnimationFrame;
  let lastNow: number | null = null;
  let id = 0;
  const run = () => {
    const p = d.player();
    if (p) {
      if (d.holdTime?.()) d.display.readSound(p);
      else d.display.read(p);
      d.each?.(p);
    }
    const doc = d.doc();
    const { display, marks } = d;
    if (marks.isOf(doc)) {
      marks.fps = display.fps;
      if (marks.now !== display.actual) marks.now = display.actual;
      if (marks.playing !== display.playing) marks.playing = display.playing;
    }
    if (display.now !== lastNow && (d.noted?.() ?? true)) {
      lastNow = display.now;
      d.history.note(doc, { time: display.now });
    }
    id = frame(run);
  };
  id = frame(run);
  return () => cancel(id);
}
