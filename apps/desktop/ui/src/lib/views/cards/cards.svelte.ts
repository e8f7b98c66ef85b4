// The streamer cards of the page: every card file and the streamer index asked once and
// shared (a question that failed is asked again next time), and the one card that is open.
import type { Account, CastMember } from '$lib/util/people';
import { indexKey, readCard, readIndex, streamerId, type StreamerCardFile } from './cardFiles';
import type { CardRequest } from './cardView';

export interface CardDeps {
  streamerCard(id: string): Promise<unknown>;
  streamerIndex(): Promise<unknown>;
}

export class CardCache {
  private cards = new Map<string, Promise<StreamerCardFile | null>>();
  private indexAnswer: Promise<Map<string, string> | null> | null = null;

  constructor(private readonly deps: CardDeps) {}

  card(id: string): Promise<StreamerCardFile | null> {
    const cached = this.cards.get(id);
    if (cached) return cached;
    const asked = this.deps.streamerCard(id).then(
      (file) => readCard(file, id),
      () => {
        if (this.cards.get(id) === asked) this.cards.delete(id);
        return null;
      },
    );
    this.cards.set(id, asked);
    return asked;
  }

  index(): Promise<Map<string, string> | null> {
    if (this.indexAnswer) return this.indexAnswer;
    const asked = this.deps.streamerIndex().then(readIndex, () => {
      if (this.indexAnswer === asked) this.indexAnswer = null;
      return null;
    });
    this.indexAnswer = asked;
    return asked;
  }

  private async idOf(
    member: Pick<CastMember, 'streamer'>,
    account: Account | null | undefined,
  ): Promise<string | null> {
    const own = streamerId(member.streamer);
    if (own) return own;
    if (!account) return null;
    return (await this.index())?.get(indexKey(account)) ?? null;
  }

  async of(member: Pick<CastMember, 'streamer'>, account?: Account | null): Promise<StreamerCardFile | null> {
    const id = await this.idOf(member, account);
    return id ? this.card(id) : null;
  }

  // After a VOD's details were refreshed: its streamer's card and the index are asked anew.
  async fresh(member: Pick<CastMember, 'streamer'>, account?: Account | null): Promise<StreamerCardFile | null> {
    const id = await this.idOf(member, account);
    this.indexAnswer = null;
    if (id) this.cards.delete(id);
    return this.of(member, account);
  }
}

export class CardState {
  open = $state(false);
  of = $state<CardRequest | null>(null);
  at = $state<{ x: number; y: number } | null>(null);
  anchor = $state<HTMLElement | null>(null);
  // Opened from the keyboard: the card takes the focus, and gives it back when it closes.
  fromKeys = $state(false);

  // From a click on a name: under the element when the keyboard pressed it, else at the pointer.
  show(e: MouseEvent, request: CardRequest): void {
    e.preventDefault();
    const el = e.currentTarget instanceof HTMLElement ? e.currentTarget : null;
    this.anchor = el;
    this.fromKeys = e.detail === 0;
    if (e.detail === 0 && el) {
      const r = el.getBoundingClientRect();
      this.at = { x: r.left, y: r.bottom };
    } else this.at = { x: e.clientX, y: e.clientY };
    this.of = request;
    this.open = true;
  }

  close(): void {
    this.open = false;
  }
}
