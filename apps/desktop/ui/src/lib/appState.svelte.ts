// What the window root holds for the views it places: the setup status, what is open (the
// selected VOD, the VOD page, the open edit) and the openings the views call, and the places
// the navigation history keeps and shows again. With the library list, the layout, the
// scrolling body and the views loaded later, it is the one model the window's parts take.
import { untrack } from 'svelte';
import { client } from '$lib/client';
import type { DocRef } from '$lib/client/doc';
import type { SetupStatus } from '$lib/client/records';
import { keys } from '$lib/keys';
import { edits as editStore, history, search, wrenfeed } from '$lib/stores';
import { searchActive, type Place, type SearchState } from '$lib/stores/history.svelte';
import type { Hit } from '$lib/stores/search.svelte';
import { asText } from '$lib/util/text';
import { removing } from '$lib/views/library/VodRow.svelte';
import type SearchBox from '$lib/views/search/SearchBox.svelte';
import { setupComplete } from '$lib/views/start/setupItems';
import { ColumnBody } from './columnBody.svelte';
import { LaterViews } from './laterViews.svelte';
import { SharedLibrary } from './sharedLibrary.svelte';
import { WindowLayout, type VodPage } from './windowLayout.svelte';

export class AppState {
  readonly searchAgain = () => void search.run();
  readonly library = new SharedLibrary(client, () => editStore.list, this.searchAgain);
  readonly body = new ColumnBody();
  readonly views = new LaterViews();
  readonly layout = new WindowLayout(this);

  // What is open.
  selectedId = $state<number | undefined>(undefined);
  vodPage = $state<VodPage | undefined>(undefined);
  reveal = $state<Hit | undefined>(undefined);
  setup = $state<SetupStatus | undefined>(undefined);
  setupError = $state<string | undefined>(undefined);
  searchBox = $state<SearchBox | undefined>(undefined);

  readonly showResults = $derived(search.shown);
  readonly view = $derived<DocRef | null>(
    editStore.openId !== null
      ? { kind: 'edit', id: editStore.openId }
      : this.selectedId === undefined
        ? null
        : { kind: 'vod', id: this.selectedId },
  );
  readonly searchState = $derived<SearchState>({
    query: search.query,
    all: search.all,
    audio: search.sources.audio,
    chat: search.sources.chat,
    within: search.within,
    from: search.from,
    aside: search.aside,
  });
  readonly complete = $derived(this.setup !== undefined && setupComplete(this.setup));
  readonly backTitle = $derived(
    history.back.length > 0 ? `Back to ${this.describe(history.back.at(-1))}${keys.titleSuffix('nav.back')}` : 'Back',
  );
  readonly forwardTitle = $derived(
    history.forward.length > 0
      ? `Forward to ${this.describe(history.forward.at(-1))}${keys.titleSuffix('nav.forward')}`
      : 'Forward',
  );

  get vods() {
    return this.library.byId;
  }

  // Closing the open edit, keeping the VOD pieces it lights up when asked to.
  closeEdit(keepLit = false): void {
    const lit = editStore.lit;
    if (editStore.openId !== null) editStore.openEdit(null);
    if (keepLit) editStore.lit = lit;
  }

  // Openings the views call.
  openVod(id: number): void {
    const editOpen = editStore.openId !== null;
    if (editStore.lit?.vodId !== id) editStore.lit = null;
    this.closeEdit(true);
    this.selectedId = id;
    if (this.vodPage?.vodId !== id || editOpen) this.vodPage = { vodId: id, at: undefined };
  }
  readonly openAt = (id: number, time: number, { keepLit = false, bringResults = false } = {}): void => {
    if (!keepLit) editStore.lit = null;
    this.closeEdit(keepLit);
    if (bringResults) search.aside = false;
    this.selectedId = id;
    this.vodPage = { vodId: id, at: { time, play: false } };
  };
  readonly select = (id: number): void => {
    search.aside = false;
    this.openVod(id);
  };
  readonly playAt = (id: number, time: number): void => {
    this.closeEdit();
    this.vodPage = { vodId: id, at: { time, play: true } };
    this.body.keepPressed();
  };
  // The results would narrow to the VOD about to be selected unless the search keeps to all.
  readonly revealHit = (hit: Hit): void => {
    if (search.scope !== null && search.scope !== hit.vod_id) search.all = true;
    this.openVod(hit.vod_id);
    search.aside = true;
    this.reveal = hit;
  };
  readonly playPane = (t: number) => {
    const doc = this.layout.paneDoc;
    return doc?.kind === 'edit' ? editStore.playAt(t) : doc && this.playAt(doc.id, t);
  };

  // The navigation history: told of every arrival (run in an effect), and how a place is
  // shown again.
  arrived(): void {
    const doc = this.view;
    const search = this.searchState;
    untrack(() => {
      history.arrived(doc, search);
      this.noteScroll();
    });
  }

  readonly applyPlace = (place: Place): void => {
    this.reveal = undefined;
    search.query = place.search.query;
    search.aside = place.search.aside;
    search.all = place.search.all;
    search.setSources({ audio: place.search.audio, chat: place.search.chat });
    search.within = place.search.within;
    search.from = place.search.from;
    if (place.doc?.kind === 'edit') {
      editStore.openEdit(place.doc.id);
    } else if (place.doc?.kind === 'vod') {
      this.closeEdit();
      this.selectedId = place.doc.id;
      this.vodPage = { vodId: place.doc.id, at: undefined };
    } else {
      this.closeEdit();
      this.selectedId = undefined;
    }
    const wanted = searchActive(place.search) ? place.left.results : place.left.scroll;
    if (wanted !== undefined) this.body.restoreScroll(wanted);
  };

  readonly noteScroll = (): void => {
    const body = this.body.el;
    if (!body) return;
    const top = body.scrollTop;
    history.note(this.view, searchActive(this.searchState) ? { results: top } : { scroll: top });
  };

  private describe(place: Place | undefined): string {
    const doc = place?.doc;
    if (!doc) return 'the library';
    if (doc.kind === 'vod') {
      const title = this.vods.get(doc.id)?.title;
      return title ? `“${title}”` : '“the VOD”';
    }
    const title = this.library.edits.find((e) => e.id === doc.id)?.title;
    return title ? `“${title}”` : '“the edit”';
  }

  readonly askSetup = () =>
    client.setupStatus().then(
      (s) => {
        this.setup = s;
        this.setupError = undefined;
      },
      (e) => (this.setupError = asText(e)),
    );

  removed(id: number): void {
    this.library.flush();
    removing.delete(id);
    wrenfeed.removed(id);
    history.forget({ kind: 'vod', id });
    this.library.remove(id);
    if (this.selectedId === id) this.selectedId = undefined;
    if (this.vodPage?.vodId === id) this.vodPage = undefined;
    this.searchAgain();
  }
}
