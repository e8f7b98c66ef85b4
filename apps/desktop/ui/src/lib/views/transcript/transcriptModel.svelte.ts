// One transcript view's state: the document it shows, whether chat stands beside it, its rows
// with their chapter and speaker headings, and the parts that load the lines, decorate the
// chat, lay out the list, follow the line playing, jump and pick lines. The view and the
// components that draw its pieces all take this one object.
import { untrack } from 'svelte';
import { client } from '$lib/client';
import type { Vod } from '$lib/client/records';
import { cast, choices, edits, marks } from '$lib/stores';
import { pieceLength } from '$lib/stores/edits.svelte';
import { vodTimeToEdit } from '$lib/timeline/math';
import { displayNameOr, memberOf } from '$lib/util/people';
import { asText } from '$lib/util/text';
import type { PaneTabsState } from '../chapters/PaneTabs.svelte';
import { ChatDecorations } from './chatDecorations.svelte';
import { ChatState } from './chatState.svelte';
import { FollowPlaying } from './followPlaying.svelte';
import { Jumps } from './jumps.svelte';
import { LinePicking } from './linePicking.svelte';
import { ListGeometry } from './listGeometry.svelte';
import {
  buildRows,
  gapPieces,
  groupEnds,
  nearestItemRow,
  pieceFirstRows,
  rowAtOffset,
  speakerHeads,
  type Gap,
} from './rows';
import { TranscriptLoad } from './transcriptLoad.svelte';

// What the view is given.
export interface TranscriptInputs {
  readonly vod: Vod;
  readonly pieceVods: Vod[];
  readonly tabs: PaneTabsState | null;
  onplay(time: number): void;
}

export class TranscriptModel {
  // A change of document mounts a new view, so these hold for its life.
  readonly isEdit: boolean;
  readonly editId: number;
  readonly chat: ChatState;
  readonly load: TranscriptLoad;
  readonly decorations: ChatDecorations;
  readonly geometry: ListGeometry;
  readonly follow: FollowPlaying;
  readonly jumps: Jumps;
  readonly picking: LinePicking;

  readonly doc = $derived.by(() =>
    this.isEdit ? { kind: 'edit' as const, id: this.editId } : { kind: 'vod' as const, id: this.vod.id },
  );
  readonly revision = $derived.by(() =>
    this.isEdit ? (edits.open?.id === this.editId ? edits.open.revision : -1) : 0,
  );
  readonly onThis = $derived.by(() => marks.isOf(this.doc));

  // Who is in it, from its annotations.
  readonly castMembers = $derived.by(() => (this.isEdit ? [] : (cast.of(this.vod.id)?.cast ?? [])));

  // Chat.
  chatKept = $state(choices.get('larkspool.chatOpen') !== 'false');
  readonly chatCount = $derived.by(() => this.chat.overview?.count ?? 0);
  readonly hasChat = $derived.by(() =>
    this.isEdit ? this.chatCount > 0 : this.vod.platform !== 'local' || this.vod.chat === 'done',
  );
  readonly noChat = $derived.by(() => !this.isEdit && this.vod.chat === 'none');
  readonly canHaveChat = $derived.by(() => this.isEdit || (this.hasChat && !this.noChat));
  readonly showChat = $derived.by(() => this.hasChat && this.chatKept && !this.noChat);

  readonly length = $derived.by(() =>
    this.isEdit ? (edits.open?.id === this.editId ? edits.length : 0) : (this.vod.duration ?? 0),
  );
  readonly duration = $derived.by(() => {
    const lines = this.load.lines;
    return Math.max(this.length, lines.length > 0 ? lines[lines.length - 1].start : 0);
  });

  // The VODs shown: the VOD, or the edit's pieces' VODs; their chat states, as one text.
  readonly shownVods = $derived.by(() => (this.isEdit ? this.inputs.pieceVods : [this.vod]));
  readonly chatStates = $derived.by(() => this.shownVods.map((v) => `${v.id}:${v.chat}:${v.platform}`).join(' '));
  readonly shownIds = $derived.by(() => new Set(this.shownVods.map((v) => v.id)));

  // Rows.
  readonly gaps = $derived.by(() => {
    const l = this.load;
    return l.loaded
      ? gapPieces(this.isEdit ? 'edit' : 'vod', l.stretches, this.vod.duration, this.vod.transcribed, l.lines.length)
      : [];
  });
  readonly rows = $derived.by(() => buildRows(this.load.lines, this.gaps, this.length, this.showChat));

  readonly chapterRows = $derived.by(() => {
    const out = new Map<number, typeof marks.chapters>();
    if (!this.onThis) return out;
    for (const c of marks.chapters) {
      const i = nearestItemRow(this.rows, c.start);
      if (i !== undefined) out.set(i, [...(out.get(i) ?? []), c]);
    }
    return out;
  });
  // In an edit a head starts again at each piece's first line.
  readonly pieceStarts = $derived.by(() => {
    if (!this.isEdit || edits.open?.id !== this.editId) return [];
    let at = 0;
    return edits.pieces.map((p) => {
      const start = at;
      at += pieceLength(p);
      return start;
    });
  });
  readonly divided = $derived.by(
    () => new Set([...this.chapterRows.keys(), ...pieceFirstRows(this.rows, this.pieceStarts)]),
  );
  readonly heads = $derived.by(
    () => new Map(speakerHeads(this.rows, this.divided, this.castName).map((h) => [h.row, h])),
  );
  readonly chapterRowList = $derived.by(() => [...this.chapterRows.keys()].sort((a, b) => a - b));
  readonly speakerGroups = $derived.by(() => groupEnds(this.rows, [...this.heads.keys()]));

  // The minimap.
  readonly railShown = $derived.by(() => {
    const { vod, isEdit } = this;
    return (
      (this.load.lines.length > 0 ||
        this.chatCount > 0 ||
        (!isEdit && (vod.transcribed !== 'none' || vod.chat === 'done'))) &&
      this.duration > 0
    );
  });
  readonly lineTimes = $derived.by(() => this.load.lines.map((l) => l.start));
  readonly running = $derived.by(() =>
    this.isEdit ? null : (this.load.stretches.find((s) => s.id === this.vod.stretch) ?? null),
  );

  private lastKey = '';

  constructor(
    private readonly inputs: TranscriptInputs,
    edit: number | null,
  ) {
    this.isEdit = edit !== null;
    this.editId = edit ?? 0;
    // An edit's chat comes from its pieces' VODs, on the edit's timeline.
    const chatClient = this.isEdit
      ? {
          chatWindows: (id: number, ranges: [number, number][], cap: number) => client.editChatWindows(id, ranges, cap),
          chatOverview: (id: number, d: number, bins: number, events: boolean) =>
            client.editChatOverview(id, d, bins, events),
        }
      : client;
    this.chat = new ChatState(chatClient, this.isEdit ? this.editId : untrack(() => inputs.vod.id));
    this.load = new TranscriptLoad(this);
    this.decorations = new ChatDecorations(this);
    this.geometry = new ListGeometry(this);
    this.follow = new FollowPlaying(this);
    this.jumps = new Jumps(this);
    this.picking = new LinePicking(this);
  }

  // For an edit, the VOD that fills most of it, which names the site for the chat's colours.
  get vod(): Vod {
    return this.inputs.vod;
  }

  get tabs(): PaneTabsState | null {
    return this.inputs.tabs;
  }

  // A speaker the cast knows goes by its cast name.
  readonly castName = (speaker: string) => displayNameOr(memberOf(this.castMembers, speaker), speaker);

  // A VOD time on this document's timeline (none outside an edit's pieces).
  toDoc(vodId: number, t: number): number | undefined {
    return this.isEdit ? (edits.open?.id === this.editId ? vodTimeToEdit(edits.pieces, vodId, t) : undefined) : t;
  }

  // The chat starts again on a new document and asks again when its VODs' chat changes.
  resetChat(key: string): void {
    this.chat.reset(this.isEdit ? this.editId : this.vod.id, key !== this.lastKey);
    this.lastKey = key;
    if (this.canHaveChat) this.chat.loadOverview(this.duration, true);
  }

  readonly play = (time: number) => {
    this.follow.hold(time);
    this.inputs.onplay(time);
  };

  readonly pointAt = (e: PointerEvent) => {
    if (!this.onThis) return;
    const el = (e.target as HTMLElement).closest<HTMLElement>('[data-time]');
    if (el) marks.pointed = { time: Number(el.dataset.time), on: 'transcript' };
  };

  readonly pointLeave = () => {
    if (marks.pointed?.on === 'transcript') marks.pointed = null;
  };

  // The chat column's switch keeps the row at the top of the view in its place.
  readonly toggleChat = () => {
    const g = this.geometry;
    const top = rowAtOffset(g.offsets, g.viewTop);
    const key = this.rows[top]?.key;
    const inside = g.viewTop - (g.offsets[top] ?? 0);
    this.chatKept = !this.chatKept;
    choices.keep('larkspool.chatOpen', this.chatKept ? 'true' : 'false');
    requestAnimationFrame(() => {
      const i = this.rows.findIndex((r) => r.key === key);
      if (i >= 0 && g.scroller) g.scroller.scrollTop = g.listOffset() - g.headHeight + g.offsets[i] + inside;
    });
  };

  gapAction(gap: Gap): void {
    const run = gap.request
      ? client.cancelStretch(gap.request.id)
      : client.transcribeStretch(this.vod.id, gap.start, gap.end);
    run.catch((e) => (this.load.error = asText(e)));
  }

  transcribeWhole(): void {
    client.transcribeStretch(this.vod.id, 0, null).catch((e) => (this.load.error = asText(e)));
  }
}
