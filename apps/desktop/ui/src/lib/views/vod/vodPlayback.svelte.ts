// The VOD page's player: which one the VOD plays in, starting it at a time and play state,
// seeking before and after it exists, a new player carrying on when the kind changes, the
// bar's sound and speed before a player runs, the captions, and each frame's reading of the
// player into the time display, the marks and the history. The panel's effects call it, in
// their own order; it has none of its own.
import { untrack } from 'svelte';
import { client, events } from '$lib/client';
import type { DocRef } from '$lib/client/doc';
import type { Vod } from '$lib/client/records';
import { clips, history, marks, playerProbe, toasts, videoDownloads } from '$lib/stores';
import { hasMedia, onOtherSite, siteLabel } from '$lib/util/sites';
import type { CaptionLine } from '$lib/views/player/captions';
import { playedBy, playerKind, type Playing } from '$lib/views/player/kinds';
import { NO_FILE_YET, toggleMute, type Player } from '$lib/views/player/player';
import { playerChoices } from '$lib/views/player/remembered';
import { takeoverAllowed } from '$lib/views/player/takeover';
import { TimeDisplay, type DisplayPlayer } from '$lib/views/player/timeDisplay.svelte';
import { panelNotes } from './panel';

export interface PlaybackContext {
  readonly vod: Vod;
}

function read(p: Player): DisplayPlayer {
  return {
    time: p.time,
    playing: p.playing,
    shown: p.shown,
    fps: p.fps,
    settled: p.settled,
    volume: p.volume ? { volume: p.volume.volume, muted: p.volume.muted } : undefined,
    rate: p.rate?.get(),
  };
}

export class VodPlayback {
  readonly doc: DocRef;
  readonly display: TimeDisplay;
  readonly site = $derived(siteLabel(this.vod));

  // Which player: another site's video downloading into a file that plays as it grows plays
  // here already; one that plays only once complete waits.
  readonly download = $derived(videoDownloads.progress.get(this.vod.id));
  private readonly playsOnceIn = $derived(videoDownloads.playsOnceIn.has(this.vod.id));
  private readonly growing = $derived(videoDownloads.growing(this.vod.id));
  readonly kind = $derived(playerKind(this.vod, this.growing));
  readonly hasFile = $derived(hasMedia(this.vod) || !!this.vod.source_path);
  // A running player keeps its kind; a later answer of the probe changes only the next start.
  startedBy = $state<Playing | null>(null);
  readonly by = $derived(this.startedBy ?? playedBy(this.vod, playerProbe.value === true, this.growing));

  started = $state<{ time: number; play: boolean; opens: boolean } | null>(null);
  player = $state<Player | null>(null);
  private pending: { time: number; play: boolean } | null = null;
  error = $state<string | null>(null);
  soundOnly = $state(false);
  // A started local player's picture size: the box then takes the video's own shape.
  ownSize = $state<{ width: number; height: number } | null>(null);
  captions = $state<CaptionLine[] | null>(null);
  captionsOn = $state(playerChoices.captions);
  byFrame = $state(playerChoices.timeByFrame);
  fullscreen = $state(false);
  duration = $state(0);
  private playerDraws = $state(false);
  private takeoverPossible = $state(false);
  refused = $state(false);
  private mutedBefore = $state(false);
  // Play as soon as the VOD has a player: Play was pressed to download it.
  private playWhenIn = false;
  private gone = false;
  private refusalToast: number | null = null;
  private lastNow = -1;

  readonly captionsAvailable = $derived(this.captions ? this.captions.length > 0 : this.vod.transcribed !== 'none');
  // Before a player runs: the local players draw captions, and so do site players taken over.
  readonly drawsCaptions = $derived(
    this.player
      ? this.playerDraws
      : this.kind === 'local' || ((this.by === 'youtube' || this.by === 'twitch') && this.takeoverPossible),
  );
  readonly stripLine = $derived.by(() => {
    if (this.drawsCaptions || !this.captionsOn || !this.captionsAvailable || !this.captions || !this.player) return '';
    const t = this.display.actual;
    return this.captions.find((l) => l.start <= t && t < l.end)?.text ?? '';
  });

  constructor(
    private readonly c: PlaybackContext,
    at: { time: number; play: boolean } | undefined,
  ) {
    const doc: DocRef = untrack(() => ({ kind: 'vod', id: c.vod.id }));
    this.doc = doc;
    this.display = new TimeDisplay(
      untrack(() => at?.time ?? history.bringBack(doc)?.time ?? history.lastSeen(doc)?.time ?? 0),
    );
    this.soundOnly = untrack(() => c.vod.audio_only);
    this.duration = untrack(() => c.vod.duration ?? 0);
  }

  // A getter, so the fields above read it only when first asked.
  get vod(): Vod {
    return this.c.vod;
  }

  start(time: number, play: boolean) {
    if (this.started || !this.by) return;
    this.startedBy = this.by;
    this.display.at(time);
    // The page's own element has nothing to play until the file is here.
    const opens = !(this.by === 'video' && !this.hasFile);
    this.started = { time, play, opens };
    if (!opens) this.error = NO_FILE_YET;
  }

  gotPlayer = (p: Player) => {
    if (this.gone) return p.destroy();
    this.player = p;
    this.error = null;
    this.playerDraws = p.drawsCaptions ?? false;
    if (this.mutedBefore) p.volume?.setMuted(true);
    const seek = this.pending;
    this.pending = null;
    if (seek) p.seek(seek.time, seek.play);
  };

  seek = (time: number, play?: boolean) => {
    const t = Math.max(0, this.duration > 0 ? Math.min(time, this.duration) : time);
    this.display.at(t);
    if (this.player) this.player.seek(t, play);
    else if (this.started) this.pending = { time: t, play: play ?? this.started.play };
    else this.start(t, play ?? false);
  };

  togglePlay = () => {
    if (this.player) this.player.togglePlay();
    else if (!this.started) this.start(this.display.now, true);
  };

  pause = () => {
    if (this.player?.playing) this.player.togglePlay();
  };

  // A new requested position.
  goTo(wanted: { time: number; play: boolean }) {
    if (this.started) this.seek(wanted.time, wanted.play);
    else {
      this.display.at(wanted.time);
      this.start(wanted.time, wanted.play);
    }
  }

  // Asked to play, the program's own player on a file (paused, so the picture shows), or the
  // player a download was started for.
  startOnArrival(playing: Playing | null, file: boolean, asked: boolean) {
    if (this.started || !playing) return;
    if (asked || this.playWhenIn) this.start(this.display.now, true);
    else if (playing === 'builtin' && file) this.start(this.display.now, false);
    this.playWhenIn = false;
  }

  // The kind changed: the new player carries on from the old one. The program's own player
  // follows a finished download by itself; the page's element needs the new file.
  readonly kindKey = $derived(
    `${this.kind}${this.kind === 'local' && this.startedBy !== 'builtin' ? `:${this.hasFile}` : ''}`,
  );

  kindChanged() {
    clips.open(this.vod.id, !this.hasFile);
    // Nothing while a start is still under way.
    if (this.started && (this.player || this.error)) this.restart();
  }

  private restart() {
    const p = this.player;
    const t = p ? p.time : this.display.now;
    const play = p ? p.playing : (this.started?.play ?? false);
    if (p?.volume) this.mutedBefore = p.volume.muted;
    p?.destroy();
    this.player = null;
    this.pending = null;
    this.error = null;
    this.started = null;
    this.startedBy = null;
    this.ownSize = null;
    this.start(t, play);
  }

  // A failed download forgets the wish to play it.
  forgetFailedWish() {
    if (videoDownloads.errors.has(this.vod.id)) this.playWhenIn = false;
  }

  downloadVideo = () => {
    this.playWhenIn = true;
    void videoDownloads.keep(this.vod.id);
  };

  // Whether a site player can be taken over decides who draws the captions before it runs.
  askTakeover() {
    const vod = this.vod;
    const site = this.by === 'youtube' || this.by === 'twitch';
    const possible = site && !vod.audio_only && (vod.duration ?? 0) > 0 && playerProbe.value === true;
    if (!possible) return;
    takeoverAllowed(client.embedTakeover).then((yes) => !this.gone && (this.takeoverPossible = yes));
  }

  // The site refusing to start on its own: a toast asks for a click in its player.
  showRefusal(now: boolean) {
    if (now && this.refusalToast === null)
      this.refusalToast = toasts.stay(`Press Play in ${this.site}'s player to start it.`);
    else if (!now && this.refusalToast !== null) {
      toasts.drop(this.refusalToast);
      this.refusalToast = null;
    }
  }

  // Before a player exists, the bar's sound and speed are the remembered choices.
  readonly sound = $derived.by(() => ({
    volume: this.display.volume,
    muted: this.display.muted,
    set: (v: number) => {
      if (this.player?.volume) return this.player.volume.set(v);
      playerChoices.volume = v;
      this.mutedBefore = v === 0;
      this.display.volume = v;
      this.display.muted = this.mutedBefore;
    },
    toggleMute: () => {
      if (this.player?.volume) return toggleMute(this.player.volume);
      if (this.mutedBefore && this.display.volume === 0) {
        playerChoices.volume = 1;
        this.display.volume = 1;
        this.mutedBefore = false;
      } else this.mutedBefore = !this.mutedBefore;
      this.display.muted = this.mutedBefore;
    },
  }));
  readonly speed = $derived.by(() =>
    this.player
      ? this.player.rate
        ? { rate: this.display.rate, set: (r: number) => this.player!.rate!.set(r) }
        : null
      : this.by === 'builtin' || this.by === 'video'
        ? { rate: this.display.rate, set: (r: number) => ((playerChoices.speed = r), (this.display.rate = r)) }
        : null,
  );

  toggleCaptions = () => {
    this.captionsOn = !this.captionsOn;
    playerChoices.captions = this.captionsOn;
  };

  toggleTimeFormat = () => {
    this.byFrame = !this.byFrame;
    playerChoices.timeByFrame = this.byFrame;
  };

  loadCaptions() {
    client.captions(this.vod.id).then(
      (lines: CaptionLine[]) => !this.gone && (this.captions = Array.isArray(lines) ? lines : []),
      (e: unknown) => console.error('captions', e),
    );
  }

  // The lines under the stage.
  readonly notes = $derived.by(() =>
    panelNotes({
      kind: this.kind,
      site: this.site,
      otherSite: onOtherSite(this.vod),
      progress: this.download,
      playsOnceIn: this.playsOnceIn,
      downloadError: videoDownloads.errors.get(this.vod.id),
      status: this.vod.status,
      time: this.display.now,
      playerError: this.error,
      localSource: !!this.vod.source_path,
      keptMedia: this.vod.media,
    }),
  );

  // What every player is given.
  readonly common = $derived({
    captions: this.captions,
    captionsOn: this.captionsOn && this.captionsAvailable,
    fullscreen: this.fullscreen,
    onplayer: this.gotPlayer,
  });
  onerror = (text: string | null) => (this.error = text);

  // While the panel is mounted: this VOD's marks, clips and captions, the remembered speed and
  // volume, each frame's reading of the player, and the panel's keys.
  mount(onKey: (e: KeyboardEvent) => void): () => void {
    marks.open(this.vod.id);
    clips.open(this.vod.id, !this.hasFile);
    videoDownloads.start();
    this.loadCaptions();
    const offVod = events.vod((v: Vod) => v.id === this.vod.id && this.loadCaptions());
    const speedNow = playerChoices.speed;
    if (speedNow !== undefined) this.display.rate = speedNow;
    this.display.volume = playerChoices.volume ?? 1;
    let frame = 0;
    const loop = () => {
      this.frame();
      frame = requestAnimationFrame(loop);
    };
    frame = requestAnimationFrame(loop);
    window.addEventListener('keydown', onKey);
    return () => {
      this.gone = true;
      cancelAnimationFrame(frame);
      window.removeEventListener('keydown', onKey);
      offVod.then(
        (stop) => stop(),
        () => {},
      );
      if (this.refusalToast !== null) toasts.drop(this.refusalToast);
      if (clips.asking) clips.answer(false);
      this.player?.destroy();
    };
  }

  // The player's state into the display, the marks and the history.
  private frame() {
    const p = this.player;
    const display = this.display;
    if (p) {
      display.read(read(p));
      if (p.duration && p.duration > 0) this.duration = p.duration;
      this.playerDraws = p.drawsCaptions ?? false;
      this.refused = p.refused ?? false;
    } else this.refused = false;
    if (marks.isOf(this.doc)) {
      marks.fps = display.fps;
      if (marks.length !== this.duration) marks.length = this.duration;
      if (marks.now !== display.actual) marks.now = display.actual;
      if (marks.playing !== display.playing) marks.playing = display.playing;
    }
    if (display.now !== this.lastNow) {
      this.lastNow = display.now;
      history.note(this.doc, { time: display.now });
    }
  }
}
