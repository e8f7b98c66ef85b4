// The open edit as the page sees it: its pieces laid out as the timeline's bands (one group
// open at a time, the pointed source's pieces lit, footage still coming drawn as loading),
// and the VODs they come from. Derived from the edit store; the page only adds which group
// is open, which source is pointed at and the player's plan.
import type { DocRef } from '$lib/client/doc';
import type { Vod } from '$lib/client/records';
import { clips, edits } from '$lib/stores';
import { hasMedia } from '$lib/util/sites';
import type { PlanEntry } from '$lib/views/player/editPlayer';
import {
  bandIdOf,
  bandLoading,
  editLength,
  joinsOf,
  keptOpenGroup,
  layBands,
  missingFootage,
  shownStretches,
} from './pieces';
import { sourcesOf } from './texts';

export class OpenEdit {
  readonly edit = $derived(edits.open);
  readonly doc = $derived<DocRef | null>(this.edit ? { kind: 'edit', id: this.edit.id } : null);
  readonly snippetOf = $derived(this.edit?.snippet_of ?? null);
  readonly pieces = $derived(edits.pieces);
  readonly shown = $derived(shownStretches(this.pieces));
  readonly length = $derived(editLength(this.shown));
  readonly joins = $derived(joinsOf(this.shown));
  readonly vodIds = $derived([...new Set(this.pieces.map((p) => p.vod_id))]);
  private readonly pieceById = $derived(new Map(this.pieces.map((p) => [p.id, p])));

  openGroup = $state<number | null>(null);
  // The source VOD pointed at below: its pieces light up.
  pointedVod = $state<number | null>(null);
  plan = $state<PlanEntry[]>([]);

  readonly missing = $derived(missingFootage(this.plan, this.shown, (id) => this.fetchOf(id)));
  private readonly loading = $derived(
    bandLoading(this.missing, (id) => {
      const p = this.pieceById.get(id);
      return p && bandIdOf(p, this.openGroup);
    }),
  );
  readonly laid = $derived(
    layBands(this.pieces, {
      openGroup: this.openGroup,
      litVod: this.pointedVod,
      duration: (id) => this.vods().get(id)?.duration ?? null,
      loading: this.loading,
    }),
  );
  readonly bands = $derived(this.laid.bands);

  // What asks for the plan again: fetched footage passing a whole 10 s, footage arriving.
  readonly fetchedTens = $derived(this.vodIds.reduce((n, id) => n + Math.floor((edits.usable(id) ?? 0) / 10), 0));
  readonly footageCount = $derived(this.vodIds.reduce((n, id) => n + (edits.footage.get(id) ?? 0), 0));

  readonly renderable = $derived(
    !!this.edit && !this.snippetOf && this.edit.status !== 'cutting' && this.shown.length > 0,
  );
  readonly sources = $derived(sourcesOf(this.pieces, (id) => this.vods().get(id)?.title));
  readonly linked = $derived(
    this.snippetOf?.kind === 'vod' ? this.sources.filter((s) => s.vodId !== this.snippetOf!.id) : this.sources,
  );
  // What a snippet was clipped from.
  readonly source = $derived.by(() => {
    const of = this.snippetOf;
    if (!of) return null;
    if (of.kind === 'vod') {
      const title = this.vods().get(of.id)?.title || this.sources.find((s) => s.vodId === of.id)?.title;
      return { ...of, title: title || 'the VOD' };
    }
    return { ...of, title: edits.list.find((e) => e.id === of.id)?.title || 'the edit' };
  });
  readonly onClipBar = $derived(!!this.edit && clips.doc?.kind === 'edit' && clips.doc.id === this.edit.id);

  constructor(readonly vods: () => Map<number, Vod>) {}

  private fetchOf(vodId: number) {
    const f = edits.fetching.get(vodId);
    return f ? { from: f.from, to: f.to, usable: edits.usable(vodId) } : undefined;
  }

  // The open group, or none once its pieces are gone.
  keepOpenGroup() {
    const kept = keptOpenGroup(this.pieces, this.openGroup);
    if (kept !== this.openGroup) this.openGroup = kept;
  }

  // Whether every piece's VOD has its footage here.
  footageHere(): boolean {
    return (
      this.pieces.length > 0 &&
      this.pieces.every((p) => {
        const v = this.vods().get(p.vod_id);
        return !!v && hasMedia(v);
      })
    );
  }
}
