// What decorates the chat beside a transcript: the emotes of its VODs' channels, the word
// emotes of the providers switched on, and the messages that match the timeline layers shown,
// with the events and counts the header and the minimap draw from them. Counters decide
// which answer counts, so a late answer never lands over a newer one.
import { client } from '$lib/client';
import type { Vod } from '$lib/client/records';
import { layers, settings } from '$lib/stores';
import { eventValue, type ChatLine, type WordEmote } from './chat';
import {
  emoteMap,
  eventGroups,
  highlightOf,
  joinMaps,
  layerMatches,
  mergeMatches,
  panelEmotes,
  wordMap,
  type LayerMatch,
} from './decorations';
import type { TranscriptModel } from './transcriptModel.svelte';

export class ChatDecorations {
  chatEmotes = $state(new Map<string, string>());
  words = $state(new Map<string, WordEmote>());
  matches = $state<LayerMatch[]>([]);
  readonly providers = $derived((settings.value?.emote_providers ?? []).filter((p) => p.on).map((p) => p.id));

  // Each VOD that can have chat, with the timeline layers shown for it.
  readonly vodLayers = $derived.by(() =>
    this.m.shownVods
      .filter((v) => (v.platform !== 'local' || v.chat === 'done') && v.chat !== 'none')
      .map((v) => ({
        vod: v,
        layers: layers.shownFor(v).map((l) => ({ id: l.id, color: l.color, terms: l.terms.map((t) => t.text) })),
      }))
      .filter((x) => x.layers.length > 0),
  );
  readonly layerTerms = $derived.by(() => JSON.stringify(this.vodLayers.map((x) => [x.vod.id, x.layers])));

  readonly overviewEvents = $derived.by(() => this.m.chat.overview?.events ?? []);
  readonly groups = $derived.by(() =>
    eventGroups(this.overviewEvents, layers.events, this.m.canHaveChat ? this.m.vod.platform : null),
  );
  readonly panel = $derived.by(() => panelEmotes(this.chatEmotes, this.words));
  readonly counts = $derived.by(() => new Map(this.matches.map((m) => [m.id, m.ids.size])));
  readonly eventCounts = $derived.by(() => {
    const out = new Map<string, number>();
    for (const e of this.overviewEvents) out.set(e.kind, (out.get(e.kind) ?? 0) + 1);
    return out;
  });
  readonly minimapEvents = $derived.by(() =>
    this.overviewEvents
      .filter((e) => layers.events.includes(e.kind))
      .map((e) => ({ time: e.time, value: eventValue(e, e.platform ?? this.m.vod.platform) })),
  );

  private emoteAsks = 0;
  private wordAsks = 0;
  private matchAsks = 0;
  private lastMatch = 0;
  private wordVods = '';

  constructor(private readonly m: TranscriptModel) {}

  readonly highlight = (message: ChatLine) => highlightOf(message.id, this.groups, this.matches);

  askEmotes(): void {
    const n = ++this.emoteAsks;
    Promise.all(
      this.m.shownVods.map((v) => client.chatEmotes(v.id).then(emoteMap, () => new Map<string, string>())),
    ).then((maps) => n === this.emoteAsks && (this.chatEmotes = joinMaps(maps)));
  }

  askWords(ids: string[]): void {
    const list = this.m.shownVods.filter((v) => ['twitch', 'kick'].includes(v.platform));
    const n = ++this.wordAsks;
    // A new set of VODs starts from no word emotes.
    const set = list.map((v) => v.id).join(' ');
    if (set !== this.wordVods) ((this.wordVods = set), (this.words = new Map()));
    if (list.length === 0 || ids.length === 0) {
      this.words = new Map();
      return;
    }
    const one = (v: Vod) =>
      client.chatWordEmotes(v.id, ids).then(wordMap, (e: unknown) => {
        console.warn('No word emotes:', e);
        return new Map<string, WordEmote>();
      });
    void Promise.all(list.map(one)).then((maps) => n === this.wordAsks && (this.words = joinMaps(maps)));
  }

  // Answers the timer's stop.
  askMatches(): () => void {
    const asked = this.vodLayers;
    const n = ++this.matchAsks;
    if (!this.m.canHaveChat || asked.length === 0 || this.m.chatCount === 0) {
      this.matches = [];
      return () => {};
    }
    // While a chat is still coming, at most once each 5 s.
    const pending = this.m.shownVods.some((v) => v.chat === 'pending');
    const wait = pending ? Math.max(0, 5000 - (performance.now() - this.lastMatch)) : 0;
    const timer = setTimeout(() => {
      this.lastMatch = performance.now();
      Promise.all(
        asked.map(({ vod: v, layers: l }) =>
          client
            .chatMatches(
              v.id,
              l.map((a) => a.terms),
            )
            .then((a) => layerMatches(l, a, (t) => this.m.toDoc(v.id, t))),
        ),
      ).then(
        (lists) => n === this.matchAsks && (this.matches = mergeMatches(lists)),
        () => n === this.matchAsks && (this.matches = []),
      );
    }, wait);
    return () => clearTimeout(timer);
  }
}
