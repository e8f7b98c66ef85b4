import { describe, expect, it } from 'vitest';
import type { Job } from '$lib/client/records';
import { VodAdder, sortLines } from './adding.svelte';
import { jobLine, jobsSummary, reorderedJobs, shownJobs } from './jobs';
import { deleteVod, removalQuestion, removeRows, type RemovalDeps } from './removal';
import { editState, notTranscribedLine, statusSuffix, videoButtonTitle, videoQualityLine } from './rowText';
import { ListWindow, type LibRow } from './listWindow.svelte';
import { RowHeights, rowsInPage, rowsMeeting, scrollToShow } from './rowHeights.svelte';
import { makeSelections } from '$lib/util/selection.svelte';

const tick = () => new Promise((r) => setTimeout(r, 0));

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

function adder() {
  const calls: { name: string; arg: unknown; done: ReturnType<typeof deferred<unknown>> }[] = [];
  const opened: number[] = [];
  const call = (name: string) => (arg: unknown) => {
    const done = deferred();
    calls.push({ name, arg, done });
    return done.promise as Promise<never>;
  };
  const a = new VodAdder({
    addVod: call('add_vod'),
    addFiles: call('add_files'),
    cancelAdd: async (t) => void calls.push({ name: 'cancel_add', arg: t, done: deferred() }),
    open: (id) => opened.push(id),
    firstTicket: 100,
  });
  return { a, calls, opened };
}

describe('adding VODs', () => {
  it('adds three files in order, opens only the first added, and shows the others errors in one line', async () => {
    const { a, calls, opened } = adder();
    const done = a.items(['/m/one.mp4', '/m/two.mp4', '/m/notes.txt'], true);
    expect(a.pending.map((p) => [p.label, p.started])).toEqual([
      ['notes.txt', false],
      ['two.mp4', false],
      ['one.mp4', false],
    ]);
    await tick();
    expect(a.pending.find((p) => p.label === 'one.mp4')?.started).toBe(true);
    calls[0].done.resolve({ vods: [{ id: 7 }], errors: [] });
    await tick();
    calls[1].done.resolve({ vods: [{ id: 8 }], errors: [] });
    await tick();
    calls[2].done.resolve({ vods: [], errors: ["“notes.txt” isn't a video or audio file."] });
    await done;
    await tick();
    expect(calls.map((c) => c.arg)).toEqual([['/m/one.mp4'], ['/m/two.mp4'], ['/m/notes.txt']]);
    expect(opened).toEqual([7]);
    expect([a.pending, a.adding, a.error]).toEqual([[], false, "“notes.txt” isn't a video or audio file."]);
  });

  it('keeps the paste box text on failure and never adds a cancelled waiting link', async () => {
    const { a, calls } = adder();
    const first = a.link('http://example.com/v');
    const second = a.link('https://www.example.com/w');
    expect(a.pending.map((p) => p.label)).toEqual(['example.com/w', 'example.com/v']);
    a.cancel(101);
    await tick();
    calls.find((c) => c.name === 'add_vod')!.done.reject('Larkspool only follows web links (https://…).');
    expect(await first).toBe(false);
    expect(await second).toBe(false);
    await tick();
    expect(calls.map((c) => [c.name, c.arg])).toEqual([
      ['cancel_add', 101],
      ['add_vod', 'http://example.com/v'],
    ]);
    expect(a.error).toBe('Larkspool only follows web links (https://…).');
  });

  it.each([
    ['see https://youtu.be/abc now', false, { links: ['https://youtu.be/abc'], files: [], errors: [] }],
    ['just words', false, { links: [], files: [], errors: ["“just words” isn't a link."] }],
    ['x'.repeat(90), false, { links: [], files: [], errors: [`“${'x'.repeat(80)}…” isn't a link.`] }],
    ['  /home/a.mp4 ', true, { links: [], files: ['/home/a.mp4'], errors: [] }],
    ['   ', true, { links: [], files: [], errors: [] }],
  ])('sorts the line %j (files %s)', (line, files, want) => {
    expect(sortLines([line], files)).toEqual(want);
  });
});

describe('removal questions', () => {
  const vod = (id: number, title: string) => ({ id, title });
  it.each([
    [
      'one VOD an edit uses',
      [vod(1, 'Stream')],
      [],
      [vod(9, 'Best of')],
      'Remove “Stream”? Its transcript and any downloaded audio or video are erased from this computer, and its clips leave Larkspool (their files stay in your Videos folder). Its pieces in the edit “Best of” stay: removed from the library, its video stays on this computer for them; deleted, only the stretches they use are kept.',
      ['Remove from the library', 'Remove and delete the video', 'Keep'],
    ],
    [
      'two VODs and an edit with a file',
      [vod(1, 'A'), vod(2, 'B')],
      [{ id: 5, title: 'E', file_path: '/v/e.mp4' }],
      [],
      "Remove 2 VODs and 1 edit? The VODs' transcripts and any downloaded audio or video are erased from this computer, and their clips leave Larkspool (their files stay in your Videos folder). The edit is deleted, with its video.",
      ['Remove', 'Keep'],
    ],
    ['one edit', [], [{ id: 5, title: 'E', file_path: null }], [], 'Delete the edit “E”?', ['Delete', 'Keep']],
    [
      'edits with a file',
      [],
      [
        { id: 5, title: 'E', file_path: null },
        { id: 6, title: 'F', file_path: '/f.mp4' },
      ],
      [],
      'Delete 2 edits and their videos?',
      ['Delete', 'Keep'],
    ],
    [
      'a VOD whose only holder goes too',
      [vod(1, 'A')],
      [{ id: 9, title: 'Best of', file_path: null }],
      [vod(9, 'Best of')],
      "Remove 1 VOD and 1 edit? The VOD's transcript and any downloaded audio or video are erased from this computer, and its clips leave Larkspool (their files stay in your Videos folder). The edit is deleted.",
      ['Remove', 'Keep'],
    ],
  ])('%s', (_name, vods, edits, holders, message, buttons) => {
    expect(removalQuestion(vods, edits, holders)).toEqual({ message, buttons });
  });

  function removal(answers: (string | undefined)[], deleteAnswers: (string | null)[]) {
    const asked: string[] = [];
    const sent: unknown[] = [];
    const deps: RemovalDeps = {
      ask: async (m) => (asked.push(m), answers.shift()),
      holders: () => [{ id: 9, title: 'Best of' }],
      deleteEdit: async (id) => void sent.push(['delete_edit', id]),
      deleteVod: async (...args) => (sent.push(['delete_vod', ...args]), deleteAnswers.shift() ?? null),
      removing: new Set(),
      toastError: () => {},
    };
    return { deps, asked, sent };
  }

  it('asks again when the stretches cannot be kept, and Keep the video sends neither flag', async () => {
    const r = removal(['Keep the video'], ['disk full']);
    await deleteVod(r.deps, vod(1, 'Stream'), true);
    expect(r.sent).toEqual([
      ['delete_vod', 1, true, false],
      ['delete_vod', 1, false, false],
    ]);
    expect(r.asked[0]).toBe(
      "The stretches of “Stream” in the edit “Best of” couldn't be kept: disk full. Deleting the video anyway leaves gaps in them.",
    );
  });

  it('deletes the edits before the VODs, and nothing when kept', async () => {
    const r = removal(['Remove'], []);
    r.deps.holders = () => [];
    expect(await removeRows(r.deps, [vod(1, 'A'), vod(2, 'B')], [{ id: 5, title: 'E' }])).toBe(true);
    expect(r.sent).toEqual([
      ['delete_edit', 5],
      ['delete_vod', 1, false, false],
      ['delete_vod', 2, false, false],
    ]);
    const k = removal(['Keep'], []);
    expect(await removeRows(k.deps, [vod(1, 'A')], [])).toBe(false);
    expect(k.sent).toEqual([]);
  });
});

const job = (kind: Job['kind'], id: number, running = false, progress: number | null = null): Job => ({
  kind,
  id,
  label: `${kind} ${id}`,
  running,
  progress,
});

describe('jobs bar', () => {
  const render = [job('edit', 1, true, 0.42), ...[2, 3, 4, 5].map((i) => job('edit', i))];
  it.each([
    [render, 'Rendering 5 edits'],
    [[job('clip', 1, true), job('clip', 2, true), job('edit', 3)], 'Making 2 clips · Rendering 1 edit'],
    [[job('erase', 1), job('receive', 2), job('receive', 3)], 'Erasing 1 removed VOD · Receiving 2 files'],
  ])('sums up %#', (jobs, want) => expect(jobsSummary(jobs)).toBe(want));

  it('shows three rows, running first, and the number left', () => {
    const s = shownJobs(render, false);
    expect([s.running.map((j) => j.id), s.waiting.map((j) => j.id), s.more]).toEqual([[1], [2, 3], 2]);
    expect(shownJobs(render, true).waiting.length).toBe(4);
  });

  it.each([
    [job('edit', 1, true, 0.426), 'Rendering · 43%'],
    [job('clip', 1, true), 'Making the clip…'],
    [job('erase', 1, true, 0), 'Erasing · 0%'],
    [job('edit', 1), 'Waiting'],
  ])('line of %o', (j, want) => expect(jobLine(j)).toBe(want));

  it('reorders waiting jobs in their places, and ignores an order of other jobs', () => {
    const jobs = [job('edit', 1, true), job('edit', 2), job('erase', 9), job('edit', 3)];
    expect(reorderedJobs(jobs, [3, 2]).map((j) => j.id)).toEqual([1, 3, 9, 2]);
    expect(reorderedJobs(jobs, [3]).map((j) => j.id)).toEqual([1, 2, 9, 3]);
  });
});

describe('row texts', () => {
  it.each([
    [{ id: 1, start: 60, end: 120, status: 'queued' }, 600, 0, ' · 1:00–2:00'],
    [{ id: 1, start: 60, end: 120, status: 'queued' }, 600, 2, ' · 1:00–2:00 · 2 more waiting'],
    [{ id: 1, start: 30, end: null, status: 'queued' }, null, 0, ' · from 0:30'],
    [{ id: 1, start: 30, end: null, status: 'queued' }, 90, 0, ' · 0:30–1:30'],
    [{ id: 1, start: 0, end: null, status: 'queued' }, 90, 0, ''],
  ])('suffix of %o in %s s with %d waiting', (s, duration, waiting, want) => {
    expect(statusSuffix(s, duration, waiting)).toBe(want);
  });

  it('counts parts across a short seam', () => {
    const done = [
      { start: 0, end: 100, status: 'done' },
      { start: 100.4, end: 200, status: 'done' },
    ];
    expect(notTranscribedLine('some', done, 300)).toBe('Transcribed 3:20 of 5:00');
    expect(notTranscribedLine('some', done, null)).toBe('Partly transcribed');
  });

  it.each([
    [{ pieces: 0, length: 0, status: 'waiting', current: false }, undefined, 'Empty'],
    [{ pieces: 2, length: 75, status: 'cutting', current: false }, 0.5, '2 pieces · 1:15 · rendering 50%'],
    [{ pieces: 1, length: 5, status: 'ready', current: false }, undefined, '1 piece · 0:05 · changed since rendered'],
  ])('edit state %o', (e, p, want) => expect(editState(e, p)).toBe(want));

  it.each([
    [
      'youtube',
      1800,
      1080,
      undefined,
      undefined,
      'Download the video, up to 1080p, about 1.5 to 2.5 GB. It then plays here, exact to the frame.',
    ],
    [
      'videos.example',
      900,
      480,
      undefined,
      undefined,
      'Download the video, up to 480p, about 180 to 300 MB. It plays here as it downloads.',
    ],
    [
      'videos.example',
      null,
      720,
      undefined,
      undefined,
      'Download the video, up to 720p. It plays here as it downloads.',
    ],
    [
      'kick',
      600,
      1080,
      undefined,
      'HTTP Error 403',
      "Couldn't download the video: HTTP Error 403. Click to try again.",
    ],
    ['kick', 600, 1080, 0.426, 'HTTP Error 403', 'Downloading the video, 42%. Click to stop.'],
  ])(
    'the video button on %s (%s s, %dp, progress %s, error %s)',
    (platform, duration, height, progress, error, want) => {
      expect(videoButtonTitle({ platform, duration }, height, progress, error)).toBe(want);
    },
  );

  it('the quality line says the size only with a known length', () => {
    expect(videoQualityLine(720, 1800)).toBe("Up to 720p, about 0.8 to 1.3 GB. It's kept until you delete it.");
    expect(videoQualityLine(720, null)).toBe("Up to 720p. It's kept until you delete it.");
  });
});

describe("the list's window of rows", () => {
  const rows = (n: number, kind = 'vod') => Array.from({ length: n }, (_, i) => ({ key: `r${i}`, kind }));

  it('counts unmeasured rows as the mean of the measured ones of their kind', () => {
    const h = new RowHeights({ vod: 80, edit: 60 });
    const list = [...rows(3), { key: 'e1', kind: 'edit' }];
    expect([...h.offsets(list)]).toEqual([0, 80, 160, 240, 300]);
    expect(h.set(list[0], 100)).toBe(20);
    expect(h.set(list[1], 90)).toBe(-10); // counted as 100, the one measured so far
    expect([...h.offsets(list)]).toEqual([0, 100, 190, 285, 345]);
    expect(h.set(list[1], 90)).toBe(0);
    expect(h.set(list[1], 70)).toBe(-20);
    expect(h.heightOf(list[2])).toBe(85);
  });

  it('places the rows again only when a height they count changes', () => {
    const h = new RowHeights({ vod: 80, edit: 60 });
    const list = [...rows(4), { key: 'e1', kind: 'edit' }];
    const placedAgain = (entry: { key: string; kind: string }, height: number) => {
      const before = h.version;
      h.set(entry, height);
      return h.version !== before;
    };
    expect(placedAgain(list[0], 80)).toBe(false); // as guessed
    expect(placedAgain(list[1], 90)).toBe(true); // itself and the mean
    expect(placedAgain(list[2], 85)).toBe(false); // the mean it counted as, which stays
    expect([...h.offsets(list)]).toEqual([0, 80, 170, 255, 340, 400]);
    expect(placedAgain(list[2], 85)).toBe(false); // measured again alike
    expect(placedAgain(list[2], 86)).toBe(true);
    expect(placedAgain({ key: 'r3', kind: 'edit' }, 85)).toBe(true); // the same height, another kind
  });

  it.each([
    // top, bottom: the rows of 100 px each that meet it
    [0, 100, [0]],
    [50, 250, [0, 1, 2]],
    [100, 200, [1]],
    [950, 2000, [9]],
    [300, 300, []],
  ])('rows meeting %d to %d', (top, bottom, want) => {
    const h = new RowHeights({ vod: 100 });
    expect(rowsMeeting(h.offsets(rows(10)), top, bottom)).toEqual(want);
  });

  it.each([
    // row, scroll top, view height → scroll top that shows it
    [5, 0, 300, 300], // below: its bottom at the view's
    [1, 300, 300, 100], // above: its top at the view's
    [3, 200, 300, 200], // in view: unchanged
    [4, 200, 50, 400], // taller than the view: its top
  ])('row %d from %d in %d px', (row, top, height, want) => {
    const h = new RowHeights({ vod: 100 });
    expect(scrollToShow(h.offsets(rows(10)), row, top, height)).toBe(want);
  });

  it.each([
    // drawn range, kept rows → the rows in the page, in list order
    [
      [10, 13],
      [undefined, undefined],
      [10, 11, 12],
    ],
    [
      [10, 13],
      [2, undefined],
      [2, 10, 11, 12],
    ], // focused above the view: first, not last
    [
      [10, 13],
      [40, 2],
      [2, 10, 11, 12, 40],
    ],
    [
      [10, 13],
      [11, 11],
      [10, 11, 12],
    ], // kept rows inside the range come once
  ] as [[number, number], (number | undefined)[], number[]][])('rows %j keeping %j are %j', (range, kept, want) => {
    expect(rowsInPage(range, kept)).toEqual(want);
  });

  const vodRows = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ kind: 'vod', vod: { id: i + 1 } })) as unknown as LibRow[];
  const pending = [{ key: 7, label: 'a link', started: false }];

  it('draws the pending additions first and keeps the focused and the dragged row far from the view', () => {
    let lifted: number | undefined;
    const w = new ListWindow({
      pending: () => pending,
      rows: () => vodRows(1000),
      lifted: () => lifted,
      carrying: () => false,
    });
    w.viewHeight = 400;
    expect(w.drawn.slice(0, 3).map((d) => [d.entry.key, d.top])).toEqual([
      ['p7', 0],
      ['r1', 58],
      ['r2', 146],
    ]);
    const near = w.drawn.length;
    expect(near).toBeLessThan(30);
    lifted = 500;
    w.focusedKey = 'r900';
    expect(w.drawn.length).toBe(near + 2);
    expect(w.drawn.slice(-2).map((d) => d.entry.key)).toEqual(['r500', 'r900']);
  });

  it('fills the rows it has as the view jumps, and keeps the rows it no longer needs as hidden spares', () => {
    const w = new ListWindow({
      pending: () => [],
      rows: () => vodRows(1000),
      lifted: () => undefined,
      carrying: () => false,
    });
    w.viewHeight = 400;
    w.viewTop = 20_000;
    const slotsOf = (drawn: typeof w.drawn) => drawn.map((d) => d.slot).sort((a, b) => a - b);
    const near = w.drawn;
    w.viewTop = 40_000;
    const far = w.drawn;
    expect(far.some((d) => d.spare || near.some((n) => n.entry.key === d.entry.key))).toBe(false);
    expect(slotsOf(far)).toEqual(slotsOf(near));
    w.viewHeight = 100;
    const fewer = w.drawn;
    const spares = fewer.filter((d) => d.spare);
    expect(spares.length).toBeGreaterThan(0);
    expect(slotsOf(fewer)).toEqual(slotsOf(near));
    // A spare holds a row that was drawn, now out of the range.
    for (const d of spares) expect(far.some((f) => f.entry.key === d.entry.key && f.slot === d.slot)).toBe(true);
    w.viewHeight = 400;
    expect(w.drawn.some((d) => d.spare)).toBe(false);
    expect(slotsOf(w.drawn)).toEqual(slotsOf(near));
  });

  it.each([
    // the band, in the window, over a list at 100 px whose rows sit below the 48 px lead
    [{ left: 10, right: 20, top: 208, bottom: 294 }, [{ kind: 'vod', id: 1 }]],
    [{ left: 10, right: 20, top: 150, bottom: 200 }, []], // the pending row only
    [
      { left: 10, right: 20, top: 208, bottom: 295 },
      [
        { kind: 'vod', id: 1 },
        { kind: 'vod', id: 2 },
      ],
    ],
    [{ left: 400, right: 420, top: 208, bottom: 294 }, []], // beside the list
  ])('a band %j while carrying hits %j', (rect, want) => {
    const w = new ListWindow({
      pending: () => pending,
      rows: () => vodRows(10),
      lifted: () => undefined,
      carrying: () => true,
    });
    w.list = {
      getBoundingClientRect: () => ({ left: 0, right: 300, top: 100 }),
      clientTop: 0,
      scrollTop: 0,
    } as unknown as HTMLElement;
    expect(w.hits(rect)).toEqual(want);
  });

  it('picks every row of a long library and knows each place after a change', () => {
    const { library } = makeSelections();
    const all = Array.from({ length: 10_000 }, (_, i) => ({ kind: 'vod' as const, id: i + 1 }));
    library.set(all);
    expect(all.filter((r) => library.has(r)).length).toBe(10_000);
    expect(library.number({ kind: 'vod', id: 10_000 })).toBe(10_000);
    expect(library.has({ kind: 'edit', id: 1 })).toBe(false);
    library.click({ kind: 'vod', id: 3 }, 'toggle', all);
    expect([library.has({ kind: 'vod', id: 3 }), library.number({ kind: 'vod', id: 4 })]).toEqual([false, 3]);
  });
});
