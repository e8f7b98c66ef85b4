// The player panel's rules in words and numbers: when the page is too short for the picture
// and the transcript at once, the line after the actions, the transcribe menu's lead entry,
// the notes under the stage and the stretches the timeline lights while an action is pointed.
import type { Edge, Range } from '$lib/stores/marks.svelte';
import type { PlayerKind } from '$lib/views/player/kinds';
import { FORMAT_ERROR, PLAY_ERROR } from '$lib/views/player/player';
import { transcribeChoices } from '$lib/util/stretches';
import { cantPlayText, formatSpan, formatTime, formatTimeFine, withCause } from '$lib/util/text';

// The main column is too short for the picture and 200 px of transcript under it.
export function shortLayout(width: number, height: number, pictureMax: number): boolean {
  if (width <= 0 || height <= 0) return false;
  return height - 200 - Math.min((width * 9) / 16, pictureMax) < 200;
}

const spanWithLength = (r: Range) => `${formatSpan(r.start, r.end)} (${formatTime(r.end - r.start)})`;

export interface ContextState {
  transcribeError: string | null;
  // A site's player says its time only roughly.
  local: boolean;
  selection: Range | null;
  selectedEdge: Edge | null;
  mark: { start: number; text: string | null } | null;
  // The stretch at the playhead, when cuts stand at both its ends.
  current: Range | null;
}

export function contextLine(s: ContextState): string {
  if (s.transcribeError) return s.transcribeError;
  const about = s.local ? '' : '≈ ';
  if (s.selection && s.selectedEdge)
    return about + formatTimeFine(s.selectedEdge === 'start' ? s.selection.start : s.selection.end, 2);
  if (s.selection) return about + spanWithLength(s.selection);
  if (s.mark) return about + formatTimeFine(s.mark.start, 2) + (s.mark.text ? ` · ${s.mark.text}` : '');
  if (s.current) return about + spanWithLength(s.current);
  return '';
}

// The panel's own Transcribe action, first in the transcribe menu.
export function leadEntry(selecting: boolean, transcribed: 'none' | 'some' | 'all'): { label: string; title: string } {
  if (selecting) return { label: 'Transcribe selection', title: 'Transcribe the selection, replacing any lines there' };
  if (transcribed === 'some') return { label: 'Transcribe the rest', title: "Transcribe what isn't transcribed yet" };
  if (transcribed === 'all')
    return { label: 'Transcribe again…', title: 'Transcribe the whole VOD again, replacing its transcript' };
  return { label: 'Transcribe VOD', title: 'Transcribe the whole VOD' };
}

export interface NotesState {
  kind: PlayerKind;
  site: string;
  otherSite: boolean;
  // The video download: its fraction while it runs, whether it plays only once complete, and
  // why the last one failed.
  progress: number | undefined;
  playsOnceIn: boolean;
  downloadError: string | undefined;
  status: string;
  time: number;
  playerError: string | null;
  localSource: boolean;
  keptMedia: boolean;
}

// `open`: the note offers to open the VOD's file in the user's own video player.
export interface Note {
  text: string;
  error: boolean;
  open: boolean;
}

const percent = (p: number) => `${Math.floor(p * 100)}%`;

export function panelNotes(s: NotesState): Note[] {
  const notes: Note[] = [];
  const say = (text: string, error = false, open = false) => notes.push({ text, error, open });
  if (s.kind !== 'none') {
    if (s.progress !== undefined && s.playsOnceIn)
      say(`Downloading the video, ${percent(s.progress)}. It plays once it's in.`);
  } else if (s.progress !== undefined || s.status === 'downloading') {
    say(`Downloading the video${s.progress ? `, ${percent(s.progress)}` : ''}. It plays once it's in.`);
  } else if (s.downloadError) {
    say(withCause("Couldn't download the video", s.downloadError, 'Press Play to try again.'), true);
  } else if (s.otherSite) {
    say('Press Play to download the video and watch it here.');
  } else {
    say(
      `${s.site} doesn't offer an embeddable VOD player. Use “Open on ${s.site}” to watch from ${formatTime(s.time)}.`,
    );
  }
  if (s.playerError) {
    if (s.localSource) say(s.playerError, true, true);
    else if (s.keptMedia && (s.playerError === FORMAT_ERROR || s.playerError === PLAY_ERROR))
      say(`${s.playerError} ${cantPlayText} Meanwhile, use “Open on ${s.site}”.`, true);
    else say(s.playerError, true);
  }
  return notes;
}

export interface MenuLight {
  // The entry under the pointer: "lead", a choice's key, or null.
  pointed: string | null;
  from: number;
  duration: number | null;
  // What the lead entry would transcribe.
  lead: Range[];
}

// What the timeline lights: the pointed entry of an open transcribe menu, else what Clip would
// clip while the pointer is over it.
export function highlightRanges(menu: MenuLight | null, clipping: Range | null): Range[] {
  if (menu?.pointed === 'lead') return menu.lead;
  if (menu?.pointed) {
    const c = transcribeChoices(menu.from, menu.duration).find((x) => x.key === menu.pointed);
    const end = c ? (c.end ?? menu.duration) : null;
    return c && end !== null && end > c.start ? [{ start: c.start, end }] : [];
  }
  return clipping && clipping.end > clipping.start ? [clipping] : [];
}
