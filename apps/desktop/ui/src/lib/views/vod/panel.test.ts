import { describe, expect, it } from 'vitest';
import { cantPlayText } from '$lib/util/text';
import { FORMAT_ERROR } from '$lib/views/player/player';
import {
  contextLine,
  highlightRanges,
  leadEntry,
  panelNotes,
  shortLayout,
  type ContextState,
  type NotesState,
} from './panel';
import { AvailabilityProbe, RETRIES } from './probe.svelte';

describe('the short layout', () => {
  it.each([
    // width, height, the most the picture may take
    [1280, 900, 396, false], // 900 - 200 - 396 leaves 304
    [1280, 796, 396, false], // 200 left
    [1280, 795, 396, true],
    [520, 693, 396, false], // a narrow column's picture is lower: 520 × 9/16 = 292.5
    [520, 692, 396, true],
    [0, 500, 396, false], // not measured yet
  ])('%d × %d with %d px for the picture: %s', (w, h, max, want) => expect(shortLayout(w, h, max)).toBe(want));
});

describe('the context line', () => {
  const base: ContextState = {
    transcribeError: null,
    local: true,
    selection: null,
    selectedEdge: null,
    mark: null,
    current: null,
  };
  it.each<[string, Partial<ContextState>, string]>([
    ['nothing', {}, ''],
    ['a selection', { selection: { start: 10, end: 25 } }, '0:10–0:25 (0:15)'],
    ['a selection in a site player', { selection: { start: 10, end: 25 }, local: false }, '≈ 0:10–0:25 (0:15)'],
    ['its end picked', { selection: { start: 10, end: 25.5 }, selectedEdge: 'end' }, '0:25.50'],
    [
      'its start picked, past an hour',
      { selection: { start: 3723.25, end: 3800 }, selectedEdge: 'start' },
      '1:02:03.25',
    ],
    ['a mark with text', { mark: { start: 61.5, text: 'Intro' } }, '1:01.50 · Intro'],
    ['a mark without', { mark: { start: 61.5, text: null }, local: false }, '≈ 1:01.50'],
    ['the stretch between two cuts', { current: { start: 30, end: 95 } }, '0:30–1:35 (1:05)'],
    [
      'a selection over the stretch',
      { current: { start: 30, end: 95 }, selection: { start: 40, end: 50 } },
      '0:40–0:50 (0:10)',
    ],
    [
      'a transcribe failure over all',
      { transcribeError: 'That stretch is empty.', selection: { start: 1, end: 2 }, local: false },
      'That stretch is empty.',
    ],
  ])('%s', (_, s, want) => expect(contextLine({ ...base, ...s })).toBe(want));
});

describe("the transcribe menu's lead entry", () => {
  it.each<[boolean, 'none' | 'some' | 'all', string, string]>([
    [true, 'all', 'Transcribe selection', 'Transcribe the selection, replacing any lines there'],
    [false, 'some', 'Transcribe the rest', "Transcribe what isn't transcribed yet"],
    [false, 'all', 'Transcribe again…', 'Transcribe the whole VOD again, replacing its transcript'],
    [false, 'none', 'Transcribe VOD', 'Transcribe the whole VOD'],
  ])('selecting %s, transcribed %s', (selecting, transcribed, label, title) =>
    expect(leadEntry(selecting, transcribed)).toEqual({ label, title }),
  );
});

describe('the notes under the stage', () => {
  const base: NotesState = {
    kind: 'none',
    site: 'videos.example',
    otherSite: true,
    progress: undefined,
    playsOnceIn: false,
    downloadError: undefined,
    status: 'none',
    time: 75,
    playerError: null,
    localSource: false,
    keptMedia: false,
  };
  const texts = (s: Partial<NotesState>) => panelNotes({ ...base, ...s }).map((n) => n.text);
  it.each<[string, Partial<NotesState>, string[]]>([
    [
      'a player, downloading whole',
      { kind: 'youtube', progress: 0.426, playsOnceIn: true },
      ["Downloading the video, 42%. It plays once it's in."],
    ],
    ['a player, downloading as it plays', { kind: 'local', progress: 0.426 }, []],
    [
      'no player, downloading',
      { progress: 0.5, playsOnceIn: true },
      ["Downloading the video, 50%. It plays once it's in."],
    ],
    ['no player, downloading, nothing yet', { progress: 0 }, ["Downloading the video. It plays once it's in."]],
    ['no player, its audio downloading', { status: 'downloading' }, ["Downloading the video. It plays once it's in."]],
    [
      'no player, failed',
      { downloadError: 'HTTP Error 403' },
      ["Couldn't download the video: HTTP Error 403. Press Play to try again."],
    ],
    ['no player, another site', {}, ['Press Play to download the video and watch it here.']],
    [
      'no player otherwise',
      { otherSite: false, site: 'Somewhere' },
      ["Somewhere doesn't offer an embeddable VOD player. Use “Open on Somewhere” to watch from 1:15."],
    ],
    [
      'a player error',
      { kind: 'kick', site: 'Kick', playerError: "Kick didn't return a playable stream for this VOD." },
      ["Kick didn't return a playable stream for this VOD."],
    ],
    [
      "kept media the web view can't play",
      { kind: 'local', site: 'YouTube', keptMedia: true, playerError: FORMAT_ERROR },
      [`${FORMAT_ERROR} ${cantPlayText} Meanwhile, use “Open on YouTube”.`],
    ],
    [
      'a downloading player that fails',
      { kind: 'youtube', site: 'YouTube', progress: 0.1, playsOnceIn: true, playerError: 'no' },
      ["Downloading the video, 10%. It plays once it's in.", 'no'],
    ],
  ])('%s', (_, s, want) => expect(texts(s)).toEqual(want));

  it("a local file that fails offers the user's own player, not codec advice", () => {
    expect(
      panelNotes({ ...base, kind: 'local', localSource: true, keptMedia: true, playerError: FORMAT_ERROR }),
    ).toEqual([{ text: FORMAT_ERROR, error: true, open: true }]);
  });
});

describe('what the timeline lights', () => {
  const menu = (pointed: string | null) => ({ pointed, from: 3000, duration: 3400, lead: [{ start: 10, end: 20 }] });
  it.each([
    ['the lead entry', menu('lead'), null, [{ start: 10, end: 20 }]],
    ['5 minutes from the menu time', menu('300'), null, [{ start: 3000, end: 3300 }]],
    ['to the end', menu('end'), null, [{ start: 3000, end: 3400 }]],
    ['the whole VOD', menu('whole'), null, [{ start: 0, end: 3400 }]],
    ['a choice the menu does not list', menu('3600'), null, []],
    ['an open menu, nothing pointed, Clip pointed', menu(null), { start: 5, end: 9 }, [{ start: 5, end: 9 }]],
    ['Clip over an empty stretch', null, { start: 5, end: 5 }, []],
    ['nothing', null, null, []],
  ])('%s', (_, m, clip, want) => expect(highlightRanges(m, clip)).toEqual(want));
  it('an open end of unknown length lights nothing', () =>
    expect(highlightRanges({ pointed: 'end', from: 60, duration: null, lead: [] }, null)).toEqual([]));
});

describe("the built-in player's probe", () => {
  function probe(answers: (boolean | Error)[]) {
    const waits: number[] = [];
    let asked = 0;
    const p = new AvailabilityProbe(
      () => {
        const a = answers[Math.min(asked++, answers.length - 1)];
        return a instanceof Error ? Promise.reject(a.message) : Promise.resolve(a);
      },
      (ms) => (waits.push(ms), Promise.resolve()),
    );
    return { p, waits, asked: () => asked };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it.each<[string, (boolean | Error)[], number[], boolean]>([
    ['yes at once: no retries', [true], [], true],
    ['yes on the third retry', [false, false, new Error('busy'), true], [500, 1500, 3000], true],
    ['never', [false], RETRIES, false],
  ])('%s', async (_, answers, wantWaits, finally_) => {
    const { p, waits, asked } = probe(answers);
    expect(await p.probe()).toBe(answers[0] === true);
    await settle();
    expect(waits).toEqual(wantWaits);
    expect(p.value).toBe(finally_);
    // Later askers get what is known now, without asking again.
    const before = asked();
    expect(await p.probe()).toBe(finally_);
    expect(asked()).toBe(before);
  });
});
