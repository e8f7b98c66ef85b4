// The streamer card and streamer index files of the annotations host, checked field by field
// before anything of them is shown: a file of another format, version or id is no file, and
// a field that does not pass is left out on its own. Everything kept is plain text; links
// are https addresses with a host.
import type { Account } from '$lib/util/people';

const LIST_LIMIT = 50;
const SHORT_LIMIT = 200;
const STREAMER_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;
const LOGIN = /^[\p{L}\p{N}_.-]+$/u;
const YOUTUBE_LOGIN = /^@?[\p{L}\p{N}_.-]+$/u;
const SITES = ['twitch', 'kick', 'youtube'];
const KNOWN_CONTEXTS: Record<string, string> = { nopixel: 'NoPixel' };

export interface Social {
  url: string;
  label: string | null;
}

export interface Character {
  name: string;
  wiki: string | null;
}

export interface CardContext {
  id: string;
  title: string;
  characters: Character[];
}

export interface StreamerCardFile {
  id: string;
  name: string | null;
  avatar: Account | null;
  channels: Account[];
  aliases: string[];
  socials: Social[];
  contexts: CardContext[];
}

const record = (v: unknown): Record<string, unknown> | null =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const firstOf = (v: unknown): unknown[] => (Array.isArray(v) ? v.slice(0, LIST_LIMIT) : []);

export function streamerId(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  const t = v.trim();
  return STREAMER_ID.test(t) ? t : null;
}

export function shortText(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  const t = v.trim();
  return t && [...t].length <= SHORT_LIMIT ? t : null;
}

export function account(v: unknown): Account | null {
  const a = record(v);
  if (!a || typeof a.platform !== 'string' || typeof a.login !== 'string') return null;
  const platform = a.platform.trim().toLowerCase();
  const login = a.login.trim();
  if (!SITES.includes(platform)) return null;
  if (!(platform === 'youtube' ? YOUTUBE_LOGIN : LOGIN).test(login) || /^@?\.+$/.test(login)) return null;
  return { platform, login };
}

export function httpsUrl(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  try {
    const url = new URL(v.trim());
    return url.protocol === 'https:' && url.hostname && !url.username && !url.password ? url.href : null;
  } catch {
    return null;
  }
}

export const sameAccount = (a: Account, b: Account) =>
  a.platform === b.platform && a.login.toLowerCase() === b.login.toLowerCase();

function accounts(v: unknown): Account[] {
  const out: Account[] = [];
  for (const item of firstOf(v)) {
    const a = account(item);
    if (a && !out.some((o) => sameAccount(o, a))) out.push(a);
  }
  return out;
}

function texts(v: unknown): string[] {
  const out: string[] = [];
  for (const item of firstOf(v)) {
    const t = shortText(item);
    if (t && !out.includes(t)) out.push(t);
  }
  return out;
}

function socials(v: unknown): Social[] {
  return firstOf(v).flatMap((item) => {
    const s = record(item);
    const url = httpsUrl(s?.url);
    return url ? [{ url, label: shortText(s!.label) }] : [];
  });
}

function contexts(v: unknown): CardContext[] {
  const o = record(v);
  if (!o) return [];
  return Object.keys(o)
    .slice(0, LIST_LIMIT)
    .flatMap((key) => {
      const id = streamerId(key);
      const c = record(o[key]);
      if (!id || !c) return [];
      const characters = firstOf(c.characters).flatMap((item) => {
        const ch = record(item);
        const name = shortText(ch?.name);
        return name ? [{ name, wiki: httpsUrl(ch!.wiki) }] : [];
      });
      if (characters.length === 0) return [];
      return [{ id, title: shortText(c.title) ?? KNOWN_CONTEXTS[id] ?? id, characters }];
    });
}

// The card for the id asked, or none when the file is not one.
export function readCard(v: unknown, wanted: string): StreamerCardFile | null {
  const o = record(v);
  if (!o || o.format !== 'larkspool-streamer' || o.version !== 1) return null;
  const id = streamerId(o.id);
  if (!id || id !== wanted) return null;
  return {
    id,
    name: shortText(o.name),
    avatar: account(o.avatar),
    channels: accounts(o.channels),
    aliases: texts(o.aliases),
    socials: socials(o.socials),
    contexts: contexts(o.contexts),
  };
}

export const indexKey = (a: Account) => `${a.platform}/${a.login}`.toLowerCase();

// Site accounts to streamer ids, or none when the file is not one.
export function readIndex(v: unknown): Map<string, string> | null {
  const o = record(v);
  if (!o || o.format !== 'larkspool-streamers' || o.version !== 1) return null;
  const out = new Map<string, string>();
  const accounts = record(o.accounts);
  for (const key of Object.keys(accounts ?? {})) {
    const id = streamerId(accounts![key]);
    if (id) out.set(key.toLowerCase(), id);
  }
  return out;
}
