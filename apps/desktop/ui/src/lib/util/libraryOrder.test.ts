import { describe, expect, it } from 'vitest';
import { orderRows, refOf, reordered, withNewKeys } from './libraryOrder';

describe('library order', () => {
  it('puts new VODs, then new edits, in front', () => {
    expect(withNewKeys(['vod:1', 'edit:4'], [3, 1, 2], [4, 5])).toEqual([
      'vod:3',
      'vod:2',
      'edit:5',
      'vod:1',
      'edit:4',
    ]);
    expect(withNewKeys(['vod:1'], [1], [])).toEqual(['vod:1']);
  });

  it('drops keys without a record from the rows', () => {
    const rows = orderRows(['vod:9', 'edit:4', 'vod:1'], [{ id: 1 }], [{ id: 4 }]);
    expect(rows).toEqual([
      { kind: 'edit', edit: { id: 4 } },
      { kind: 'vod', vod: { id: 1 } },
    ]);
  });

  it('keeps the rows not given in front of the given ones', () => {
    expect(
      reordered(
        ['vod:1', 'vod:2', 'edit:3', 'vod:4'],
        [
          { kind: 'vod', id: 4 },
          { kind: 'vod', id: 2 },
        ],
      ),
    ).toEqual(['vod:1', 'edit:3', 'vod:4', 'vod:2']);
  });

  it('reads keys back, refusing what is not one', () => {
    expect(['vod:3', 'edit:7', 'clip:1', 'vod:x'].map(refOf)).toEqual([
      { kind: 'vod', id: 3 },
      { kind: 'edit', id: 7 },
      undefined,
      undefined,
    ]);
  });
});
