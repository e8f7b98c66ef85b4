// Chat lines as the page draws them: display parts with word emotes and overlays, the words,
// colours and dollar values of subs, gifts and tips, and the author colour check. Chat is
// outside text: it is only ever drawn as text, and a site's colour is used only when the web
// view reads it as one CSS colour.

export interface TextPart {
  type: 'text';
  text: string;
}
export interface EmotePart {
  type: 'emote';
  name: string;
  url: string;
}
export type ChatPart = TextPart | EmotePart;

export type ChatKind = 'message' | 'sub' | 'gift' | 'tip';

export interface ChatLine {
  id: number;
  time: number;
  author: string;
  color: string | null;
  parts: ChatPart[];
  kind: ChatKind;
  amount: number | null;
  platform: string | null;
}

export interface WordEmote {
  name: string;
  url: string;
  overlay: boolean;
}

export interface DisplayEmote {
  type: 'emote';
  name: string;
  url: string;
  overlays: { name: string; url: string }[];
}
export type DisplayPart = TextPart | DisplayEmote;

export const EVENT_KINDS = ['sub', 'gift', 'tip'] as const;
export type EventKind = (typeof EVENT_KINDS)[number];
export const EVENT_ICONS: Record<EventKind, string> = { sub: 'star', gift: 'gift', tip: 'gem' };

const SITE_COLORS: Record<string, string> = { youtube: '#ff0033', twitch: '#9146ff', kick: '#53fc18' };

export function siteColor(site: string | null | undefined): string {
  return SITE_COLORS[site ?? ''] ?? '#888888';
}

// "145 70 255", for rgb(… / alpha).
export function siteChannels(site: string | null | undefined): string {
  const hex = siteColor(site);
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(' ');
}

export function displayParts(parts: readonly ChatPart[], words: ReadonlyMap<string, WordEmote>): DisplayPart[] {
  const out: DisplayPart[] = [];
  const addText = (text: string) => {
    const last = out[out.length - 1];
    if (last?.type === 'text') out[out.length - 1] = { type: 'text', text: last.text + text };
    else out.push({ type: 'text', text });
  };
  const addWord = (w: WordEmote) => {
    if (w.overlay) {
      let i = out.length - 1;
      if (i >= 0 && out[i].type === 'text' && (out[i] as TextPart).text.trim() === '' && out[i - 1]?.type === 'emote')
        i--;
      const base = out[i];
      if (base?.type === 'emote') {
        out.length = i + 1;
        out[i] = { ...base, overlays: [...base.overlays, { name: w.name, url: w.url }] };
        return;
      }
    }
    out.push({ type: 'emote', name: w.name, url: w.url, overlays: [] });
  };
  for (const part of parts) {
    if (part.type === 'emote') {
      out.push({ type: 'emote', name: part.name, url: part.url, overlays: [] });
    } else if (words.size === 0) {
      addText(part.text);
    } else {
      for (const piece of part.text.split(/(\s+)/)) {
        if (piece === '') continue;
        const w = words.get(piece);
        if (w) addWord(w);
        else addText(piece);
      }
    }
  }
  return out;
}

const RATES: Record<string, number> = {
  $: 1,
  US$: 1,
  CA$: 0.73,
  A$: 0.65,
  NZ$: 0.6,
  HK$: 0.13,
  NT$: 0.031,
  MX$: 0.055,
  R$: 0.18,
  '€': 1.08,
  '£': 1.27,
  '¥': 0.0067,
  'CN¥': 0.14,
  '₩': 0.00073,
  '₹': 0.012,
  '₱': 0.017,
  '₫': 0.00004,
  '₺': 0.03,
  '₪': 0.27,
  '₴': 0.024,
  '₽': 0.011,
  CHF: 1.13,
  SEK: 0.095,
  NOK: 0.093,
  DKK: 0.145,
  PLN: 0.25,
  CZK: 0.043,
  HUF: 0.0027,
  ZAR: 0.055,
  SGD: 0.74,
  MYR: 0.21,
  THB: 0.028,
  IDR: 0.000063,
  ARS: 0.001,
  CLP: 0.0011,
  COP: 0.00025,
  PEN: 0.27,
};

const SEP = '[., \\u00a0]';
const MONEY = new RegExp(
  `^\\s*([^\\d\\s]+)[ \\u00a0]?((?:\\d{1,3}(?:${SEP}\\d{3})+(?:[.,]\\d{1,2})?)|(?:\\d+(?:[.,]\\d{1,2})?))(?!\\d)`,
);

// The dollars a money amount at the start of a text is worth, or undefined.
export function readMoney(text: string): number | undefined {
  const m = MONEY.exec(text);
  if (!m) return undefined;
  const rate = RATES[m[1].trim()];
  if (rate === undefined) return undefined;
  const digits = m[2].replace(/[ \u00a0]/g, '');
  const decimal = /[.,](\d{1,2})$/.exec(digits);
  const whole = (decimal ? digits.slice(0, -decimal[0].length) : digits).replace(/[.,]/g, '');
  const n = Number(decimal ? `${whole}.${decimal[1]}` : whole);
  return Number.isFinite(n) ? n * rate : undefined;
}

const lineText = (line: ChatLine) => line.parts.map((p) => (p.type === 'text' ? p.text : p.name)).join('');

export function eventValue(line: ChatLine, site: string | null): number {
  switch (line.kind) {
    case 'sub':
      if (site === 'twitch') return [5, 10, 25][Math.min(3, Math.max(1, line.amount ?? 1)) - 1];
      return 5;
    case 'gift':
      return (line.amount ?? 1) * 5;
    case 'tip':
      if (site === 'youtube') return readMoney(lineText(line)) ?? 5;
      return (line.amount ?? 0) * 0.01;
    default:
      return 0;
  }
}

const grouped = (n: number, locale?: string) => n.toLocaleString(locale);

export function badge(line: ChatLine, site: string | null, locale?: string): string | undefined {
  const n = line.amount;
  switch (line.kind) {
    case 'sub':
      return site === 'youtube' ? 'Member' : 'Sub';
    case 'gift':
      return n ? `Gifted ${grouped(n, locale)}` : 'Gift';
    case 'tip':
      if (site === 'youtube') return 'Super Chat';
      if (!n) return 'Tip';
      return site === 'kick' ? `${grouped(n, locale)} KICKs` : `${grouped(n, locale)} bits`;
    default:
      return undefined;
  }
}

export function countLabel(kind: EventKind, site: string | null): string {
  const youtube = site === 'youtube';
  const kick = site === 'kick';
  if (kind === 'sub') return youtube ? 'Members' : 'Subs';
  if (kind === 'gift') return youtube ? 'Gifted' : 'Gifts';
  return youtube ? 'Super Chats' : kick ? 'KICKs' : 'Bits';
}

// A site's author colour counts only as one whole CSS colour: anything else (a second
// declaration, a url(…)) is dropped before it can reach a style.
export function authorColor(color: string | null, isColor: (c: string) => boolean): string | undefined {
  if (!color) return undefined;
  const c = color.trim();
  if (
    c === '' ||
    /[;:{}()\\"'<>]/.test(c.replace(/^(rgb|rgba|hsl|hsla|hwb|lab|lch|oklab|oklch)\(([\d.%\s,/+-]+)\)$/i, ''))
  ) {
    return undefined;
  }
  return isColor(c) ? c : undefined;
}
