import { describe, expect, it } from 'vitest';
import type { Stretch } from '$lib/client/records';
import * as s from './stretches';

let nextId = 1;
const st = (start: number, end: number | null, status: Stretch['status'], reached: number | null = null): Stretch => ({
  id: nextId++,
  vod_id: 1,
  start,
  end,
  status,
  progress: 0,
  reached,
  error: null,
  model: null,
});
const plain = (ps: s.Piece[]) => ps.map((p) => [p.start, p.end, p.request ? p.request.start : null]);

describe('untranscribed pieces', () => {
  it.each([
    ['nothing, length unknown', [], null, [[0, null, null]]],
    ['nothing of 1200 s', [], 1200, [[0, null, null]]],
    ['a 0.3 s seam is no gap', [st(0, 600, 'done'), st(600.3, 1200, 'done')], 1200, []],
    ['a 0.8 s seam is a gap', [st(0, 600, 'done'), st(600.8, 1200, 'done')], 1200, [[600, 600.8, null]]],
    [
      'a queued stretch inside',
      [st(300, 900, 'queued')],
      1200,
      [
        [0, 300, null],
        [300, 900, 300],
        [900, null, null],
      ],
    ],
    ['reached 400 of a running stretch', [st(0, null, 'transcribing', 400)], 3000, [[400, null, 0]]],
    ['the first minute done, the rest asked', [st(0, 60, 'done'), st(60, null, 'queued')], 600, [[60, null, 60]]],
    [
      'a request within half a second of the gap start takes it',
      [st(0, 100, 'done'), st(100.4, 200, 'queued')],
      200,
      [[100, null, 100.4]],
    ],
    ['a sliver of request is no piece', [st(0, 100, 'done'), st(99.8, 100.3, 'queued')], 300, [[100, null, null]]],
    ['done to the end of an unknown length', [st(0, null, 'done')], null, []],
  ])('%s', (_name, stretches, duration, want) => expect(plain(s.pieces(stretches, duration))).toEqual(want));

  it('shows no piece rows for a VOD never transcribed, unless one is asked for', () => {
    expect(s.shownPieces([], 600, 'none', 0)).toEqual([]);
    expect(plain(s.shownPieces([st(0, 60, 'queued')], 600, 'none', 0))).toEqual([
      [0, 60, 0],
      [60, null, null],
    ]);
    expect(plain(s.shownPieces([], 600, 'none', 3))).toEqual([[0, null, null]]);
  });
});

describe('status texts', () => {
  const vod = { stretch: 7, status: 'transcribing' as const, progress: 0.426 };
  it.each([
    [{ id: 7, status: 'queued' as const, progress: 0 }, vod, 'Transcribing 42%'],
    [{ id: 8, status: 'downloading' as const, progress: 0.5 }, vod, 'Downloading 50%'],
    [{ id: 8, status: 'ready' as const, progress: 0 }, vod, 'Waiting to transcribe'],
    [{ id: 8, status: 'error' as const, progress: 0 }, undefined, 'Failed'],
    [{ id: 8, status: 'done' as const, progress: 1 }, undefined, ''],
  ])('%#', (stretch, v, want) => expect(s.statusText(stretch, v)).toBe(want));

  it.each([
    [{ start: 60, end: 120 }, 600, 0, ' · 1:00–2:00'],
    [{ start: 60, end: 120 }, 600, 2, ' · 1:00–2:00 · 2 more waiting'],
    [{ start: 0, end: null }, 600, 0, ''],
    [{ start: 0, end: null }, 600, 1, ' · 1 more waiting'],
    [{ start: 300, end: null }, null, 0, ' · from 5:00'],
    [{ start: 300, end: null }, 3600, 0, ' · 5:00–1:00:00'],
    [undefined, 600, 3, ' · 3 more waiting'],
  ])('suffix %#', (stretch, duration, waiting, want) => expect(s.statusSuffix(stretch, duration, waiting)).toBe(want));

  it.each([
    [
      { transcribed: 'some' as const, duration: 300 },
      [st(0, 100, 'done'), st(100.4, 200, 'done')],
      'Transcribed 3:20 of 5:00',
    ],
    [
      { transcribed: 'some' as const, duration: 300 },
      [st(0, 100, 'done'), st(250, null, 'done')],
      'Transcribed 2:30 of 5:00',
    ],
    [{ transcribed: 'some' as const, duration: null }, [st(0, 100, 'done')], 'Partly transcribed'],
    [{ transcribed: 'none' as const, duration: 300 }, [], 'Not transcribed'],
  ])('transcribed %#', (vod, stretches, want) => expect(s.transcribedText(vod, stretches)).toBe(want));
});

describe('transcribe the rest', () => {
  it('queues each gap without a request in order, one after another, and stops at a refusal', async () => {
    const sent: [number, number | null][] = [];
    let inFlight = 0;
    const client = {
      transcriptStretches: async () => [st(100, 200, 'done'), st(300, 400, 'queued'), st(500, 600, 'done')],
      transcribeStretch: async (_id: number, start: number, end: number | null) => {
        expect(inFlight).toBe(0);
        inFlight++;
        await Promise.resolve();
        inFlight--;
        sent.push([start, end]);
        if (start === 400) throw 'That stretch is empty.';
      },
    };
    await expect(s.transcribeRest(client, { id: 1, duration: 900 })).rejects.toBe('That stretch is empty.');
    expect(sent).toEqual([
      [0, 100],
      [200, 300],
      [400, 500],
    ]);
  });
});

describe('transcribe-from choices', () => {
  const keys = (from: number, duration: number | null) => s.transcribeChoices(from, duration).map((c) => c.label);
  it.each([
    [3000, 3400, ['5 min', 'to the end', 'the whole VOD']],
    [0, 7200, ['5 min', '15 min', '1 hour', 'the whole VOD']],
    [100, null, ['5 min', '15 min', '1 hour', 'to the end', 'the whole VOD']],
    [3300, 3400, ['to the end', 'the whole VOD']],
    [3100, 3400, ['to the end', 'the whole VOD']], // 5 min ends exactly at the end: it is "to the end"
  ])('from %s of %s', (from, duration, want) => expect(keys(from, duration)).toEqual(want));

  it('gives each choice its range', () => {
    expect(s.transcribeChoices(3000, 3400).map((c) => [c.key, c.start, c.end])).toEqual([
      ['300', 3000, 3300],
      ['end', 3000, null],
      ['whole', 0, null],
    ]);
    expect(s.rangeText(3000, null, 3400)).toBe('50:00–56:40');
    expect(s.rangeText(100, null, null)).toBe('from 1:40');
  });
});
