// The window's columns and the arithmetic that places them: the library and the chapters and
// highlights pane as kept, the sizes measured from the page, the short layout where the player
// and the transcript take turns, and where the pane goes (a column, a tab, or nowhere).
import { tick } from 'svelte';
import { docKey, type DocRef } from '$lib/client/doc';
import type { Vod } from '$lib/client/records';
import { choices, edits as editStore, marks, videoDownloads } from '$lib/stores';
import type { PaneTabsState } from '$lib/views/chapters/PaneTabs.svelte';
import { paneMode, panePossible, tabLabel } from '$lib/views/chapters/paneLayout';
import { playerKind } from '$lib/views/player/kinds';
import { shortLayout } from '$lib/views/vod/panel';
import type { ColumnBody } from './columnBody.svelte';

export interface VodPage {
  vodId: number;
  at: { time: number; play: boolean } | undefined;
}

// What the layout needs of the window.
export interface LayoutContext {
  readonly showResults: boolean;
  readonly selectedId: number | undefined;
  readonly vodPage: VodPage | undefined;
  readonly vods: ReadonlyMap<number, Vod>;
  readonly body: ColumnBody;
}

type PaneTab = 'annotations' | 'transcript';

export class WindowLayout {
  // The columns, as kept.
  libraryHidden = $state(choices.get('larkspool.library') === 'hidden');
  paneHidden = $state(choices.get('larkspool.pane') === 'hidden');
  paneTab = $state<PaneTab>(choices.get('larkspool.paneTab') === 'annotations' ? 'annotations' : 'transcript');

  appWidth = $state(0);
  // The main column and the most the picture may take, for the short layout.
  mainWidth = $state(0);
  mainHeight = $state(0);
  pictureMax = $state(0);
  // In the short layout: the transcript and chat have the column instead of the player.
  transcriptTurn = $state(false);
  appEl = $state<HTMLElement | undefined>(undefined);
  // The player stage's middle from the app's top: the library strip's chevron sits there.
  stageMid = $state<number | null>(null);
  // The document whose pane the pointer is near, so the tab's pane is drawn before it opens.
  nearPane = $state<string | null>(null);
  private possibleBefore = false;
  private transcriptScroll: { key: string; top: number } | null = null;

  constructor(private readonly page: LayoutContext) {}

  // The chapters and highlights pane: a column when the window is wide enough, else a tab
  // beside the transcript.
  readonly paneDoc = $derived.by<DocRef | null>(() =>
    this.page.showResults
      ? null
      : this.page.selectedId !== undefined && this.page.vods.has(this.page.selectedId)
        ? { kind: 'vod', id: this.page.selectedId }
        : editStore.open && !editStore.open.snippet_of
          ? { kind: 'edit', id: editStore.open.id }
          : null,
  );
  readonly panePossibleNow = $derived.by(() => {
    const doc = this.paneDoc;
    const next = panePossible(this.possibleBefore, {
      held: marks.isOf(doc),
      read: marks.read,
      coming: doc?.kind === 'edit' || (doc?.kind === 'vod' && this.page.vodPage?.vodId === doc.id),
      count: marks.chapters.length + marks.highlights.length,
    });
    this.possibleBefore = next;
    return next;
  });
  // Too short for the picture and the transcript at once: a playable VOD's page and its
  // transcript take turns.
  readonly short = $derived(shortLayout(this.mainWidth, this.mainHeight, this.pictureMax));
  readonly pageVod = $derived.by(() => {
    const vodPage = this.page.vodPage;
    return vodPage && editStore.openId === null ? this.page.vods.get(vodPage.vodId) : undefined;
  });
  readonly swap = $derived.by(
    () =>
      this.short &&
      !this.page.showResults &&
      !!this.pageVod &&
      !this.pageVod.audio_only &&
      playerKind(this.pageVod, videoDownloads.growing(this.pageVod.id)) !== 'none',
  );
  readonly alone = $derived(this.swap && !this.transcriptTurn);
  readonly paneCounts = $derived([marks.chapters.length, marks.highlights.length] as const);
  readonly paneIs = $derived(
    paneMode({
      width: this.appWidth,
      libraryHidden: this.libraryHidden,
      possible: this.panePossibleNow,
      hasDoc: !!this.paneDoc,
    }),
  );
  readonly annotationsOpen = $derived(this.paneIs === 'tab' && this.panePossibleNow && this.paneTab === 'annotations');
  readonly paneTabs = $derived<PaneTabsState | null>(
    this.paneIs === 'tab'
      ? {
          open: this.annotationsOpen ? 'annotations' : 'transcript',
          label: tabLabel(...this.paneCounts),
          enabled: this.panePossibleNow,
          onopen: (tab) => this.openPaneTab(tab),
          onnear: () => (this.nearPane = this.paneDoc ? docKey(this.paneDoc) : null),
        }
      : null,
  );
  readonly columns = $derived(
    [
      this.libraryHidden ? '' : 'minmax(280px, 340px)',
      'var(--edge-strip) minmax(0, 1fr)',
      this.paneIs === 'column' ? 'var(--edge-strip)' : '',
      this.paneIs === 'column' && !this.paneHidden ? 'minmax(260px, 320px)' : '',
    ].join(' '),
  );

  openPaneTab(tab: PaneTab): void {
    const body = this.page.body;
    const key = this.paneDoc ? docKey(this.paneDoc) : '';
    if (tab === 'annotations' && body.el) this.transcriptScroll = { key, top: body.el.scrollTop };
    const back = tab === 'transcript' && this.transcriptScroll?.key === key ? this.transcriptScroll.top : 0;
    this.paneTab = tab;
    choices.keep('larkspool.paneTab', tab);
    if (back > 0) void tick().then(() => body.restoreScroll(back));
  }

  readonly togglePane = (): void => {
    this.paneHidden = !this.paneHidden;
    choices.keep('larkspool.pane', this.paneHidden ? 'hidden' : 'shown');
  };

  readonly toggleLibrary = (): void => {
    this.libraryHidden = !this.libraryHidden;
    choices.keep('larkspool.library', this.libraryHidden ? 'hidden' : 'shown');
  };

  paneProps(doc: DocRef): { edit: number } | { vod: Vod | null } {
    return doc.kind === 'edit' ? { edit: doc.id } : { vod: this.page.vods.get(doc.id) ?? null };
  }

  // Run in an effect: measured at most once a frame, on size changes of the column or the
  // stage and on changes inside the column.
  followStage(column: HTMLElement | undefined): (() => void) | undefined {
    if (!column) return;
    let frame = 0;
    let stage: Element | null = null;
    const sizes = new ResizeObserver(() => schedule());
    const measure = () => {
      frame = 0;
      // The player's own stage: the frame around it also holds the notes and the timeline.
      const now = column.querySelector('[data-vod-stage], [data-edit-stage]');
      if (now !== stage) {
        if (stage) sizes.unobserve(stage);
        stage = now;
        if (stage) sizes.observe(stage);
      }
      const r = stage?.getBoundingClientRect();
      const top = this.appEl?.getBoundingClientRect().top ?? 0;
      this.stageMid = r && r.height > 0 ? Math.round(r.top + r.height / 2 - top) : null;
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    const changes = new MutationObserver(schedule);
    sizes.observe(column);
    changes.observe(column, { childList: true, subtree: true, attributes: true });
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      sizes.disconnect();
      changes.disconnect();
    };
  }
}
