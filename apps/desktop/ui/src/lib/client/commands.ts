// The command client: at least one method for every command of the program's table, and the
// only way the page reaches the program. Each method sends its arguments under the command's
// own keys and answers the bridge's promise; a rejection is the program's one text,
// unchanged. Six read answers are kept per VOD.
import { AnswerCache } from './cache';
import { readPreview, readStoryboardFrame } from './bytes';
import type { DocRef } from './doc';
import type { LibraryItem, LibraryProblem, SetupStatus, Vod } from './records';

export interface Bridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeBytes(command: string, bytes: Uint8Array, headers?: Record<string, string>): Promise<unknown>;
}

// Answers are the program's JSON records; the views that read them say what they expect.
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
  const call = (name: string, args?: Record<string, unknown>): Promise<Answer> => bridge.invoke(name, args);
  const bytes = (name: string, args: Record<string, unknown>) =>
    call(name, args).then((b: ArrayBuffer) => new Uint8Array(b));
  const forgetMarks = () => cache.forget('all', (k) => k === 'marks');
  // Marks change: every VOD's kept marks go before any answer can arrive, and again once
  // the command settled.
  const marksRefresh = (name: string, args: Record<string, unknown>) => {
    forgetMarks();
    const p = call(name, args);
    p.then(forgetMarks, forgetMarks);
    return p;
  };

  return {
    libraryProblem: (): Promise<LibraryProblem> => call('library_problem'),
    setLibraryAside: () => call('set_library_aside'),
    showLibrary: () => call('show_library'),
    setupStatus: (): Promise<SetupStatus> => call('setup_status'),
    runSetup: () => call('run_setup'),
    cancelSetup: () => call('cancel_setup'),
    selfUpdatable: (): Promise<boolean> => call('self_updatable'),
    dataDir: () => call('data_dir'),
    openDataDir: () => call('open_data_dir'),
    quit: () => call('quit_app'),
    addVod: (url: string, ticket: number) => call('add_vod', { url, ticket }),
    cancelAdd: (ticket: number) => call('cancel_add', { ticket }),
    addFiles: (paths: string[]) => call('add_files', { paths }),
    mediaExtensions: () => call('media_extensions'),
    showFile: (id: number) => call('show_file', { id }),
    openFile: (id: number) => call('open_file', { id }),
    mediaUrl: (id: number) => call('media_url', { id }),
    peaks: (id: number) => bytes('peaks', { id }),
    frameRate: (id: number) => call('frame_rate', { id }),
    captions: (vodId: number) => cache.cached(vodId, 'captions', () => call('captions', { vodId })),
    editCaptions: (id: number) => call('edit_captions', { id }),
    editLines: (id: number) => call('edit_lines', { id }),
    removeStretch: (id: number, from: number, to: number) => call('remove_stretch', { id, from, to }),
    listClips: (vodId: number) => call('list_clips', { vodId }),
    editClips: (id: number) => call('edit_clips', { id }),
    addEditClip: (editId: number, from: number, to: number, shown = true) =>
      call('add_edit_clip', { editId, from, to, shown }),
    addEditClips: (editId: number, ranges: Range[]) => call('add_edit_clips', { editId, ranges }),
    listMarks: (vodId: number) => cache.cached(vodId, 'marks', () => call('list_marks', { vodId })),
    importAnnotationsFile: (path: string) => call('import_annotations_file', { path }),
    checkAnnotations: (vodId: number) => call('check_annotations', { vodId }),
    checkLibraryAnnotations: () => call('check_library_annotations'),
    annotationsOffer: (vodId: number) => call('annotations_offer', { vodId }),
    fetchAnnotations: (vodId: number) => call('fetch_annotations', { vodId }),
    avatarBase: () => call('avatar_base'),
    vodAnnotations: (vodId: number) => call('vod_annotations', { vodId }),
    streamerCard: (id: string) => call('streamer_card', { id }),
    streamerIndex: () => call('streamer_index'),
    refreshDetails: (vodId: number) => call('refresh_details', { vodId }),
    editMarks: (id: number) => call('edit_marks', { id }),
    addEditMark: (editId: number, time: number, kind = 'cut', text: string | null = null) =>
      call('add_edit_mark', { editId, time, kind, text }),
    addMark: (vodId: number, time: number, kind = 'cut', text: string | null = null) =>
      marksRefresh('add_mark', { vodId, time, kind, text }),
    setMarkText: (id: number, text: string | null) => marksRefresh('set_mark_text', { id, text }),
    setView: (view: Answer) => call('set_view', { view }),
    undo: (view: Answer) => marksRefresh('undo', { view }),
    redo: (view: Answer) => marksRefresh('redo', { view }),
    playerAvailable: () => call('player_available'),
    playerOpen: (id: number, at: number, play: boolean) => call('player_open', { id, at, play }),
    playerOpenEdit: (id: number, at: number, play: boolean) => call('player_open_edit', { id, at, play }),
    playerPlan: (id: number) => call('player_plan', { id }),
    playerClose: () => call('player_close'),
    footageBytes: () => call('footage_bytes'),
    clearFootage: () => call('clear_footage'),
    playerPlay: () => call('player_play'),
    playerPause: () => call('player_pause'),
    playerSeek: (time: number, play: boolean) => call('player_seek', { time, play }),
    playerStep: (frames: number) => call('player_step', { frames }),
    playerSetSpeed: (speed: number) => call('player_set_speed', { speed }),
    playerSetVolume: (volume: number) => call('player_set_volume', { volume }),
    // No overlay sends an empty body and no header, which removes the overlay.
    setScreenOverlay: (overlay: Overlay | null) =>
      overlay
        ? bridge.invokeBytes('set_screen_overlay', new Uint8Array(overlay.pixels.buffer, overlay.pixels.byteOffset, overlay.pixels.byteLength), {
            overlay: JSON.stringify({ rect: overlay.rect, size: overlay.size }),
          })
        : bridge.invokeBytes('set_screen_overlay', new Uint8Array(0)),
    setScreen: (rect: Answer, under = false) => call('set_screen', { rect, under, view: view() }),
    screenUnder: () => call('screen_under'),
    embedTakeover: () => call('embed_takeover'),
    embedOpen: (vodId: number, at: number) => call('embed_open', { vodId, at }),
    embedAppend: (body: Uint8Array, headers: Record<string, string>) => bridge.invokeBytes('embed_append', body, headers),
    embedClose: (token: number) => call('embed_close', { token }),
    listEdits: () => call('list_edits'),
    createEdit: () => call('create_edit'),
    getEdit: (id: number) => call('get_edit', { id }),
    renameEdit: (id: number, title: string) => call('rename_edit', { id, title }),
    deleteEdit: (id: number) => call('delete_edit', { id }),
    addToEdit: (editId: number, clipId: number, index: number | null) => call('add_to_edit', { editId, clipId, index }),
    copyItems: (items: Answer[]) => call('copy_items', { items }),
    copiedText: (text: string) => call('copied_text', { text }),
    pasteItems: (target: Answer, bar: Answer, at: number | null, after: Answer, text: string | null) =>
      call('paste_items', { target, bar, at, after, text }),
    putInEdit: (editId: number, items: Answer[], bar: Answer, index: number | null) =>
      call('put_in_edit', { editId, items, bar, index }),
    addRangeToEdit: (editId: number, vodId: number, start: number, end: number, title: string | null, index: number | null) =>
      call('add_range_to_edit', { editId, vodId, start, end, title, index }),
    editThumb: (id: number) => bytes('edit_thumb', { id }),
    vodFrame: (vodId: number, at: number, width: number) => bytes('vod_frame', { vodId, at, width }),
    storyboardFrame: (doc: DocRef, time: number, within: number) =>
      call('storyboard_frame', { doc, time, within }).then(readStoryboardFrame),
    splitPiece: (id: number, at: number) => call('split_piece', { id, at }),
    movePiece: (id: number, index: number) => call('move_piece', { id, index }),
    trimPiece: (id: number, start: number, end: number) => call('trim_piece', { id, start, end }),
    removePiece: (id: number) => call('remove_piece', { id }),
    removeFromEdit: (id: number, pieces: Answer, stretches: Answer, clips: Answer, cut = false) =>
      call('remove_from_edit', { id, pieces, stretches, clips, cut }),
    renderEdit: (id: number) => call('render_edit_now', { id }),
    stopRender: (id: number) => call('stop_render', { id }),
    listJobs: () => call('list_jobs'),
    reorderJobs: (ids: number[]) => call('reorder_jobs', { ids }),
    cancelJob: (kind: string, id: number) => call('cancel_job', { kind, id }),
    showEdit: (id: number) => call('show_edit', { id }),
    dragEdit: (id: number, drag: number) => call('drag_edit', { id, drag }),
    moveMark: (id: number, time: number) => marksRefresh('move_mark', { id, time }),
    deleteMark: (id: number) => marksRefresh('delete_mark', { id }),
    cancelMark: (id: number) => marksRefresh('cancel_mark', { id }),
    addClip: (vodId: number, start: number, end: number, shown = true) => call('add_clip', { vodId, start, end, shown }),
    addPieceClip: (vodId: number, start: number, end: number, shown = true) =>
      call('add_piece_clip', { vodId, start, end, shown }),
    addPieceClips: (vodId: number, ranges: Range[]) => call('add_piece_clips', { vodId, ranges }),
    addClips: (vodId: number, ranges: Range[]) => call('add_clips', { vodId, ranges }),
    keepClip: (id: number) => call('keep_clip', { id }),
    setClipRange: (id: number, start: number, end: number) => call('set_clip_range', { id, start, end }),
    renameClip: (id: number, title: string) => call('rename_clip', { id, title }),
    deleteClip: (id: number) => call('delete_clip', { id }),
    deleteClips: (ids: number[]) => call('delete_clips', { ids }),
    cutClips: (ids: number[]) => call('cut_clips', { ids }),
    forgetGoneClips: (doc: DocRef) =>
      call('forget_gone_clips', doc.kind === 'vod' ? { vodId: doc.id } : { editId: doc.id }),
    showClip: (id: number) => call('show_clip', { id }),
    dragClips: (ids: number[], picture: Uint8Array | null, drag: number) =>
      bridge.invokeBytes('drag_clip', picture ?? new Uint8Array(0), { clip: ids.join(','), drag: String(drag) }),
    dragBeforeMade: () => call('drag_before_made'),
    frame: (id: number, time: number) => bytes('frame', { id, time }),
    playerStill: (): Promise<ArrayBuffer> => call('player_still'),
    playerFrame: (since: number, width: number, height: number): Promise<ArrayBuffer> =>
      call('player_frame', { since, width, height }),
    playerPreview: (doc: DocRef, time: number, width: number, height: number) =>
      call('player_preview', { doc, time, width, height }).then((b: ArrayBuffer) => readPreview(b)),
    keepVideo: (id: number, height?: number) => call('keep_video', height === undefined ? { id } : { id, height }),
    stopVideo: (id: number) => call('stop_video', { id }),
    videoDownloads: () => call('video_downloads'),
    deleteAllVideos: () => call('delete_all_videos'),
    openVideosDir: () => call('open_videos_dir'),
    thumbnail: (name: string): Promise<ArrayBuffer> => call('thumbnail', { name }),
    listVods: (): Promise<Vod[]> => call('list_vods'),
    libraryOrder: (): Promise<LibraryItem[]> => call('library_order'),
    reorderLibrary: (items: DocRef[]) => call('reorder_library', { items }),
    deleteVod: (id: number, deleteVideo = false, anyway = false) => call('delete_vod', { id, deleteVideo, anyway }),
    retryVod: (id: number) => call('retry_vod', { id }),
    cancelVod: (id: number) => call('cancel_vod', { id }),
    cancelStretch: (id: number) => call('cancel_stretch', { id }),
    retranscribeVod: (id: number, outdated = false) => call('retranscribe_vod', { id, outdated }),
    pauseVod: (id: number) => call('pause_vod', { id }),
    resumeVod: (id: number) => call('resume_vod', { id }),
    search: (query: string, filter: Answer, typed = false) => call('search', { query, filter, typed }),
    authorSuggestions: (prefix: string, vodId: number | null = null) => call('author_suggestions', { prefix, vodId }),
    twitchClipVideo: (slug: string) => call('twitch_clip_video', { slug }),
    transcript: (vodId: number) => cache.cached(vodId, 'lines', () => call('transcript', { vodId })),
    transcriptRange: (vodId: number, from?: number, to?: number) => call('transcript', { vodId, from, to }),
    transcriptStretches: (vodId: number) =>
      cache.cached(vodId, 'stretches', () => call('transcript_stretches', { vodId })),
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
        (missing) => call('chat_windows', { vodId, ranges: missing.map((i) => ranges[i]), cap }),
      ),
    chatEmotes: (vodId: number) => call('chat_emotes', { vodId }),
    chatWordEmotes: (vodId: number, providers: string[]) => call('chat_word_emotes', { vodId, providers }),
    emote: (url: string): Promise<ArrayBuffer> => call('emote', { url }),
    getTimeline: () => call('get_timeline'),
    setTimeline: (timeline: Answer) => call('set_timeline', { timeline }),
    chatMatches: (vodId: number, terms: string[][]) => call('chat_matches', { vodId, terms }),
    retryChat: (id: number) => call('retry_chat', { id }),
    updateYtDlp: () => call('update_yt_dlp'),
    kickStream: (url: string) => call('kick_stream', { url }),
    getSettings: () => call('get_settings'),
    keptChoices: () => call('kept_choices'),
    keepChoice: (key: string, value: string) => call('keep_choice', { key, value }),
    setSettings: (settings: Answer) => call('set_settings', { settings }),
    missingClipCodecs: () => call('missing_clip_codecs'),
    resetSettings: () => call('reset_settings'),
    gpuStatus: () => call('gpu_status'),
    installGpuPack: () => call('install_gpu_pack'),
    cancelGpuInstall: () => call('cancel_gpu_install'),
    removeGpuPack: () => call('remove_gpu_pack'),
    cacheSize: () => call('cache_size'),
    mediaSize: () => call('media_size'),
    setPlayable: (playable: Answer) => call('set_playable', { playable }),
    deleteVideo: (id: number) => call('delete_video', { id }),
    clearCache: () => call('clear_cache'),
  };
}

export type Client = ReturnType<typeof makeClient>;
