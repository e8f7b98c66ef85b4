// The program's answers and event payloads as the page reads them, so that a misspelt field
// fails the type check instead of reading as undefined. Keys are the program's (snake_case);
// each record follows the command's own writer in apps/desktop/commands and core/rows.
import type { DocRef } from './doc';

export type StretchStatus = 'queued' | 'downloading' | 'ready' | 'transcribing' | 'paused' | 'done' | 'error' | 'none';

// A VOD as list_vods and the `vod` event give it.
export interface Vod {
  id: number;
  platform: string;
  platform_id: string;
  url: string;
  title: string;
  channel: string | null;
  channel_login: string | null;
  channel_url: string | null;
  duration: number | null;
  thumbnail: string | null;
  published: string | null;
  started_at: string | null;
  status: StretchStatus;
  progress: number;
  error: string | null;
  stretch: number | null;
  transcribed: 'none' | 'some' | 'all';
  waiting: number;
  added_at: number;
  note: string | null;
  thumb: string | null;
  source_path: string | null;
  received: boolean;
  media: boolean;
  audio_only: boolean;
  outdated: boolean;
  chat: 'pending' | 'done' | 'none' | 'failed';
  chat_error: string | null;
  listed: boolean;
  annotations: 'unknown' | 'none' | 'available';
  annotations_newer: boolean;
  partial: boolean;
}

// One stretch of transcription work, as transcript_stretches gives it; end null is to the end.
export interface Stretch {
  id: number;
  vod_id: number;
  start: number;
  end: number | null;
  status: StretchStatus;
  progress: number;
  reached: number | null;
  error: string | null;
  model: string | null;
}

// One key of library_order's answer: a VOD or an edit.
export type LibraryItem = DocRef;

// library_problem: the error that kept the library from opening, or null.
export type LibraryProblem = string | null;

// The settings record of settings.json, every key present.
export interface Settings {
  device: 'cpu' | 'gpu';
  theme: 'system' | 'light' | 'dark';
  emote_providers: { id: string; on: boolean }[];
  video_height: number | null;
  clip_format: 'mp4' | 'mov';
  clip_codec: string | null;
  clip_quality: string | null;
  key_bindings: Record<string, string[]>;
  show_keys: boolean;
  ask_for_annotations: boolean;
  load_cast_pictures: boolean;
  ask_before_downloading: boolean;
  suggest_mov_for_resolve: boolean;
  use_wrenfeed: 'ask' | 'always' | 'never' | null;
  ask_to_use_wrenfeed: boolean;
}

export type Theme = Settings['theme'];

// setup_status: what the first-run setup has put in place.
export interface SetupStatus {
  yt_dlp: boolean;
  yt_dlp_managed: boolean;
  ffmpeg: boolean;
  ffmpeg_managed: boolean;
  model: boolean;
  js_runtime: boolean;
  js_runtime_managed: boolean;
  can_install_tools: boolean;
  model_bytes: number;
  running: boolean;
}

export type SetupItem = 'yt-dlp' | 'ffmpeg' | 'model' | 'deno';

// The progress of a long download (setup, the GPU add-on, a yt-dlp update); `item` names
// the setup item when the record comes from the setup.
export interface Progress {
  item?: string;
  step: string;
  done: number;
  total: number | null;
  file_done: number;
  file_size: number | null;
  part: number;
  parts: number;
}

// setup-done and gpu-done: null when the run finished, else the error text.
export type DoneText = string | null;

// gpu_status.
export interface GpuStatus {
  gpu: { name: string; total_mb: number; free_mb: number } | null;
  supported: boolean;
  worker: boolean;
  installed: boolean;
  installing: boolean;
  progress: Progress | null;
  min_free_mb: number;
  download_bytes: number;
}

// vod-progress: [vod id, stretch id, status, fraction].
export type VodProgress = [number, number, StretchStatus, number];

// received: a handed-over file opened as a VOD, or not used.
export type Received = { kind: 'open'; vod: number } | { kind: 'failed'; name: string; why: string };

// The shell's updater: what its check found (null when there is nothing newer).
export interface UpdateFound {
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

// larkspool://update-progress while an update downloads.
export type UpdateProgress =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

// missing_clip_codecs: the clip codecs the ffmpeg in use can't make, and whether it is the
// program's own.
export interface MissingCodecs {
  missing: string[];
  own: boolean;
}

// A clip as list_clips, the clip commands and the `clip` event give it.
export interface Clip {
  id: number;
  vod_id: number;
  start: number;
  end: number;
  title: string | null;
  status: 'waiting' | 'cutting' | 'ready' | 'error';
  error: string | null;
  file_path: string | null;
  shown: boolean;
  revision?: number;
  bar: DocRef | null;
  length: number;
  plain: boolean;
  encoding: { codec: string; quality: string } | null;
}

// An edit as list_edits, get_edit and the `edit` event give it.
export interface Edit {
  id: number;
  title: string;
  status: 'waiting' | 'cutting' | 'ready' | 'error' | string;
  file_path: string | null;
  error: string | null;
  revision: number;
  current: boolean;
  encoding: { codec: string; quality: string } | null;
  pieces: number;
  length: number;
  vod_ids: number[];
  ranges: { vod_id: number; start: number; end: number }[];
  snippet_of: DocRef | null;
}

export interface Piece {
  id: number;
  edit_id: number;
  vod_id: number;
  start: number;
  end: number;
  title: string | null;
  struck: [number, number][];
  vod_title: string;
  hole: boolean;
  group: { id: number; title: string | null } | null;
}

// What get_edit and every edit change answer.
export interface EditAnswer {
  edit: Edit;
  pieces: Piece[];
}

// footage-progress: how far a VOD's footage for edits has come.
export interface FootageProgress {
  vod_id: number;
  from: number;
  to: number;
  progress: number;
  usable?: number | null;
}

// One background job of list_jobs and the `jobs` event.
export interface Job {
  kind: 'clip' | 'edit' | 'erase' | 'receive';
  id: number;
  label: string;
  running: boolean;
  progress: number | null;
}

export type MarkKind = 'cut' | 'chapter' | 'highlight';

// A mark as list_marks and edit_marks give it.
export interface Mark {
  id: number;
  vod_id: number;
  kind: MarkKind;
  start: number;
  text: string | null;
  end: number | null;
  category?: string | null;
  note?: string | null;
  cast?: string[];
  icon?: string | null;
  source: string;
}

// An undo or redo step taken: the document it changed and its label; null when there was
// nothing to take.
export interface UndoStep {
  doc: DocRef;
  label: string;
  revision: number;
}

// add_vod: the VOD the link names, and whether this call added it.
export interface AddedVod {
  vod: Vod;
  created: boolean;
}

// add_files: the VODs the files made, and one error text per file that made none.
export interface AddedFiles {
  vods: Vod[];
  errors: string[];
}

// One line of captions and edit_captions.
export interface CaptionLine {
  start: number;
  end: number;
  text: string;
}

// The built-in player's state, as the transport commands, player_open and player-time give it.
export interface StateReport {
  seq?: number;
  time: number;
  playing: boolean;
  running: boolean;
  speed: number;
  shown: number | null;
  waiting: boolean;
  fps: number | null;
}

// player_open and player_open_edit: the frame rate under time 0 (null unknown), the
// timeline's end and the state after the seek (null when no player is open by then).
export interface OpenAnswer {
  fps: number | null;
  duration: number;
  // The picture's size at the start, when the program knows it.
  width?: number | null;
  height?: number | null;
  status: StateReport | null;
}

// One entry of player_plan, in edit time.
export interface PlanEntry {
  at: number;
  length: number;
  piece_id: number | null;
  footage: boolean;
}

// annotations_offer.
export interface Offer {
  available: 'available' | 'unknown' | 'none';
  up_to_date: boolean;
  local_transcript: boolean;
  newer: boolean;
}

// check_annotations: whether the service was asked, whether the VOD's site is covered, and
// the offer when it was asked.
export interface AnnotationsCheck {
  asked: boolean;
  can_have: boolean;
  offer: Offer | null;
}

// check_library_annotations: the filter refresh's answer (`confirmed`: the VODs asked about
// one by one).
export interface LibraryAnnotationsCheck {
  asked: boolean;
  confirmed: number;
  found: number[];
  newer: number[];
}

// One item of copy_items' answer.
export interface Copied {
  kind: string;
  title: string;
  length: number;
  pieces: number;
  first: { vodId: number; vodTitle: string; start: number; end: number } | null;
}

// paste_items: the clips made and found, the edit as it now stands for a timeline paste, the
// span pasted, and how many pieces were dropped (their VOD gone) or refused (another VOD's).
export interface Pasted {
  clips: Clip[];
  found: Clip[];
  view: EditAnswer | null;
  span: [number, number] | null;
  dropped: number;
  refused: number;
}
