import { describe, expect, it } from 'vitest';
import type { Stretch, StretchStatus, Vod } from '$lib/client/records';
import { prefetch } from './prefetch';
import { authorColor, badge, displayParts, eventValue, readMoney, type ChatLine, type WordEmote } from './chat';
import { binCount, eventLines, levels, rebin, viewBox } from './minimap';
import { vodsShown } from './rows';
import { joinMaps, layerMatches, mergeMatches } from './decorations';
import {
  buildRows,
  drawnRange,
  edgeScroll,
  gapPieces,
  groupEnds,
  linesBetween,
  nearestItemRow,
  pinnedHeadings,
  estimateHeight,
  expectedMessages,
  pieceFirstRows,
  prefixSums,
  rowAtOffset,
  speakerHeads,
  type Line,
} from './rows';

const line = (over: Partial<ChatLine>): ChatLine => ({
  id: 1,
  time: 0,
  author: 'ana',
  color: null,
  parts: [],
  kind: 'message',
  amount: null,
  platform: null,
  ...over,
});
const text = (t: string) => ({ type: 'text' as const, text: t });

describe('chat events', () => {
  it.each([
    ['CA$5.00', 3.65],
    ['€1.234,50', 1333.26],
    ['¥500', 3.35],
    ['$1,000', 1000],
    ['US$ 12', 12],
    ['5 €', undefined],
    ['XX$5', undefined],
  ])('%s reads as %s dollars', (t, dollars) => {
    const got = readMoney(t);
    if (dollars === undefined) expect(got).toBeUndefined();
    else expect(got).toBeCloseTo(dollars, 2);
  });

  it.each([
    ['a YouTube tip it can read', line({ kind: 'tip', parts: [text('CA$5.00')] }), 'youtube', 3.65],
    ['a YouTube tip with the symbol after', line({ kind: 'tip', parts: [text('5 €')] }), 'youtube', 5],
    ['Twitch sub tier 3', line({ kind: 'sub', amount: 3 }), 'twitch', 25],
    ['Twitch sub tier 7', line({ kind: 'sub', amount: 7 }), 'twitch', 25],
    ['a Kick sub', line({ kind: 'sub', amount: 3 }), 'kick', 5],
    ['a gift of 10', line({ kind: 'gift', amount: 10 }), 'twitch', 50],
    ['500 bits', line({ kind: 'tip', amount: 500 }), 'twitch', 5],
    ['a message', line({}), 'twitch', 0],
  ])('%s weighs its value', (_what, l, site, value) => {
    expect(eventValue(l, site)).toBeCloseTo(value, 2);
  });

  it.each([
    [line({ kind: 'gift', amount: 10 }), 'twitch', 'Gifted 10'],
    [line({ kind: 'gift', amount: 1200 }), 'twitch', 'Gifted 1,200'],
    [line({ kind: 'gift' }), 'twitch', 'Gift'],
    [line({ kind: 'tip', amount: 100 }), 'kick', '100 KICKs'],
    [line({ kind: 'tip' }), 'twitch', 'Tip'],
    [line({ kind: 'sub' }), 'youtube', 'Member'],
  ])('badge %#', (l, site, words) => {
    expect(badge(l, site, 'en-US')).toBe(words);
  });
});

describe('display parts', () => {
  const words = new Map<string, WordEmote>([
    ['Kappa', { name: 'Kappa', url: 'k', overlay: false }],
    ['cvHazmat', { name: 'cvHazmat', url: 'h', overlay: true }],
  ]);
  const shape = (parts: ReturnType<typeof displayParts>) =>
    parts.map((p) => (p.type === 'text' ? p.text : `[${p.name}${p.overlays.map((o) => `+${o.name}`).join('')}]`));

  it.each([
    ['case and punctuation count', 'kappa Kappa, Kappa', ['kappa Kappa, ', '[Kappa]']],
    ['an overlay sits on the emote before it, the blank gone', 'Kappa cvHazmat hi', ['[Kappa+cvHazmat]', ' hi']],
    ['an overlay at the start stands alone', 'cvHazmat hi', ['[cvHazmat]', ' hi']],
  ])('%s', (_what, t, want) => {
    expect(shape(displayParts([text(t)], words))).toEqual(want);
  });

  it('without word emotes texts join and emote parts stay', () => {
    const parts = [text('a '), text('b '), { type: 'emote' as const, name: 'E', url: 'e' }];
    expect(shape(displayParts(parts, new Map()))).toEqual(['a b ', '[E]']);
  });

  it.each([
    ['#ff0000', '#ff0000'],
    ['red', 'red'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
    ['red;background:url(https://example.com/x)', undefined],
    ['url(https://example.com/x)', undefined],
    ['notacolour', undefined],
    [null, undefined],
  ])('author colour %s', (c, want) => {
    const isColor = (s: string) => /^(#[0-9a-f]{6}|red|rgb\(10, 20, 30\))$/.test(s);
    expect(authorColor(c, isColor)).toBe(want);
  });
});

const l = (start: number, end: number | null, speaker: string | null = null, t = 'hello'): Line => ({
  start,
  end,
  text: t,
  speaker,
});

describe('rows', () => {
  const shape = (rows: ReturnType<typeof buildRows>) => rows.map((r) => `${r.kind} ${r.from}–${r.to}`);

  it('two lines with one start get distinct keys', () => {
    const rows = buildRows([l(5, 6), l(5, 7)], [], 100, false);
    expect(new Set(rows.map((r) => r.key)).size).toBe(2);
  });

  it.each([
    ['without chat the list starts at the first line', false, ['line 200–230', 'line 230–1000000000000']],
    [
      'beside the chat minutes 0–3 come before a line at 3:20',
      true,
      [
        'minute -1000000000000–60',
        'minute 60–120',
        'minute 120–180',
        'minute 180–200',
        'line 200–230',
        'line 230–240',
        'minute 240–300',
        'minute 300–1000000000000',
      ],
    ],
  ])('%s', (_what, chat, want) => {
    expect(shape(buildRows([l(200, 210), l(230, 235)], [], 360, chat))).toEqual(want);
  });

  it('a long silence is filled with minute rows; an early first line has one row before it', () => {
    const rows = buildRows([l(10, 20), l(200, 210)], [{ start: 20, end: 30 }], 210, true);
    expect(shape(rows)).toEqual([
      'before -1000000000000–10',
      'line 10–20',
      'gap 20–60',
      'minute 60–120',
      'minute 120–180',
      'minute 180–200',
      'line 200–1000000000000',
    ]);
  });

  it('with no lines, a row per minute', () => {
    expect(shape(buildRows([], [], 150, true))).toEqual([
      'minute -1000000000000–60',
      'minute 60–120',
      'minute 120–1000000000000',
    ]);
  });

  it('the row nearest a time is a line or piece row, the earlier one on a tie', () => {
    const rows = buildRows([l(10, 12), l(14, 16)], [{ start: 14, end: 20 }], 100, true);
    const at = (kind: string, from: number) => rows.findIndex((r) => r.kind === kind && r.from === from);
    expect(at('gap', 14)).toBeGreaterThan(at('line', 14));
    expect([0, 11, 12, 14, 15, 99].map((t) => nearestItemRow(rows, t))).toEqual([
      at('line', 10),
      at('line', 10),
      at('line', 10), // as near the line at 14
      at('line', 14), // the line before the piece at its start
      at('line', 14),
      at('line', 14),
    ]);
    expect(nearestItemRow(buildRows([], [], 150, true), 10)).toBeUndefined();
  });

  it('rebuilt rows keep their keys', () => {
    const a = buildRows([l(10, 20), l(80, 90)], [], 300, true).map((r) => r.key);
    const b = buildRows([l(10, 20), l(80, 90)], [], 300, true).map((r) => r.key);
    expect(b).toEqual(a);
  });
});

describe('untranscribed rows', () => {
  const st = (start: number, end: number | null, status: StretchStatus, reached: number | null = null) =>
    ({ id: start + 1, vod_id: 1, start, end, status, progress: 0, reached, error: null, model: null }) as Stretch;
  const shape = (pieces: ReturnType<typeof gapPieces>) =>
    pieces.map((p) => `${p.start}–${p.end ?? 'end'}${p.request ? ` ${p.request.status}` : ''}`);
  it.each([
    // Rows come from the stretch records alone: lines say nothing about what was transcribed.
    ['lines without stretch records', 'vod', [], 600, 'none', 3, ['0–end']],
    ['done over the whole VOD', 'vod', [st(0, null, 'done')], 600, 'all', 3, []],
    ['done 0–300 of 600', 'vod', [st(0, 300, 'done')], 600, 'some', 3, ['300–end']],
    [
      'a 0.3 s seam between two done stretches',
      'vod',
      [st(0, 300, 'done'), st(300.3, null, 'done')],
      600,
      'all',
      3,
      [],
    ],
    [
      'transcribing to the end, reached 400',
      'vod',
      [st(0, null, 'transcribing', 400)],
      600,
      'some',
      3,
      ['400–end transcribing'],
    ],
    [
      'queued 300–450 in an untranscribed VOD',
      'vod',
      [st(300, 450, 'queued')],
      600,
      'none',
      0,
      ['0–300', '300–450 queued', '450–end'],
    ],
    ['never transcribed and nothing asked', 'vod', [], 600, 'none', 0, []],
    ['an edit', 'edit', [st(0, 300, 'done')], 600, 'some', 3, []],
  ] as const)('%s', (_what, doc, stretches, duration, transcribed, lineCount, want) => {
    expect(shape(gapPieces(doc, stretches, duration, transcribed, lineCount))).toEqual(want);
  });
});

describe('pinned headings', () => {
  // Ten rows of 50 px; chapters on rows 0 and 5; speaker groups from rows 0, 3 and 8.
  const offsets = prefixSums(new Array(10).fill(50));
  const groups = [
    { row: 0, end: 3 },
    { row: 3, end: 8 },
    { row: 8, end: 10 },
  ];
  const pin = (p: ReturnType<typeof pinnedHeadings>) => [
    p.chapter && `chapter ${p.chapter.row} at ${p.chapter.top}`,
    p.speaker && `speaker ${p.speaker.row} at ${p.speaker.top}`,
    p.band,
  ];
  it.each([
    ['nothing above the view', 0, [null, null, 0]],
    ['the chapter and its first group', 60, ['chapter 0 at 0', 'speaker 0 at 44', 74]],
    ['the next divider pushes the chapter up', 230, ['chapter 0 at -24', 'speaker 3 at 20', 50]],
    ['a group from before the chapter is not pinned', 260, ['chapter 5 at 0', null, 44]],
    ['a group within the chapter', 420, ['chapter 5 at 0', 'speaker 8 at 44', 74]],
    ["the group's end pushes its head up", 440, ['chapter 5 at 0', 'speaker 8 at 30', 60]],
    ['an ended group is not pinned', 480, ['chapter 5 at 0', null, 44]],
  ])('%s', (_what, top, want) => {
    expect(pin(pinnedHeadings(offsets, top, [0, 5], groups))).toEqual(want);
  });

  it('headings pushed wholly away are not drawn', () => {
    const ends = [
      { row: 0, end: 3 },
      { row: 3, end: 5 },
      { row: 5, end: 10 },
    ];
    expect(pin(pinnedHeadings(offsets, 250.5, [0, 5], ends))).toEqual([null, null, 0]);
  });

  it('a group ends at the next head or the next row without a line', () => {
    const rows = buildRows([l(0, 1), l(2, 3), l(4, 5), l(200, 201)], [], 300, true);
    const heads = [1, 3];
    expect(rows.map((r) => r.kind)).toEqual([
      'before',
      'line',
      'line',
      'line',
      'minute',
      'minute',
      'minute',
      'line',
      'minute',
    ]);
    expect(groupEnds(rows, heads)).toEqual([
      { row: 1, end: 3 },
      { row: 3, end: 4 },
    ]);
  });
});

describe('dragging over lines', () => {
  const rows = buildRows([l(10, 12), l(20, 22), l(20, 23), l(90, 95)], [{ start: 40, end: 80 }], 120, true);
  it.each([
    ['down from one line to another', 10, 20, ['10', '20#1']],
    ['up, the ends either way round', 90, 20, ['20', '90']],
    ['over a piece row, which is no line', 20, 90, ['20', '90']],
    ['on one line', 90, 90, ['90', '90']],
  ])('%s', (_what, a, b, want) => {
    const [i, j] = linesBetween(rows, a, b)!;
    expect([rows[i].key.split(' ')[1], rows[j].key.split(' ')[1]]).toEqual(want);
  });

  it.each([
    [300, 0], // in the middle: no scrolling
    [100 + 48, 0],
    [100 + 20, -14], // 28 px into the top band
    [50, -24], // above the view: at most 24 px a frame
    [700 - 10, 19],
    [900, 24],
  ])('the pointer at %d scrolls %d px a frame', (y, want) => expect(edgeScroll(y, 100, 700)).toBe(want));
});

describe('speaker heads', () => {
  it.each([
    [
      'a pause over 20 s starts a new head',
      [l(0, 5, 'Ana'), l(10, 12, 'Ana'), l(33, 35, 'Ana')],
      [
        [0, 'Ana'],
        [2, 'Ana'],
      ],
    ],
    ['20 s exactly keeps the group', [l(0, 5, 'Ana'), l(25, 26, 'ana')], [[0, 'Ana']]],
    [
      'another speaker, then no speaker',
      [l(0, 5, 'Ana'), l(6, 7, 'Bo'), l(8, 9, null)],
      [
        [0, 'Ana'],
        [1, 'Bo'],
        [2, 'Unknown'],
      ],
    ],
    ['no speaker anywhere: no heads', [l(0, 5), l(6, 7)], []],
  ])('%s', (_what, lines, want) => {
    const rows = buildRows(lines, [], 100, false);
    expect(speakerHeads(rows, new Set()).map((h) => [h.row, h.name])).toEqual(want);
  });

  it('a chapter divider starts a head', () => {
    const rows = buildRows([l(0, 5, 'Ana'), l(6, 7, 'Ana')], [], 100, false);
    expect(speakerHeads(rows, new Set([1])).map((h) => h.row)).toEqual([0, 1]);
  });

  it.each([
    [
      'one speaker over three pieces: a head at each',
      [0, 10, 20],
      [l(0, 5, 'Ana'), l(6, 9.9, 'Ana'), l(10, 12, 'Ana'), l(20, 25, 'Ana')],
      [0, 2, 3],
    ],
    ['a piece with no lines gets none', [0, 10, 20], [l(1, 5, 'Ana'), l(21, 25, 'Ana')], [0, 1]],
    ['a start summed a hair long still counts', [0, 0.1 + 0.2], [l(0, 0.3, 'Ana'), l(0.3, 1, 'Ana')], [0, 1]],
  ])('%s', (_what, starts, lines, want) => {
    const rows = buildRows(lines, [], 100, true);
    const firsts = pieceFirstRows(rows, starts);
    expect(firsts.map((i) => rows[i].line?.start)).toEqual(want.map((k) => lines[k].start));
    expect(speakerHeads(rows, new Set(firsts)).map((h) => h.row)).toEqual(firsts);
  });
});

describe('heights and the virtual list', () => {
  it.each([
    ['a short line alone', { width: 800, chat: false, dividers: 0, head: false }, 32.5],
    ['a line with a divider and a head', { width: 800, chat: false, dividers: 1, head: true }, 32.5 + 74],
    ['8 of 250 messages', { width: 800, chat: true, dividers: 0, head: false, shown: 8, total: 250 }, 21 * 8 + 22 + 4],
  ])('%s', (_what, e, h) => {
    expect(estimateHeight(buildRows([l(0, 1)], [], 10, false)[0], e)).toBe(h);
  });

  it('expected messages share bins by overlap', () => {
    expect(expectedMessages([10, 20, 30, 40], 40, 5, 25)).toBeCloseTo(5 + 20 + 15);
    expect(expectedMessages([10, 20], 20, -100, 1e12)).toBe(30);
  });

  it('only rows near the view are drawn, however many there are', () => {
    const offsets = prefixSums(new Array(30000).fill(32));
    const [a, b] = drawnRange(offsets, 500_000, 500_800);
    expect(b - a).toBeLessThan(200);
    expect(offsets[a]).toBeLessThanOrEqual(499_000);
    expect(offsets[b]).toBeGreaterThanOrEqual(501_800);
    expect(rowAtOffset(offsets, 33)).toBe(1);
  });
});

describe('minimap', () => {
  it('1000 histogram bins on a 300 px strip make 150 bars of about 6.7 each', () => {
    const bins = binCount(300);
    expect(bins).toBe(150);
    const re = rebin(new Array(1000).fill(1), bins);
    expect(re).toHaveLength(150);
    expect(re.reduce((a, b) => a + b)).toBe(1000);
    expect(Math.min(...re)).toBeGreaterThanOrEqual(6);
    expect(Math.max(...re)).toBeLessThanOrEqual(7);
  });

  it('levels are smoothed and scaled to 1', () => {
    const lv = levels({ times: [0, 0, 0, 50], duration: 100, histogram: null }, 4);
    const want = [2.25, 1, 0.5, 0.25].map((v) => (v / 2.25) ** 0.8);
    lv.forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
  });

  it('two events in one bin are drawn at their total’s opacity', () => {
    const lines = eventLines(
      [
        { time: 10, value: 5 },
        { time: 11, value: 5 },
        { time: 90, value: 20 },
      ],
      100,
      10,
    );
    expect(lines.map((x) => x.opacity)).toEqual([0.22 + 0.78 * 0.5, 0.22 + 0.78 * 0.5, 1]);
  });

  it('a view shorter than 6 px is drawn 6 px tall around its middle', () => {
    expect(viewBox({ from: 0.5, to: 0.501 }, 1000)).toEqual({ top: 500.5 - 3, height: 6 });
  });
});

describe('prefetch', () => {
  // Answers in the next turns, in any order; records what was asked.
  function fake() {
    const asked: unknown[][] = [];
    const answers: Promise<unknown>[] = [];
    const later = <T>(v: T) => {
      const answer = new Promise<T>((r) => setTimeout(() => r(v), Math.random() * 5));
      answers.push(answer);
      return answer;
    };
    // Until every answer is in and none led to another question.
    const quiet = async () => {
      for (let n = -1; n !== answers.length;) {
        n = answers.length;
        await Promise.allSettled(answers);
        await new Promise((r) => setTimeout(r, 0));
      }
    };
    const client = {
      listMarks: (id: number) => (asked.push(['list_marks', id]), later([])),
      transcript: (id: number) => (asked.push(['transcript', id]), later([l(10, 12)])),
      transcriptStretches: (id: number) => (
        asked.push(['transcript_stretches', id]),
        later([
          {
            id: 1,
            vod_id: id,
            start: 0,
            end: 60,
            status: 'done',
            progress: 1,
            reached: null,
            error: null,
            model: null,
          },
        ])
      ),
      chatOverview: (id: number, duration: number, bins: number, events?: boolean) => (
        asked.push(['chat_overview', id, duration, bins, events]),
        later({})
      ),
      chatWindows: (id: number, ranges: unknown, cap: number) => (
        asked.push(['chat_windows', id, ranges, cap]),
        later([])
      ),
    };
    return { asked, quiet, client: client as unknown as Parameters<typeof prefetch>[0] };
  }
  const vod = (chat: Vod['chat']) => ({ id: 7, chat, duration: 120, transcribed: 'some' }) as Vod;

  it('a VOD with its chat asks for what its transcript shows first, pieces included', async () => {
    const { asked, quiet, client } = fake();
    prefetch(client, vod('done'));
    await quiet();
    expect(asked).toEqual([
      ['list_marks', 7],
      ['transcript', 7],
      ['transcript_stretches', 7],
      ['chat_overview', 7, 120, 1000, true],
      [
        'chat_windows',
        7,
        [
          [-1e12, 10],
          [10, 60],
          [60, 1e12],
        ],
        8,
      ],
    ]);
  });

  it('without its chat yet, only the marks and the transcript', async () => {
    const { asked, quiet, client } = fake();
    prefetch(client, vod('pending'));
    await quiet();
    expect(asked.map((a) => a[0])).toEqual(['list_marks', 'transcript', 'transcript_stretches']);
  });
});

describe("an edit's VODs", () => {
  it.each([
    [[], []],
    [
      [
        { vod_id: 1, length: 30 },
        { vod_id: 2, length: 20 },
        { vod_id: 2, length: 20 },
      ],
      [2, 1],
    ],
    [
      [
        { vod_id: 3, length: 5 },
        { vod_id: 1, length: 50 },
      ],
      [1, 3],
    ],
  ])('%j shows %j', (pieces, want) => expect(vodsShown(pieces)).toEqual(want));
});

describe('decorations of several VODs', () => {
  it("gathers each layer's matches across VODs on the document's timeline, leaving out what has no place", () => {
    const a = layerMatches(
      [
        { id: 'x', color: 'red' },
        { id: 'y', color: 'blue' },
      ],
      [
        [
          [1, 10],
          [2, 20],
        ],
        [[3, 30]],
      ],
      (t) => (t < 25 ? t + 100 : undefined),
    );
    const b = layerMatches([{ id: 'x', color: 'red' }], [[[7, 5]]], (t) => t + 200);
    const merged = mergeMatches([a, b]).map((m) => [m.id, m.color, [...m.ids], m.times]);
    expect(merged).toEqual([
      ['x', 'red', [1, 2, 7], [110, 120, 205]],
      ['y', 'blue', [], []],
    ]);
    // Without a mapping, times stay as they are.
    expect(layerMatches([{ id: 'x', color: 'red' }], [[[1, 10]]])[0].times).toEqual([10]);
  });

  it("joins the VODs' emotes, the first VOD's name winning", () => {
    const joined = joinMaps([
      new Map([['kappa', 'a.png']]),
      new Map([
        ['kappa', 'b.png'],
        ['pog', 'c.png'],
      ]),
    ]);
    expect([...joined]).toEqual([
      ['kappa', 'a.png'],
      ['pog', 'c.png'],
    ]);
  });
});
