// How times, sizes, counts and lists are written everywhere in the interface.

export function joinAnd(texts: readonly string[]): string {
  if (texts.length <= 1) return texts[0] ?? '';
  return `${texts.slice(0, -1).join(', ')} and ${texts[texts.length - 1]}`;
}

// [count, singular, plural] triples; counts of 0 are left out.
export function countsText(counts: readonly [number, string, string][]): string {
  return joinAnd(counts.filter(([n]) => n !== 0).map(([n, one, many]) => `${n} ${n === 1 ? one : many}`));
}

// Decimal units.
export function formatSize(bytes: number): string {
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(1)} GB`;
  return `${Math.max(1, Math.round(bytes / 1_000_000))} MB`;
}

const two = (n: number) => String(n).padStart(2, '0');

export function formatTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds)) || 0;
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export function formatSpan(start: number, end: number): string {
  return `${formatTime(start)}–${formatTime(end)}`;
}

export function formatTimeFine(seconds: number, digits: number): string {
  const scale = 10 ** digits;
  const units = Math.floor(seconds * scale + 0.000001);
  const whole = Math.floor(units / scale);
  const rest = units - whole * scale;
  return `${formatTime(whole)}.${String(rest).padStart(digits, '0')}`;
}

export function twitchTime(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds)) || 0;
  return `${Math.floor(whole / 3600)}h${Math.floor((whole % 3600) / 60)}m${whole % 60}s`;
}

// What a pasted text is called while it is being added: a link without its scheme and
// "www.", or a path's last part.
export function linkLabel(text: string): string {
  const t = text.trim();
  const web = /^https?:\/\/(.*)$/i.exec(t);
  if (web) return web[1].replace(/^www\./i, '');
  const last = t.split(/[/\\]/).pop() ?? '';
  return last === '' ? t : last;
}

export const cantPlayText =
  "This computer is missing the codecs for this video's format. On Fedora, install them from RPM Fusion (gstreamer1-plugin-libav); on Ubuntu and Debian, install gstreamer1.0-libav. Then restart Larkspool.";

const endsSentence = (s: string) => /[.?!…]$/.test(s);

// A text for the user that carries a cause from below (the program's core joins its own the
// same way). After a phrase the cause follows a colon ("Couldn't copy: the clipboard is busy");
// after a whole sentence it reads as the next sentence, capitalised and ended ("~/a.mp4 can't
// be opened. No such file or directory."). An empty cause leaves the text alone, so no ": ." is
// ever shown. `then`, a sentence that follows, comes after the joined text, ended first.
export function withCause(text: string, cause: string | null | undefined, then?: string): string {
  const t = text.trim();
  const c = (cause ?? '').trim();
  let out: string;
  if (!c) out = t;
  else if (!t) out = c;
  else if (!endsSentence(t)) out = `${t}: ${c}`;
  else out = `${t} ${c[0].toUpperCase()}${c.slice(1)}${endsSentence(c) ? '' : '.'}`;
  if (then === undefined) return out;
  return `${endsSentence(out) ? out : `${out}.`} ${then}`;
}

// A rejection as the text the user sees: the program's own text, or an error's message.
export function asText(e: unknown): string {
  return typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
}
