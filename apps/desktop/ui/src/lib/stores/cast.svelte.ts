// Who is in each VOD, as its imported annotations say: fetched once per VOD for the views,
// again only after the VOD's annotations are imported anew. A VOD without annotations, or
// whose answer failed, has no cast, and the views show none.
import { SvelteMap } from 'svelte/reactivity';

export interface CastMember {
  name: string;
  player: string | null;
  aliases: string[];
  role: string;
  account: { platform: string; login: string } | null;
}

export interface Annotations {
  cast: CastMember[];
}

export interface CastDeps {
  vodAnnotations(vodId: number): Promise<unknown>;
  annotationsImported(handler: (vodId: number) => void): Promise<() => void> | void;
}

const PALETTE = ['#2f7de1', '#d9534f', '#1f9d6b', '#c27c0e', '#8a5cd6', '#0e9aa7', '#c2408a', '#6b8e23'];

const same = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

// The name, with the player name after it when that is another name.
export function displayName(m: Pick<CastMember, 'name' | 'player'>): string {
  return m.player && !same(m.player, m.name) ? `${m.name} (${m.player})` : m.name;
}

export function roleLabel(role: string): string {
  const r = role.trim();
  return r.toLowerCase() === 'tts' ? 'TTS' : r.charAt(0).toUpperCase() + r.slice(1);
}

export function memberColor(index: number): string {
  return PALETTE[index % PALETTE.length];
}

export function initial(name: string): string {
  const first = [...name.trim()][0];
  return first ? first.toUpperCase() : '?';
}

function castOf(answer: unknown): Annotations | null {
  const cast = (answer as { cast?: unknown } | null)?.cast;
  if (!Array.isArray(cast)) return null;
  return {
    cast: cast
      .filter((m) => m && typeof m.name === 'string')
      .map((m) => ({
        name: m.name,
        player: typeof m.player === 'string' ? m.player : null,
        aliases: Array.isArray(m.aliases) ? m.aliases.filter((a: unknown) => typeof a === 'string') : [],
        role: typeof m.role === 'string' ? m.role : '',
        account: m.account && typeof m.account.login === 'string' ? m.account : null,
      })),
  };
}

export class CastStore {
  private annotations = new SvelteMap<number, Annotations | null>();
  private asked = new Set<number>();
  private subscribed = false;

  constructor(private readonly deps: CastDeps) {}

  of(vodId: number | null | undefined): Annotations | null {
    return vodId === null || vodId === undefined ? null : (this.annotations.get(vodId) ?? null);
  }

  load(vodId: number): void {
    this.subscribe();
    if (this.asked.has(vodId)) return;
    this.asked.add(vodId);
    this.fetch(vodId);
  }

  private fetch(vodId: number) {
    this.deps.vodAnnotations(vodId).then(
      (a) => this.annotations.set(vodId, castOf(a)),
      () => this.annotations.set(vodId, null),
    );
  }

  private subscribe() {
    if (this.subscribed) return;
    this.subscribed = true;
    void this.deps.annotationsImported((vodId) => {
      if (this.asked.has(vodId)) this.fetch(vodId);
    });
  }
}
