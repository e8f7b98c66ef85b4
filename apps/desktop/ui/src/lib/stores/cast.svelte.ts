// Who is in each VOD, as its imported annotations say: fetched once per VOD for the views,
// again only after the VOD's annotations are imported anew. A VOD without annotations, or
// whose answer failed, has no cast, and the views show none. Also where the streamers'
// pictures come from: the avatar base, and none at all while cast pictures are off.
import { SvelteMap } from 'svelte/reactivity';
import { MAKER_DOMAIN } from '$lib/maker';
import type { Account, Activity, Annotations, CastMember, Pov } from '$lib/util/people';

export type { Account, Activity, Annotations, CastMember, Pov };
export {
  displayName,
  initial,
  isVoice,
  memberColor,
  memberIndex,
  memberSubtitle,
  paletteColor,
  roleLabel,
} from '$lib/util/people';

// Where the pictures are when the program names no other base.
export const BUILT_IN_AVATAR_BASE = `https://images.${MAKER_DOMAIN}`;

export interface CastDeps {
  vodAnnotations(vodId: number): Promise<unknown>;
  annotationsImported(handler: (vodId: number) => void): Promise<() => void> | void;
  // The settings, once read; their load, and the program's avatar base.
  settings?(): { load_cast_pictures?: boolean } | undefined;
  loadSettings?(): Promise<unknown>;
  avatarBase?(): Promise<unknown>;
  reloadMarks?(vodId: number): void;
}

const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((t): t is string => typeof t === 'string') : []);
const record = (v: unknown): Record<string, unknown> | null =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const finite = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function account(v: unknown): Account | null {
  const a = record(v);
  const platform = text(a?.platform);
  const login = text(a?.login);
  return platform && login ? { platform, login } : null;
}

// The answer as the views use it; anything malformed is left out, item by item.
export function annotationsOf(answer: unknown): Annotations | null {
  const a = record(answer);
  if (!a || !Array.isArray(a.cast)) return null;
  const cast: CastMember[] = [];
  for (const item of a.cast) {
    const m = record(item);
    const name = text(m?.name);
    if (!m || name === null) continue;
    cast.push({
      name,
      player: text(m.player),
      aliases: texts(m.aliases),
      role: text(m.role) ?? '',
      account: account(m.account),
      streamer: text(m.streamer),
    });
  }
  const activity: Activity[] = [];
  for (const item of Array.isArray(a.activity) ? a.activity : []) {
    const x = record(item);
    const start = finite(x?.start);
    const end = finite(x?.end);
    const kind = text(x?.kind);
    if (start !== null && end !== null && kind !== null) activity.push({ start, end, kind, name: text(x!.name) });
  }
  const povs: Pov[] = [];
  for (const item of Array.isArray(a.povs) ? a.povs : []) {
    const x = record(item);
    const video = record(x?.video);
    const acc = account(x?.account);
    const duration = finite(x?.duration);
    const start = text(x?.start);
    const platform = text(video?.platform);
    const id = text(video?.id);
    if (x && acc && duration !== null && start !== null && platform && id)
      povs.push({ player: text(x.player) ?? acc.login, account: acc, video: { platform, id }, start, duration });
  }
  return { cast, activity, povs, contexts: texts(a.contexts) };
}

export class CastStore {
  private annotations = new SvelteMap<number, Annotations | null>();
  private importCounts = new SvelteMap<number, number>();
  private asked = new Set<number>();
  private subscribed = false;
  private base = $state<string | null>(null);
  private baseAsked = false;

  constructor(private readonly deps: CastDeps) {
    this.subscribe();
  }

  of(vodId: number | null | undefined): Annotations | null {
    return vodId === null || vodId === undefined ? null : (this.annotations.get(vodId) ?? null);
  }

  load(vodId: number): void {
    if (this.asked.has(vodId)) return;
    this.asked.add(vodId);
    this.fetch(vodId);
  }

  imports(vodId: number): number {
    return this.importCounts.get(vodId) ?? 0;
  }

  // The base of the pictures, or none while the settings are unread or pictures are off.
  // Asked in the next turn: views read this while they draw.
  avatarBase(): string | null {
    if (!this.baseAsked) {
      this.baseAsked = true;
      setTimeout(() => {
        void this.deps.loadSettings?.().catch(() => {});
        const asking = this.deps.avatarBase?.() ?? Promise.resolve(null);
        asking.then(
          (b) => (this.base = typeof b === 'string' && b ? b : BUILT_IN_AVATAR_BASE),
          () => (this.base = BUILT_IN_AVATAR_BASE),
        );
      }, 0);
    }
    const settings = this.deps.settings?.();
    if (!settings || settings.load_cast_pictures === false) return null;
    return this.base;
  }

  private fetch(vodId: number) {
    this.deps.vodAnnotations(vodId).then(
      (a) => this.annotations.set(vodId, annotationsOf(a)),
      () => this.annotations.set(vodId, null),
    );
  }

  private subscribe() {
    if (this.subscribed) return;
    this.subscribed = true;
    void this.deps.annotationsImported((vodId) => {
      this.importCounts.set(vodId, this.imports(vodId) + 1);
      if (this.asked.has(vodId)) this.fetch(vodId);
      this.deps.reloadMarks?.(vodId);
    });
  }
}
