// A VOD's Wrenfeed is its annotations file from the maker's annotations service.
// When the page offers a VOD's Wrenfeed and how it gets it. One offer is on screen at a time;
// one that comes while another is shown is dropped. After a VOD is added, the user's choice
// (`use_wrenfeed`) decides: "never" asks the program nothing, "always" fetches without asking
// (but never a Wrenfeed the VOD already has), "ask" shows the offer.
import { SvelteSet } from 'svelte/reactivity';
import type { Offer, Vod } from '$lib/client/records';
import { asText, withCause } from '$lib/util/text';

export type WrenfeedUse = 'ask' | 'always' | 'never';

export type { Offer };

export interface Shown {
  vod: Vod;
  offer: Offer;
  afterAdd: boolean;
  unasked: string | null;
}

export interface WrenfeedDeps {
  annotationsOffer(vodId: number): Promise<Offer | null>;
  checkAnnotations(vodId: number): Promise<{ asked: boolean; can_have: boolean; offer: Offer | null }>;
  checkLibraryAnnotations(): Promise<{ asked: boolean; found: number[]; newer: number[] }>;
  fetchAnnotations(vodId: number): Promise<unknown>;
  // The settings loaded, then the choice as it reads now.
  readUse(): Promise<WrenfeedUse>;
  keepUse(use: 'always' | 'never'): void;
  toast(message: string): void;
  errorToast(message: string): void;
}

export const UNREACHABLE = "Larkspool couldn't reach the file host just now.";
export const NOT_ASKED_AGAIN = "Larkspool didn't ask the file host again: that's turned off in Settings › Privacy.";
const TURNED_OFF = 'Wrenfeed is turned off in Settings › Privacy.';

const titleOf = (vod: Vod) => vod.title || 'Untitled VOD';
const isAvailable = (o: Offer | null | undefined): o is Offer => o?.available === 'available';

// The toast after checking the whole library.
export function libraryFound(found: readonly unknown[], newer: readonly unknown[]): string {
  const part = (n: number, word: string) =>
    n === 1 ? `a ${word}Wrenfeed for 1 VOD` : `${word}Wrenfeeds for ${n} VODs`;
  const parts: string[] = [];
  if (found.length > 0) parts.push(part(found.length, ''));
  if (newer.length > 0) parts.push(part(newer.length, 'newer '));
  return parts.length > 0
    ? `Found ${parts.join(' and ')}: use the gift button in the library.`
    : 'No new Wrenfeeds for the VODs in your library.';
}

export class WrenfeedStore {
  shown = $state<Shown | null>(null);
  busy = $state(false);
  asking = $state(false);
  error = $state<string | null>(null);
  // VODs whose menu check runs.
  readonly checking = new SvelteSet<number>();
  private using = new Set<number>();

  constructor(private readonly deps: WrenfeedDeps) {}

  async offer(vod: Vod, afterAdd: boolean, unasked: string | null = null): Promise<void> {
    if (afterAdd) {
      const use = await this.deps.readUse().catch((): WrenfeedUse => 'ask');
      if (use === 'never') return;
      if (use === 'always') return this.useUnasked(vod);
    }
    if (this.shown) return;
    const offer = await this.deps.annotationsOffer(vod.id).catch(() => null);
    if (isAvailable(offer) && !this.shown) {
      this.shown = { vod, offer, afterAdd, unasked };
      this.error = null;
    }
  }

  async gift(vod: Vod): Promise<void> {
    if (this.shown || this.asking) return;
    this.asking = true;
    try {
      let answer;
      try {
        answer = await this.deps.checkAnnotations(vod.id);
      } catch {
        return await this.offer(vod, false, UNREACHABLE);
      }
      if (this.shown) return;
      if (!answer.asked) return await this.offer(vod, false, NOT_ASKED_AGAIN);
      if (isAvailable(answer.offer)) {
        this.shown = { vod, offer: answer.offer, afterAdd: false, unasked: null };
        this.error = null;
      } else {
        this.deps.toast("There's no Wrenfeed for this VOD any more.");
      }
    } finally {
      this.asking = false;
    }
  }

  async check(vod: Vod): Promise<void> {
    if (this.checking.has(vod.id)) return;
    this.checking.add(vod.id);
    try {
      let answer;
      try {
        answer = await this.deps.checkAnnotations(vod.id);
      } catch (e) {
        return this.deps.toast(asText(e));
      }
      if (!answer.can_have) this.deps.toast('Wrenfeed is only for Twitch, YouTube and Kick VODs.');
      else if (!answer.asked) this.deps.toast(TURNED_OFF);
      else if (isAvailable(answer.offer)) await this.offer(vod, false);
      else this.deps.toast("There's no Wrenfeed for this VOD yet.");
    } finally {
      this.checking.delete(vod.id);
    }
  }

  async checkLibrary(): Promise<void> {
    let answer;
    try {
      answer = await this.deps.checkLibraryAnnotations();
    } catch {
      return this.deps.toast(UNREACHABLE);
    }
    this.deps.toast(answer.asked ? libraryFound(answer.found ?? [], answer.newer ?? []) : TURNED_OFF);
  }

  async use(always = false): Promise<void> {
    const shown = this.shown;
    if (!shown || this.busy) return;
    if (always && shown.afterAdd) this.deps.keepUse('always');
    this.busy = true;
    this.error = null;
    try {
      await this.deps.fetchAnnotations(shown.vod.id);
      if (this.shown === shown) this.close();
      this.deps.toast(`“${titleOf(shown.vod)}” has its Wrenfeed now.`);
    } catch (e) {
      if (this.shown === shown) this.error = asText(e);
      else this.deps.toast(asText(e));
    } finally {
      this.busy = false;
    }
  }

  close(never = false): void {
    if (never && this.shown?.afterAdd) this.deps.keepUse('never');
    this.shown = null;
    this.error = null;
  }

  // The VOD left the library: its offer goes with it.
  removed(vodId: number): void {
    if (this.shown?.vod.id === vodId) this.close();
  }

  // "always": fetched without asking, unless it is there already.
  private async useUnasked(vod: Vod): Promise<void> {
    if (this.using.has(vod.id)) return;
    this.using.add(vod.id);
    try {
      const offer = await this.deps.annotationsOffer(vod.id).catch(() => null);
      if (!isAvailable(offer) || offer.up_to_date) return;
      await this.deps.fetchAnnotations(vod.id);
      this.deps.toast(`Found a Wrenfeed for “${titleOf(vod)}”, and used it.`);
    } catch (e) {
      this.deps.errorToast(withCause(`Couldn't use the Wrenfeed for “${titleOf(vod)}”.`, asText(e)));
    } finally {
      this.using.delete(vod.id);
    }
  }
}

// What the offer dialog says about a shown offer.
export function offerLines(shown: Shown, busy: boolean) {
  const { offer, unasked, afterAdd } = shown;
  const status =
    offer.up_to_date && unasked
      ? 'When last checked, this VOD had the latest Wrenfeed.'
      : offer.up_to_date
        ? 'This VOD has the latest Wrenfeed already.'
        : offer.newer
          ? 'A newer Wrenfeed is available for this VOD.'
          : 'A Wrenfeed is available for this VOD: a transcript, chapters and highlights.';
  return {
    status,
    replacesLocal: offer.local_transcript && !offer.up_to_date,
    stays: `The chapters and highlights you made stay.${afterAdd ? " To find it, Larkspool sent only the VOD's site and id." : ''}`,
    primary: busy ? 'Getting it…' : offer.up_to_date ? 'Replace anyway' : 'Use',
  };
}
