import { describe, expect, it } from 'vitest';
import * as f from './filter';
import type { Vod } from '$lib/client/records';
import { chips, removeFilter, type QueryNode } from './query';
import * as r from './results';

const phrase = (text: string, strict = false): QueryNode => ({ kind: 'phrase', text, strict });
const filter = (key: string, value: string): QueryNode => ({ kind: 'filter', key, value });

describe('query chips', () => {
  it.each([
    ['a single phrase gives none', phrase('hello world'), []],
    [
      'and of phrase, not and filter',
      { kind: 'and', items: [phrase('hi', true), { kind: 'not', item: phrase('bye') }, filter('from', 'Ana B')] },
      [
        { kind: 'phrase', text: 'hi', strict: true },
        { kind: 'not', text: 'bye', strict: false },
        { kind: 'filter', key: 'from', value: 'Ana B', text: 'from:"Ana B"' },
      ],
    ],
    [
      'a nested or is bracketed, the top one is not; a not of an or gives nothing',
      {
        kind: 'or',
        items: [
          phrase('a'),
          {
            kind: 'and',
            items: [phrase('b'), { kind: 'not', item: { kind: 'or', items: [phrase('x'), phrase('y')] } }],
          },
        ],
      },
      [
        { kind: 'phrase', text: 'a', strict: false },
        { kind: 'or' },
        { kind: 'open' },
        { kind: 'phrase', text: 'b', strict: false },
        { kind: 'close' },
      ],
    ],
    [
      'a filter with a quote in it stays bare',
      filter('in', 'say "hi"'),
      [{ kind: 'filter', key: 'in', value: 'say "hi"', text: 'in:say "hi"' }],
    ],
  ] as [string, QueryNode, unknown[]][])('%s', (_name, tree, want) => expect(chips(tree)).toEqual(want));
});

describe('removing a filter from the text', () => {
  it.each([
    ['cat from:"Ana B" dog', 'from:"Ana B"', 'cat dog'],
    ['(cat from:"Ana B") dog', 'from:"Ana B"', '(cat) dog'],
    ['cat FROM:ana', 'from:ana', 'cat'],
    ['from:"ana" cat', 'from:ana', 'cat'],
    ['xfrom:ana from:ana', 'from:ana', 'xfrom:ana'],
    ['( within:1h cat)', 'within:1h', '(cat)'],
    ['cat dog', 'from:ana', 'cat dog'],
  ])('%s − %s', (query, text, want) => expect(removeFilter(query, text)).toBe(want));
});

describe('whose words', () => {
  it.each([
    ['', { done: [], typing: '' }],
    ['ana, bo', { done: ['ana'], typing: 'bo' }],
    ['ana,', { done: ['ana'], typing: '' }],
    ['"Smith, J", , "ann', { done: ['"Smith, J"'], typing: 'ann' }],
  ])('%j', (text, want) => expect(f.nameList(text)).toEqual(want));

  it('picks a suggestion after the finished names, quoting a name with a comma', () => {
    expect(f.pickName('ana, bo', 'Bob')).toBe('ana, Bob');
    expect(f.pickName('ana,', 'Smith, J')).toBe('ana, "Smith, J"');
    expect(f.isDoneName('"Smith, J", x', 'smith, j')).toBe(true);
  });
});

describe('the match window', () => {
  it.each([
    [90, 'min', 3600],
    [2, 'min', 120],
    [0, 's', undefined],
    [NaN, 'h', undefined],
    [1.5, 'h', 3600],
  ] as [number, f.Unit, number | undefined][])('%s %s', (value, unit, want) =>
    expect(f.withinFrom(value, unit)).toBe(want),
  );

  it.each([
    [3600, 'min', { value: 60, unit: 'min' }],
    [120, 'h', { value: 2, unit: 'min' }],
    [90, 'min', { value: 90, unit: 's' }],
    [7200, 'h', { value: 2, unit: 'h' }],
  ] as [number, f.Unit, unknown][])('%s shown in %s', (seconds, unit, want) =>
    expect(f.withinShown(seconds, unit)).toEqual(want),
  );
});

describe('the filter button summary', () => {
  const base = { scoped: false, sources: { audio: true, chat: true }, within: 20, from: '' };
  const typed = (o: Partial<{ within: number; from: string; sources: f.Sources }>) => ({
    tree: null,
    within: o.within ?? null,
    from: o.from ?? null,
    sources: o.sources ?? null,
    error: null,
  });
  it.each([
    [base, null, 'All VODs, Audio & Chat'],
    [{ ...base, scoped: true, within: 120 }, null, 'This VOD, Audio & Chat, within 2 min'],
    [{ ...base, from: ' ana ', sources: { audio: false, chat: true } }, null, 'All VODs, Chat only, from ana'],
    [
      { ...base, within: 90 },
      typed({ within: 3600, sources: { audio: true, chat: false }, from: 'bo' }),
      'All VODs, Audio only, from bo, within 1 h',
    ],
  ])('%#', (o, t, want) => {
    const s = f.summary(o, t);
    expect(s.scope + s.rest).toBe(want);
  });
});

describe('results layout', () => {
  const hit = (vod: number, source: 'speech' | 'chat', id: number) => ({
    vod_id: vod,
    source,
    id,
    time: id,
    end: id + 1,
    lines: 1,
    parts: [],
    author: null,
    color: null,
  });
  const vods = new Map([[1, { id: 1, transcribed: 'all' }]]) as unknown as Map<number, Vod>;

  it('groups runs of one VOD in the answer order; a removed VOD has none', () => {
    const g = r.groups([hit(1, 'speech', 1), hit(1, 'chat', 2), hit(2, 'chat', 3), hit(1, 'speech', 4)], vods);
    expect(g.map((x) => [x.vodId, x.vod?.id, x.hits.map(r.hitKey)])).toEqual([
      [1, 1, ['speech-1', 'chat-2']],
      [2, undefined, ['chat-3']],
      [1, 1, ['speech-4']],
    ]);
  });

  it('puts chat beside the transcript hit before it, with an empty cell first when chat leads', () => {
    const rows = r.rows([
      hit(1, 'chat', 1),
      hit(1, 'chat', 2),
      hit(1, 'speech', 3),
      hit(1, 'chat', 4),
      hit(1, 'speech', 5),
    ]);
    expect(rows.map((x) => [x.speech?.id ?? null, x.chat.map((c) => c.id)])).toEqual([
      [null, [1, 2]],
      [3, [4]],
      [5, []],
    ]);
  });

  it.each([
    [1, false, 1, '1 match for “q” in 1 VOD'],
    [7, false, 2, '7 matches for “q” in 2 VODs'],
    [500, true, 3, '500+ matches for “q” in 3 VODs. Showing the first 500; add a word to narrow it down'],
  ])('%s matches', (count, truncated, groupCount, want) => {
    const l = r.countLine(count, truncated, groupCount);
    expect(`${l.count}${l.matches}“q”${l.where}${l.more}`).toBe(want);
  });

  it.each([
    [['all', 'some'], undefined],
    [['none', 'all'], "1 VOD isn't transcribed: only its chat is searched."],
    [['none', 'none'], "2 VODs aren't transcribed: only their chat is searched."],
  ] as const)('untranscribed %j', (states, want) =>
    expect(r.untranscribedNote(states.map((transcribed) => ({ transcribed })))).toBe(want),
  );
});
