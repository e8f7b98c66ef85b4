// The open edit's player and what the time display shows: the program's player once it is
// there, its plan of the edit, seeking (held as a start time until the plan is there), the
// edit's captions, sound and speed. A late answer never lands on another edit or player.
import { mount, unmount } from 'svelte';
import { client } from '$lib/client';
import type { DocRef } from '$lib/client/doc';
import { edits, history, marks } from '$lib/stores';
import { asText } from '$lib/util/text';
import { lineAt, type CaptionLine } from '$lib/views/player/captions';
import { driverCommands } from '$lib/views/player/driverCommands';
import { EditPlayer } from '$lib/views/player/editPlayer';
import { playerLoop } from '$lib/views/player/loop';
import { toggleMute } from '$lib/views/player/player';
import { playerChoices } from '$lib/views/player/remembered';
import Screen from '$lib/views/player/Screen.svelte';
import { TimeDisplay } from '$lib/views/player/timeDisplay.svelte';
import type { OpenEdit } from './openEdit.svelte';
import { NO_PLAYER } from './texts';

export class EditPlayback {
  readonly display = new TimeDisplay(0);
  player = $state<EditPlayer | null>(null);
  message = $state<string | null>(null);
  fullscreen = $state(false);
  byFrame = $state(playerChoices.timeByFrame);
  captionsOn = $state(playerChoices.captions);
  captions = $state<CaptionLine[] | null>(null);
  readonly captionsAvailable = $derived(!!this.captions && this.captions.length > 0);
  readonly caption = $derived(this.captionsOn ? lineAt(this.captions, this.display.actual) : null);

  // Opening another edit: its own start time, once its plan is there.
  pending = $state<number | null>(null);
  private noting: number | null = null;
  private lastEdit: number | null = null;
  private plans = 0;
  private captionReads = 0;

  readonly sound = $derived(
    this.player
      ? {
          volume: this.display.volume,
          muted: this.display.muted,
          set: (v: number) => this.player!.volume.set(v),
          toggleMute: () => toggleMute(this.player!.volume),
        }
      : null,
  );
  readonly speed = $derived(
    this.player ? { rate: this.display.rate, set: (r: number) => this.player!.rate.set(r) } : null,
  );

  constructor(private readonly open: OpenEdit) {}

  // Another edit opened: it starts where it was left. False when it is the same edit.
  opened(id: number): boolean {
    if (id === this.lastEdit) return false;
    this.lastEdit = id;
    this.player?.pause();
    const d: DocRef = { kind: 'edit', id };
    this.pending = history.bringBack(d)?.time ?? history.lastSeen(d)?.time ?? 0;
    this.noting = null;
    this.display.at(this.pending);
    this.open.plan = [];
    return true;
  }

  askPlan(p: EditPlayer, id: number) {
    const n = ++this.plans;
    p.plan(id, this.pending ?? this.display.now).then(
      (entries) => {
        if (n !== this.plans || p !== this.player || this.open.edit?.id !== id) return;
        this.open.plan = entries;
        if (this.pending !== null && entries.length > 0) {
          const t = this.pending;
          this.pending = null;
          p.seek(t, false);
          this.display.at(t);
          this.noting = id;
        }
      },
      (e: unknown) => n === this.plans && (edits.error = asText(e)),
    );
  }

  seek(t: number, play?: boolean) {
    const length = this.open.length;
    const time = Math.max(0, length > 0 ? Math.min(t, length) : t);
    this.display.at(time);
    const doc = this.open.doc;
    if (this.pending !== null || !this.player) {
      this.pending = time;
      if (doc) history.note(doc, { time });
    } else this.player.seek(time, play);
  }
  readonly pause = () => this.player?.pause();
  readonly togglePlay = () => this.player?.togglePlay();

  // A time the edit store wants: there, playing unless told not to.
  seekWanted(w: { time: number; play?: boolean }) {
    if (this.pending !== null || !this.player) this.seek(w.time);
    else this.seek(w.time, w.play !== false);
  }

  // Asked again with every change of the edit.
  readCaptions(id: number) {
    const n = ++this.captionReads;
    client.editCaptions(id).then(
      (lines: CaptionLine[]) => n === this.captionReads && (this.captions = Array.isArray(lines) ? lines : []),
      (e: unknown) => console.error('captions', e),
    );
  }
  readonly toggleCaptions = () => {
    this.captionsOn = !this.captionsOn;
    playerChoices.captions = this.captionsOn;
  };
  readonly toggleTimeFormat = () => {
    this.byFrame = !this.byFrame;
    playerChoices.timeByFrame = this.byFrame;
  };

  // The player in its frame, if the program has one, and the loop that follows it. Returns
  // what ends both.
  start(host: () => HTMLElement | undefined): () => void {
    let gone = false;
    client.playerAvailable().then(
      (yes: unknown) => {
        if (gone) return;
        const h = host();
        if (yes !== true || !h) return void (this.message = NO_PLAYER);
        this.player = new EditPlayer(
          {
            commands: { ...driverCommands, playerOpenEdit: client.playerOpenEdit, playerPlan: client.playerPlan },
            mountScreen: (target) => {
              const screen = mount(Screen, { target });
              return () => void unmount(screen);
            },
            onerror: (text) => (this.message = text),
            choices: playerChoices,
          },
          h,
        );
      },
      (e: unknown) => !gone && (edits.error = asText(e)),
    );
    const stopLoop = playerLoop({
      display: this.display,
      doc: () => this.open.doc,
      player: () => {
        const p = this.player;
        return (
          p && {
            time: p.time,
            playing: p.playing,
            shown: p.shown,
            fps: p.fps,
            settled: p.settled,
            volume: p.volume,
            rate: p.rate.get(),
          }
        );
      },
      // Until the plan is there, the display keeps the start time it is going to.
      holdTime: () => this.pending !== null,
      noted: () => !!this.open.doc && this.noting === this.open.doc.id,
      marks,
      history,
    });
    return () => {
      gone = true;
      stopLoop();
    };
  }

  destroy() {
    this.player?.destroy();
  }
}
