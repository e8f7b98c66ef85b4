// The command client: at least one method for every command of the program's table, and the
// only way the page reaches the program. Each method sends its arguments under the command's
// own keys and answers the bridge's promise; a rejection is the program's one text,
// unchanged. Six read answers are kept per VOD. Each method answers its command's record
// from records.ts (null for a command that answers nothing, `unknown` for an answer with no
// record yet), so a field renamed on either side fails the type check.
import { AnswerCache } from './cache';
import { readPreview, readStoryboardFrame } from './bytes';
import type { DocRef } from './doc';
import type {
  AddedFiles,
  AddedVod,
  AnnotationsCheck,
  CaptionLine,
  Clip,
  Copied,
  Edit,
  EditAnswer,
  GpuStatus,
  Job,
  LibraryAnnotationsCheck,
  LibraryItem,
  LibraryProblem,
  Mark,
  MissingCodecs,
  Offer,
  OpenAnswer,
  Pasted,
  PlanEntry,
  Settings,
  SetupStatus,
  StateReport,
  Stretch,
  UndoStep,
  Vod,
} from './records';

export interface Bridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeBytes(command: string, bytes: Uint8Array, headers?: Record<string, string>): Promise<unknown>;
}

// A value the page hands back to the program as it received it (a view, a clipboard item).
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Answer = any;

export type Range = [number, number];

export interface Overlay {
  pixels: Uint8Array | Uint8ClampedArray;
  rect: { x: number; y: number; width: number; height: number };
  size: [number, number];
  // The picture itself, for a screen that draws overlays in the page.
  canvas?: HTMLCanvasElement;
}

export const chatWindowKey = (from: number, to: number, cap: number) => `chat window ${from} ${to} ${cap}`;
export const chatOverviewKey = (duration: number, bins: number, events: boolean) =>
  `chat overview ${duration} ${bins} ${events}`;

export function makeClient(
  bridge: Bridge,
  cache: AnswerCache,
  view: () => [number, number] = () => [window.innerWidth, window.innerHeight],
) {
  const call = <T = unknown>(name: string, args?: Record<string, unknown>) => bridge.invoke(name, args) as Promise<T>;
  const send = <T = unknown>(name: string, body: Uint8Array, headers?: Record<string, string>) =>
    bridge.invokeBytes(name, body, headers) as Promise<T>;
  const bytes = (name: string, args: Record<string, unknown>) =>
    call<ArrayBuffer>(name, args).then((b) => new Uint8Array(b));
  const forgetMarks = () => cache.forget('all', (k) => k === 'marks');
  // Marks change: every VOD's kept marks go before any answer can arrive, and again once
  // the command settled.
  const marksRefresh = <T>(name: string, args: Record<string, unknown>) => {
    forgetMarks();
    const p = call<T>(name, args);
    p.then(forgetMarks, forgetMarks);
    return p;
  };

  return {
    libraryProblem: () => call<LibraryProblem>('library_problem'),
    setLibraryAside: () => call<string>('set_library_aside'),
    showLibrary: () => call<null>('show_library'),
    setupStatus: () => call<SetupStatus>('setup_status'),
    runSetup: () => call<null>('run_setup'),
    cancelSetup: () => call<null>('cancel_setup'),
    selfUpdatable: () => call<boolean>('self_updatable'),
    dataDir: () => call<string>('data_dir'),
    openDataDir: () => call<null>('open_data_dir'),
    quit: () => call<null>('quit_app'),
    addVod: (url: string, ticket: number) => call<AddedVod>('add_vod', { url, ticket }),
    cancelAdd: (ticket: number) => call<null>('cancel_add', { ticket }),
    addFiles: (paths: string[]) => call<AddedFiles>('add_files', { paths }),
    mediaExtensions: () => call('media_extensions'),
    showFile: (id: number) => call<null>('show_file', { id }),
    openFile: (id: number) => call<null>('open_file', { id }),
    mediaUrl: (id: number) => call<string>('media_url', { id }),
    peaks: (id: number) => bytes('peaks', { id }),
    frameRate: (id: number) => call('frame_rate', { id }),
    captions: (vodId: number) => cache.cached(vodId, 'captions', () => call<CaptionLine[]>('captions', { vodId })),
    editCaptions: (id: number) => call<CaptionLine[]>('edit_captions', { id }),
    editLines: (id: number) => call('edit_lines', { id }),
    removeStretch: (id: number, from: number, to: number) => call<EditAnswer>('remove_stretch', { id, from, to }),
    listClips: (vodId: number) => call<Clip[]>('list_clips', { vodId }),
    editClips: (id: number) => call<Clip[]>('edit_clips', { id }),
    addEditClip: (editId: number, from: number, to: number, shown = true) =>
      call<Clip>('add_edit_clip', { editId, from, to, shown }),
    addEditClips: (editId: number, ranges: Range[]) => call<Clip[]>('add_edit_clips', { editId, ranges }),
    listMarks: (vodId: number) => cache.cached(vodId, 'marks', () => call<Mark[]>('list_marks', { vodId })),
    importAnnotationsFile: (path: string) => call('import_annotations_file', { path }),
    checkAnnotations: (vodId: number) => call<AnnotationsCheck>('check_annotations', { vodId }),
    checkLibraryAnnotations: () => call<LibraryAnnotationsCheck>('check_library_annotations'),
    annotationsOffer: (vodId: number) => call<Offer | null>('annotations_offer', { vodId }),
    fetchAnnotations: (vodId: number) => call('fetch_annotations', { vodId }),
    avatarBase: () => call('avatar_base'),
    vodAnnotations: (vodId: number) => call('vod_annotations', { vodId }),
    streamerCard: (id: string) => call('streamer_card', { id }),
    streamerIndex: () => call('streamer_index'),
    refreshDetails: (vodId: number) => call<Vod | null>('refresh_details', { vodId }),
    editMarks: (id: number) => call<Mark[]>('edit_marks', { id }),
    addEditMark: (editId: number, time: number, kind = 'cut', text: string | null = null) =>
      call<Mark>('add_edit_mark', { editId, time, kind, text }),
    addMark: (vodId: number, time: number, kind = 'cut', text: string | null = null) =>
      marksRefresh<Mark>('add_mark', { vodId, time, kind, text }),
    setMarkText: (id: number, text: string | null) => marksRefresh<null>('set_mark_text', { id, text }),
    setView: (view: Answer) => call<null>('set_view', { view }),
    undo: (view: Answer) => marksRefresh<UndoStep | null>('undo', { view }),
    redo: (view: Answer) => marksRefresh<UndoStep | null>('redo', { view }),
    playerAvailable: () => call<boolean>('player_available'),
    playerOpen: (id: number, at: number, play: boolean) => call<OpenAnswer>('player_open', { id, at, play }),
    playerOpenEdit: (id: number, at: number, play: boolean) => call<OpenAnswer>('player_open_edit', { id, at, play }),
    playerPlan: (id: number) => call<PlanEntry[]>('player_plan', { id }),
    playerClose: () => call<null>('player_close'),
    footageBytes: () => call<number>('footage_bytes'),
    clearFootage: () => call<null>('clear_footage'),
    playerPlay: () => call<StateReport>('player_play'),
    playerPause: () => call<StateReport>('player_pause'),
    playerSeek: (time: number, play: boolean) => call<StateReport>('player_seek', { time, play }),
    playerStep: (frames: number) => call<StateReport>('player_step', { frames }),
    playerSetSpeed: (speed: number) => call<StateReport>('player_set_speed', { speed }),
    playerSetVolume: (volume: number) => call<null>('player_set_volume', { volume }),
    // No overlay sends an empty body and no header, which removes the overlay.
    setScreenOverlay: (overlay: Overlay | null) =>
      overlay
        ? bridge.invokeBytes(
            'set_screen_overlay',
            new Uint8Array(overlay.pixels.buffer, overlay.pixels.byteOffset, overlay.pixels.byteLength),
            {
              overlay: JSON.stringify({ rect: overlay.rect, size: overlay.size }),
            },
          )
        : bridge.invokeBytes('set_screen_overlay', new Uint8Array(0)),
    setScreen: (rect: Answer, under = false) => call('set_screen', { rect, under, view: view() }),
    screenUnder: () => call<boolean>('screen_under'),
    embedTakeover: () => call<boolean>('embed_takeover'),
    embedOpen: (vodId: number, at: number) => call<never>('embed_open', { vodId, at }),
    embedAppend: (body: Uint8Array, headers: Record<string, string>) => send<never>('embed_append', body, headers),
    embedClose: (token: number) => call<null>('embed_close', { token }),
    listEdits: () => call<Edit[]>('list_edits'),
    createEdit: () => call<Edit>('create_edit'),
    getEdit: (id: number) => call<EditAnswer>('get_edit', { id }),
    renameEdit: (id: number, title: string) => call<EditAnswer>('rename_edit', { id, title }),
    deleteEdit: (id: number) => call<null>('delete_edit', { id }),
    addToEdit: (editId: number, clipId: number, index: number | null) =>
      call<EditAnswer>('add_to_edit', { editId, clipId, index }),
    copyItems: (items: Answer[]) => call<Copied[]>('copy_items', { items }),
    copiedText: (text: string) => call<null>('copied_text', { text }),
    pasteItems: (target: Answer, bar: Answer, at: number | null, after: Answer, text: string | null) =>
      call<Pasted>('paste_items', { target, bar, at, after, text }),
    putInEdit: (editId: number, items: Answer[], bar: Answer, index: number | null) =>
      call<EditAnswer>('put_in_edit', { editId, items, bar, index }),
    addRangeToEdit: (
      editId: number,
      vodId: number,
      start: number,
      end: number,
      title: string | null,
      index: number | null,
    ) => call<EditAnswer>('add_range_to_edit', { editId, vodId, start, end, title, index }),
    editThumb: (id: number) => bytes('edit_thumb', { id }),
    vodFrame: (vodId: number, at: number, width: number) => bytes('vod_frame', { vodId, at, width }),
    storyboardFrame: (doc: DocRef, time: number, within: number) =>
      call<ArrayBuffer>('storyboard_frame', { doc, time, within }).then(readStoryboardFrame),
    splitPiece: (id: number, at: number) => call<EditAnswer>('split_piece', { id, at }),
    movePiece: (id: number, index: number) => call<EditAnswer>('move_piece', { id, index }),
    trimPiece: (id: number, start: number, end: number) => call<EditAnswer>('trim_piece', { id, start, end }),
    removePiece: (id: number) => call<EditAnswer>('remove_piece', { id }),
    removeFromEdit: (id: number, pieces: Answer, stretches: Answer, clips: Answer, cut = false) =>
      call<EditAnswer>('remove_from_edit', { id, pieces, stretches, clips, cut }),
    renderEdit: (id: number) => call<null>('render_edit_now', { id }),
    stopRender: (id: number) => call<null>('stop_render', { id }),
    listJobs: () => call<Job[]>('list_jobs'),
    reorderJobs: (ids: number[]) => call<null>('reorder_jobs', { ids }),
    cancelJob: (kind: string, id: number) => call<null>('cancel_job', { kind, id }),
    showEdit: (id: number) => call<null>('show_edit', { id }),
    dragEdit: (id: number, drag: number) => call<boolean>('drag_edit', { id, drag }),
    moveMark: (id: number, time: number) => marksRefresh<null>('move_mark', { id, time }),
    deleteMark: (id: number) => marksRefresh<null>('delete_mark', { id }),
    cancelMark: (id: number) => marksRefresh<null>('cancel_mark', { id }),
    addClip: (vodId: number, start: number, end: number, shown = true) =>
      call<Clip>('add_clip', { vodId, start, end, shown }),
    addPieceClip: (vodId: number, start: number, end: number, shown = true) =>
      call<Clip>('add_piece_clip', { vodId, start, end, shown }),
    addPieceClips: (vodId: number, ranges: Range[]) => call<Clip[]>('add_piece_clips', { vodId, ranges }),
    addClips: (vodId: number, ranges: Range[]) => call<Clip[]>('add_clips', { vodId, ranges }),
    keepClip: (id: number) => call<Clip>('keep_clip', { id }),
    setClipRange: (id: number, start: number, end: number) => call<Clip>('set_clip_range', { id, start, end }),
    renameClip: (id: number, title: string) => call<Clip>('rename_clip', { id, title }),
    deleteClip: (id: number) => call<null>('delete_clip', { id }),
    deleteClips: (ids: number[]) => call<null>('delete_clips', { ids }),
    cutClips: (ids: number[]) => call<null>('cut_clips', { ids }),
    forgetGoneClips: (doc: DocRef) =>
      call<null>('forget_gone_clips', doc.kind === 'vod' ? { vodId: doc.id } : { editId: doc.id }),
    showClip: (id: number) => call<null>('show_clip', { id }),
    dragClips: (ids: number[], picture: Uint8Array | null, drag: number) =>
      send<boolean>('drag_clip', picture ?? new Uint8Array(0), { clip: ids.join(','), drag: String(drag) }),
    dragBeforeMade: () => call<boolean>('drag_before_made'),
    frame: (id: number, time: number) => bytes('frame', { id, time }),
    playerStill: () => call<ArrayBuffer>('player_still'),
    playerFrame: (since: number, width: number, height: number) =>
      call<ArrayBuffer>('player_frame', { since, width, height }),
    playerPreview: (doc: DocRef, time: number, width: number, height: number) =>
      call<ArrayBuffer>('player_preview', { doc, time, width, height }).then((b) => readPreview(b)),
    keepVideo: (id: number, height?: number) =>
      call<null>('keep_video', height === undefined ? { id } : { id, height }),
    stopVideo: (id: number) => call<null>('stop_video', { id }),
    videoDownloads: () => call<number[]>('video_downloads'),
    deleteAllVideos: () => call<number>('delete_all_videos'),
    openVideosDir: () => call<null>('open_videos_dir'),
    thumbnail: (name: string) => call<ArrayBuffer>('thumbnail', { name }),
    listVods: (): Promise<Vod[]> => call<Vod[]>('list_vods'),
    libraryOrder: (): Promise<LibraryItem[]> => call<LibraryItem[]>('library_order'),
    reorderLibrary: (items: DocRef[]) => call<null>('reorder_library', { items }),
    deleteVod: (id: number, deleteVideo = false, anyway = false) =>
      call<string | null>('delete_vod', { id, deleteVideo, anyway }),
    retryVod: (id: number) => call<null>('retry_vod', { id }),
    cancelVod: (id: number) => call<null>('cancel_vod', { id }),
    cancelStretch: (id: number) => call<null>('cancel_stretch', { id }),
    retranscribeVod: (id: number, outdated = false) => call<null>('retranscribe_vod', { id, outdated }),
    pauseVod: (id: number) => call<null>('pause_vod', { id }),
    resumeVod: (id: number) => call<null>('resume_vod', { id }),
    search: (query: string, filter: Answer, typed = false) => call('search', { query, filter, typed }),
    authorSuggestions: (prefix: string, vodId: number | null = null) => call('author_suggestions', { prefix, vodId }),
    twitchClipVideo: (slug: string) => call<string>('twitch_clip_video', { slug }),
    transcript: (vodId: number) => cache.cached(vodId, 'lines', () => call('transcript', { vodId })),
    transcriptRange: (vodId: number, from?: number, to?: number) => call('transcript', { vodId, from, to }),
    transcriptStretches: (vodId: number) =>
      cache.cached(vodId, 'stretches', () => call<Stretch[]>('transcript_stretches', { vodId })),
    transcribeStretch: (vodId: number, start: number, end: number | null) =>
      call('transcribe_stretch', { vodId, start, end }),
    chatOverview: (vodId: number, duration: number, bins: number, events = true) =>
      cache.cached(vodId, chatOverviewKey(duration, bins, events), () =>
        call('chat_overview', { vodId, duration, bins, events }),
      ),
    editChatOverview: (id: number, duration: number, bins: number, events = true) =>
      call('edit_chat_overview', { id, duration, bins, events }),
    editChatWindows: (id: number, ranges: Range[], cap: number) => call('edit_chat_windows', { id, ranges, cap }),
    // One command for the windows not kept yet; the program answers one window per range.
    chatWindows: (vodId: number, ranges: Range[], cap: number) =>
      cache.batch(
        vodId,
        ranges.map(([from, to]) => chatWindowKey(from, to, cap)),
        (missing) => call<unknown[]>('chat_windows', { vodId, ranges: missing.map((i) => ranges[i]), cap }),
      ),
    chatEmotes: (vodId: number) => call('chat_emotes', { vodId }),
    chatWordEmotes: (vodId: number, providers: string[]) => call('chat_word_emotes', { vodId, providers }),
    emote: (url: string) => call<ArrayBuffer>('emote', { url }),
    getTimeline: () => call('get_timeline'),
    setTimeline: (timeline: Answer) => call<null>('set_timeline', { timeline }),
    chatMatches: (vodId: number, terms: string[][]) => call('chat_matches', { vodId, terms }),
    retryChat: (id: number) => call<null>('retry_chat', { id }),
    updateYtDlp: () => call<string>('update_yt_dlp'),
    kickStream: (url: string) => call('kick_stream', { url }),
    getSettings: () => call<Settings>('get_settings'),
    keptChoices: () => call('kept_choices'),
    keepChoice: (key: string, value: string) => call<null>('keep_choice', { key, value }),
    setSettings: (settings: Answer) => call<null>('set_settings', { settings }),
    missingClipCodecs: () => call<MissingCodecs>('missing_clip_codecs'),
    resetSettings: () => call<Settings>('reset_settings'),
    gpuStatus: () => call<GpuStatus>('gpu_status'),
    installGpuPack: () => call<null>('install_gpu_pack'),
    cancelGpuInstall: () => call<null>('cancel_gpu_install'),
    removeGpuPack: () => call<null>('remove_gpu_pack'),
    cacheSize: () => call<number>('cache_size'),
    mediaSize: () => call<number>('media_size'),
    setPlayable: (playable: Answer) => call<null>('set_playable', { playable }),
    deleteVideo: (id: number) => call<null>('delete_video', { id }),
    clearCache: () => call<null>('clear_cache'),
  };
}

export type Client = ReturnType<typeof makeClient>;
