// The page's one instance of each store.
import { invoke, listen } from '$lib/bridge';
import type { UpdateProgress } from '$lib/client/records';
import { client, events } from '$lib/client';
import { makeSelections } from '$lib/util/selection.svelte';
import { MAKER_DOMAIN } from '$lib/maker';
import { KeptChoices } from './choices';
import { LayersStore } from './layers.svelte';
import { MarksStore } from './marks.svelte';
import { PendingWrites } from './pendingWrites';
import { ClipFormatPrompt } from './clipFormat.svelte';
import { ClipStore } from './clips.svelte';
import { EditStore } from './edits.svelte';
import { NavHistory } from './history.svelte';
import { confirmQuestion } from './questions';
import { SearchStore } from './search.svelte';
import { SettingsStore, wrenfeedUse } from './settings.svelte';
import { ThemeStore } from './theme.svelte';
import { Toasts } from './toasts.svelte';
import { UpdateChecker } from './updates.svelte';
import { VideoDownloads, type VideoProgress } from './videoDownloads.svelte';
import { CastStore } from './cast.svelte';
import { CardCache, CardState } from '$lib/views/cards/cards.svelte';
import { WrenfeedStore } from './wrenfeed.svelte';
import { AvailabilityProbe } from '$lib/views/vod/probe.svelte';

export const choices = new KeptChoices({ kept: client.keptChoices, keep: client.keepChoice });
export const settings = new SettingsStore(client, choices);
export const toasts = new Toasts();
export const clipFormat = new ClipFormatPrompt({
  missingClipCodecs: () => client.missingClipCodecs(),
  update: (change) => settings.update(change),
  showUnlessUp: (message) => toasts.showUnlessUp(message),
});
export const history = new NavHistory();
export const theme = new ThemeStore();
export const updates = new UpdateChecker({
  selfUpdatable: () => client.selfUpdatable(),
  check: () => invoke('plugin:updater|check'),
  downloadAndInstall: () => invoke('plugin:updater|download_and_install'),
  onProgress: (handler) => listen('larkspool://update-progress', (p) => handler(p as UpdateProgress)),
  restart: () => invoke('plugin:process|restart'),
  // The questions are the dialogs plugin's message box.
  confirm: (message, ok, cancel) =>
    confirmQuestion((_message, args) => invoke('plugin:dialog|message', args), message, ok, cancel),
  domain: MAKER_DOMAIN,
});

export const pendingWrites = new PendingWrites();

// The library's and the timeline's selections.
export const selections = makeSelections();
export const clips = new ClipStore({
  client,
  events,
  asksFirst: () => settings.value?.ask_before_downloading !== false,
  stopAsking: () => void settings.update({ ask_before_downloading: false }),
  toasts,
  onWindowFocus: (run) => window.addEventListener('focus', run),
});
export const edits = new EditStore({
  client,
  events,
  toasts,
  forget: (doc) => history.forget(doc),
  reloadBar: (doc) => clips.reload(doc),
  // Piece writes join the mark writes that undo and redo wait for.
  track: (write) => {
    void pendingWrites.track(write);
    return write;
  },
  selection: () =>
    marks.doc && marks.selection ? { doc: marks.doc, from: marks.selection.start, to: marks.selection.end } : null,
  clearSelection: () => marks.clearSelection(),
});
export const search = new SearchStore({
  search: (query, filter, typed) => client.search(query, filter, typed),
  kept: (key) => choices.get(key),
  keep: (key, value) => choices.keep(key, value),
});
export const videoDownloads = new VideoDownloads({
  videoProgress: (h) => events.videoProgress((p) => h(p as VideoProgress)),
  videoDownloads: () => client.videoDownloads(),
  keepVideo: (id, height) => client.keepVideo(id, height),
  stopVideo: (id) => client.stopVideo(id),
});
export const layers = new LayersStore(client);
export const marks = new MarksStore(client, layers, pendingWrites, {
  showError: (text) => toasts.error(text),
  dropError: (id) => toasts.drop(id),
  clearPicks: () => selections.clearBoth(),
});
selections.onPick(() => marks.picked());
selections.onClearAll(() => marks.clearedAll());
export const cast = new CastStore({
  vodAnnotations: (vodId) => client.vodAnnotations(vodId),
  annotationsImported: (handler) => events.annotationsImported((id: number) => handler(id)),
  settings: () => settings.value,
  loadSettings: () => settings.load(),
  avatarBase: () => client.avatarBase(),
  reloadMarks: (vodId) => marks.reload({ kind: 'vod', id: vodId }),
});
// Streamer cards: the files asked once for the page, and the one card open.
export const cardCache = new CardCache({
  streamerCard: (id) => client.streamerCard(id),
  streamerIndex: () => client.streamerIndex(),
});
export const cardState = new CardState();
export const wrenfeed = new WrenfeedStore({
  annotationsOffer: (vodId) => client.annotationsOffer(vodId),
  checkAnnotations: (vodId) => client.checkAnnotations(vodId),
  checkLibraryAnnotations: () => client.checkLibraryAnnotations(),
  fetchAnnotations: (vodId) => client.fetchAnnotations(vodId),
  readUse: () => settings.load().then((s) => wrenfeedUse(settings.value ?? s)),
  keepUse: (use) => void settings.update({ use_wrenfeed: use }),
  toast: (message) => void toasts.show(message),
  errorToast: (message) => void toasts.error(message),
});
// Whether the program's own player is there: asked once for the page, by its one probe.
export const playerProbe = new AvailabilityProbe(() => client.playerAvailable());
