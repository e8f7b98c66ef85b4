import { describe, expect, it } from 'vitest';
import { chaptersText, momentLink, momentLinkLabel, rangeItem, siteLabel, sizeEstimate, type SiteVod } from './sites';
import {
  countsText,
  formatSize,
  formatSpan,
  formatTime,
  formatTimeFine,
  joinAnd,
  linkLabel,
  twitchTime,
  withCause,
} from './text';
import { makeSelections, selectMode, Selection, type LibraryRow } from './selection.svelte';

const vod = (v: Partial<SiteVod>): SiteVod => ({
  platform: 'twitch',
  platform_id: 'v123',
  url: 'https://www.twitch.tv/videos/123',
  ...v,
});

describe('texts', () => {
  it.each([
    [formatTime(59.9), '0:59'],
    [formatTime(3600), '1:00:00'],
    [formatTime(-5), '0:00'],
    [formatTime(754), '12:34'],
    [formatTime(36_000 + 61), '10:01:01'],
    [formatSpan(5, 65), '0:05–1:05'],
    [formatTimeFine(65.25, 2), '1:05.25'],
    [formatTimeFine(1.99, 1), '0:01.9'],
    [formatTimeFine(0.29999999, 2), '0:00.30'],
    [formatTimeFine(0.3, 3), '0:00.300'],
    [formatSize(999_999_999), '1000 MB'],
    [formatSize(0), '1 MB'],
    [formatSize(1_250_000_000), '1.3 GB'],
    [formatSize(3_400_000), '3 MB'],
    [twitchTime(3723.9), '1h2m3s'],
    [twitchTime(0), '0h0m0s'],
    [joinAnd([]), ''],
    [joinAnd(['a']), 'a'],
    [joinAnd(['a', 'b', 'c']), 'a, b and c'],
    [
      countsText([
        [2, 'VOD', 'VODs'],
        [0, 'clip', 'clips'],
        [1, 'edit', 'edits'],
      ]),
      '2 VODs and 1 edit',
    ],
    [linkLabel('  https://www.youtube.com/watch?v=x '), 'youtube.com/watch?v=x'],
    [linkLabel('/home/me/Videos/a b.mkv'), 'a b.mkv'],
    [linkLabel('C:\\clips\\c.mp4'), 'c.mp4'],
    [linkLabel('folder/'), 'folder/'],
  ])('%s is %s', (got, want) => expect(got).toBe(want));
});

describe('a text with its cause', () => {
  it.each([
    ["Couldn't copy", 'the clipboard is busy', undefined, "Couldn't copy: the clipboard is busy"],
    [
      "“a.mp4” can't be opened.",
      'no such file or directory',
      undefined,
      "“a.mp4” can't be opened. No such file or directory.",
    ],
    ['Is it there?', "It isn't.", undefined, "Is it there? It isn't."],
    ["Couldn't make this clip", '', 'Clip it again.', "Couldn't make this clip. Clip it again."],
    ["Couldn't make this clip", '  ', undefined, "Couldn't make this clip"],
    ["Couldn't make this clip", null, undefined, "Couldn't make this clip"],
    [
      "Couldn't make this clip",
      'ffmpeg was ended by signal 9.',
      'Clip it again.',
      "Couldn't make this clip: ffmpeg was ended by signal 9. Clip it again.",
    ],
    [
      "Couldn't download the video",
      'HTTP Error 403',
      'Click to try again.',
      "Couldn't download the video: HTTP Error 403. Click to try again.",
    ],
  ])('%s + %s', (text, cause, then, joined) => {
    expect(withCause(text, cause, then)).toBe(joined);
  });
});

describe('sites', () => {
  it.each([
    [momentLink(vod({}), 3723.9), 'https://www.twitch.tv/videos/123?t=1h2m3s'],
    [momentLink(vod({ platform_id: 'clip-slug', url: 'https://clips.twitch.tv/x' }), 10), 'https://clips.twitch.tv/x'],
    [
      momentLink(vod({ platform: 'youtube', platform_id: 'a&b', url: '' }), -4),
      'https://www.youtube.com/watch?v=a%26b&t=0s',
    ],
    [momentLink(vod({ platform: 'kick', url: 'https://kick.com/x/videos/1' }), 50), 'https://kick.com/x/videos/1'],
    [momentLink(vod({ platform: 'vimeo', url: 'https://vimeo.com/5?t=3&q=1' }), 61.5), 'https://vimeo.com/5?t=61&q=1'],
    [momentLinkLabel(vod({ platform: 'kick' })), "Copy a link to this VOD (Kick's links can't say a time)"],
    [momentLinkLabel(vod({})), 'Copy a link to this moment'],
    [siteLabel(vod({ platform: 'vimeo', url: 'https://www.vimeo.com/5' })), 'vimeo.com'],
    [siteLabel(vod({ platform: 'odd', url: 'not a url' })), 'odd'],
    [siteLabel(vod({ platform: 'local' })), 'Local file'],
    [sizeEstimate(480, 0.25), '180 to 300 MB'],
    [sizeEstimate(720, 0.5), '0.8 to 1.3 GB'],
    [sizeEstimate(1080, 3), '9 to 15 GB'],
    [sizeEstimate(1080), '3 to 5 GB'],
    [sizeEstimate(360, 4), '12 to 20 GB'],
    [
      chaptersText([
        { start: 0, text: ' Intro\n\tpart ' },
        { start: 3725, text: '' },
      ]),
      '0:00 Intro part\n1:02:05 Untitled chapter',
    ],
  ])('%s is %s', (got, want) => expect(got).toBe(want));

  it('makes clipboard items of ranges and highlights', () => {
    expect(rangeItem({ vodId: 1, start: 2, end: 3, highlight: true })).toEqual({
      kind: 'highlight',
      vodId: 1,
      start: 2,
      end: 3,
      title: 'Highlight',
    });
    expect(rangeItem({ vodId: 1, start: 2, end: 3, title: 'Fun' })).toEqual({
      kind: 'range',
      vodId: 1,
      start: 2,
      end: 3,
      title: 'Fun',
    });
  });
});

describe('selection', () => {
  const rows: LibraryRow[] = [1, 2, 3, 4, 5, 6].map((id) => ({ kind: 'vod', id }));
  const r = (id: number): LibraryRow => ({ kind: 'vod', id });
  const ids = (s: Selection<LibraryRow>) => s.items.map((x) => x.id);

  it('clicks by mode', () => {
    const s = makeSelections().library;
    s.click(r(3), 'range', rows); // no anchor: the item alone
    expect(ids(s)).toEqual([3]);
    s.click(r(2), 'plain', rows);
    s.click(r(5), 'range', rows);
    expect(ids(s)).toEqual([2, 3, 4, 5]);
    s.click(r(3), 'toggle', rows);
    expect(ids(s)).toEqual([2, 4, 5]);
    expect(s.number(r(5))).toBe(3);
    s.click(r(6), 'addRange', rows); // from the anchor 3
    expect(ids(s)).toEqual([2, 4, 5, 3, 6]);
    s.click(r(9), 'range', rows); // not in the list
    expect(ids(s)).toEqual([2, 4, 5, 3, 6]);
    expect(s.step(r(6), 1, false, rows)).toBeUndefined();
    expect(s.step(r(2), 1, false, rows)).toEqual(r(3));
    expect(ids(s)).toEqual([3]);
    s.step(r(3), 2, true, rows);
    expect(ids(s)).toEqual([3, 4, 5]);
    s.only(r(4));
    expect(ids(s)).toEqual([4]);
    expect(s.number(r(4))).toBeUndefined();
    s.only(r(4));
    expect(ids(s)).toEqual([]);
    s.set([r(1), r(2)]);
    s.keep((x) => x.id !== 2);
    expect([ids(s), s.anchor]).toEqual([[1], undefined]);
  });

  it('clears the other selection on a real pick, not on the open item alone', () => {
    const sel = makeSelections();
    let picks = 0;
    sel.onPick(() => picks++);
    sel.library.follow(() => r(1));
    sel.library.set([r(2), r(3)]);
    sel.timeline.click({ kind: 'segment', start: 1, end: 2 }, 'plain', []);
    expect(ids(sel.library)).toEqual([1]); // back to the open VOD
    expect(sel.timeline.size).toBe(1);
    sel.library.click(r(1), 'plain', rows); // the open VOD alone is no pick
    expect(sel.timeline.size).toBe(1);
    sel.library.click(r(4), 'plain', rows);
    expect(sel.timeline.size).toBe(0);
    expect(picks).toBe(3);
    expect(selectMode({ ctrlKey: true, shiftKey: true })).toBe('addRange');
    expect(selectMode({ ctrlKey: false, shiftKey: true })).toBe('range');
  });

  it('follows the open item', () => {
    const s = makeSelections().library;
    s.set([r(2), r(3)]);
    s.opened(r(2), undefined); // closing keeps a multi-row pick
    expect(ids(s)).toEqual([2, 3]);
    s.opened(undefined, r(5));
    expect(ids(s)).toEqual([5]);
    s.opened(r(5), undefined); // the closed one alone goes
    expect(ids(s)).toEqual([]);
  });

  it('boxes from what was selected when adding', () => {
    const s = makeSelections().library;
    s.set([r(1)]);
    s.beginBox();
    s.boxed([r(3)], true);
    s.boxed([r(1), r(3), r(4)], true);
    expect(ids(s)).toEqual([1, 3, 4]);
    s.boxed([r(4)], false);
    expect(ids(s)).toEqual([4]);
  });
});
