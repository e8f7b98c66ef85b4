import { describe, expect, it } from 'vitest';
import { commandUrl, jsonRequest, rawRequest, readAnswer } from './answer';

const bytes = (s: string) => new TextEncoder().encode(s).buffer as ArrayBuffer;

describe('requests', () => {
  it('names the command in the path, encoded', () => {
    expect(commandUrl('get_settings')).toBe('ipc://localhost/get_settings');
    expect(commandUrl('plugin:window|show')).toBe('ipc://localhost/plugin%3Awindow%7Cshow');
    expect(commandUrl('a/b?c#d')).toBe('ipc://localhost/a%2Fb%3Fc%23d');
    expect(() => commandUrl('')).toThrow();
  });

  it('sends arguments as a JSON object, an empty one when there are none', () => {
    expect(jsonRequest('library_problem')).toEqual({
      url: 'ipc://localhost/library_problem',
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    });
    expect(jsonRequest('add_vod', { url: 'https://x', ticket: 3 }).body).toBe('{"url":"https://x","ticket":3}');
  });

  it('sends raw bytes with named text headers', () => {
    const body = new Uint8Array([1, 2, 3]);
    const r = rawRequest('drag_clip', body, { 'Clip-Id': '12', Name: 'A “title”'.replace(/[“”]/g, '"') });
    expect(r.body).toBe(body);
    expect(r.headers).toEqual({ 'Content-Type': 'application/octet-stream', 'Clip-Id': '12', Name: 'A "title"' });
    expect(() => rawRequest('drag_clip', body, { 'Bad Name': 'x' })).toThrow();
    expect(() => rawRequest('drag_clip', body, { Name: 'line\r\nX-Evil: 1' })).toThrow();
    expect(() => rawRequest('drag_clip', body, { Name: 'é' })).toThrow();
  });
});

describe('answers', () => {
  it('reads JSON answers', () => {
    expect(readAnswer(200, 'application/json', bytes('{"a":[1,null]}'))).toEqual({ ok: true, value: { a: [1, null] } });
    expect(readAnswer(200, 'Application/JSON; charset=utf-8', bytes('null'))).toEqual({ ok: true, value: null });
    expect(readAnswer(200, 'application/json', bytes(''))).toEqual({ ok: true, value: null });
  });

  it('passes bytes through as they came', () => {
    const body = new Uint8Array([255, 0, 7]).buffer as ArrayBuffer;
    const a = readAnswer(200, 'application/octet-stream', body);
    expect(a.ok && a.value).toBe(body);
    expect(readAnswer(200, null, body)).toEqual({ ok: true, value: body });
  });

  it('hands a rejection on as its exact text, whatever its type', () => {
    expect(readAnswer(500, 'text/plain', bytes('That VOD is gone.'))).toEqual({
      ok: false,
      error: 'That VOD is gone.',
    });
    expect(readAnswer(403, 'application/json', bytes('Command plugin:window|close not allowed by ACL'))).toEqual({
      ok: false,
      error: 'Command plugin:window|close not allowed by ACL',
    });
    expect(readAnswer(404, null, bytes(''))).toEqual({ ok: false, error: '' });
  });

  it('turns an unreadable success into a rejection', () => {
    const a = readAnswer(200, 'application/json', bytes('{oops'));
    expect(a.ok).toBe(false);
  });
});
