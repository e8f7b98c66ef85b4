// How one command travels over the window shell's bridge, without touching the network:
// the request each call makes and how an answer becomes a value or a rejection.

export const IPC_ORIGIN = 'ipc://localhost';

export type Headers = Record<string, string>;

export interface BridgeRequest {
  url: string;
  method: 'POST';
  headers: Headers;
  body: string | Uint8Array;
}

// Command names carry ':' and '|' ("plugin:window|show"), so they are percent-encoded.
export function commandUrl(command: string): string {
  if (command === '') throw new Error('A command needs a name.');
  return `${IPC_ORIGIN}/${encodeURIComponent(command)}`;
}

export function jsonRequest(command: string, args?: Record<string, unknown>): BridgeRequest {
  return {
    url: commandUrl(command),
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args ?? {}),
  };
}

// Header values must be plain text: fetch refuses anything outside Latin-1, and a line
// break would split a header.
export function rawRequest(command: string, bytes: Uint8Array, headers: Headers = {}): BridgeRequest {
  const out: Headers = { 'Content-Type': 'application/octet-stream' };
  for (const [name, value] of Object.entries(headers)) {
    if (!/^[A-Za-z0-9-]+$/.test(name)) throw new Error(`The header name “${name}” isn't allowed.`);
    if (!/^[\x20-\x7e]*$/.test(value)) throw new Error(`The header “${name}” must be plain text.`);
    out[name] = value;
  }
  return { url: commandUrl(command), method: 'POST', headers: out, body: bytes };
}

export type Answer = { ok: true; value: unknown } | { ok: false; error: string };

const decoder = new TextDecoder();

// A success is JSON or bytes by its type; a failure is the program's one plain text, passed
// on unchanged.
export function readAnswer(status: number, contentType: string | null, body: ArrayBuffer): Answer {
  const type = (contentType ?? '').split(';')[0].trim().toLowerCase();
  if (status < 200 || status > 299) {
    return { ok: false, error: decoder.decode(body) };
  }
  if (type === 'application/json') {
    const text = decoder.decode(body);
    try {
      return { ok: true, value: text === '' ? null : JSON.parse(text) };
    } catch {
      return { ok: false, error: 'The program gave an answer that could not be read.' };
    }
  }
  return { ok: true, value: body };
}
