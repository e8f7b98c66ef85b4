import { describe, expect, it } from 'vitest';
import { barHint, pillTip, wheelScroll } from './clipBar';

const clip = (status: string, error: string | null = null) => ({
  start: 70,
  end: 95,
  length: 25,
  title: 'Big laugh',
  status,
  error,
});

describe('a pill', () => {
  it.each([
    [
      clip('ready'),
      true,
      '1:10–1:35 · Big laugh · drag it into a video editor or a folder · double-click to open it in the editor',
    ],
    [
      clip('ready'),
      false,
      '0:25 · Big laugh · drag it into a video editor or a folder · double-click to open it in the editor',
    ],
    [
      clip('cutting'),
      true,
      '1:10–1:35 · Making the clip… · drag it into a video editor or a folder · double-click to open it in the editor',
    ],
    [
      clip('waiting'),
      true,
      '1:10–1:35 · Waiting to be made · drag it into a video editor or a folder · double-click to open it in the editor',
    ],
    [
      clip('error', 'the source file is gone'),
      true,
      "1:10–1:35 · Couldn't make this clip: the source file is gone. Clip the stretch again (C) to retry. · double-click to open it in the editor",
    ],
    [
      clip('error'),
      false,
      "0:25 · Couldn't make this clip: unknown error. Clip the stretch again (C) to retry. · double-click to open it in the editor",
    ],
  ])('%o on a VOD %s', (c, onVod, want) => expect(pillTip(c, onVod, ' (C)')).toBe(want));
});

describe('the hint after the pills', () => {
  const shown = [{ start: 10, end: 20 }];
  it.each([
    [{ carrying: { start: 30, end: 40 }, carried: 0, overBar: false, shown }, 'Drop here to keep it as a clip'],
    [{ carrying: { start: 10.0005, end: 19.9995 }, carried: 0, overBar: true, shown }, null],
    [{ carrying: null, carried: 3, overBar: true, shown }, 'Let go to keep them as clips'],
    [{ carrying: null, carried: 3, overBar: false, shown }, null],
    [{ carrying: null, carried: 3, overBar: false, shown: [] }, 'Drop clips here to make them'],
    [{ carrying: null, carried: 0, overBar: false, shown: [] }, 'Drop clips here to make them'],
    [{ carrying: null, carried: 0, overBar: false, shown }, null],
  ])('%o', (o, want) => expect(barHint(o)).toBe(want));
});

it.each([
  [{ deltaX: 0, deltaY: 3, deltaMode: 1, ctrlKey: false }, 120],
  [{ deltaX: 0, deltaY: -1, deltaMode: 2, ctrlKey: false }, -500],
  [{ deltaX: 2, deltaY: 53, deltaMode: 0, ctrlKey: false }, 53],
  [{ deltaX: 60, deltaY: 53, deltaMode: 0, ctrlKey: false }, null],
  [{ deltaX: 0, deltaY: 53, deltaMode: 0, ctrlKey: true }, null],
])('a wheel turn %o scrolls the bar by %s', (e, want) => expect(wheelScroll(e, 500)).toBe(want));
