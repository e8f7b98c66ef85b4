import { describe, expect, it, vi } from 'vitest';
import type { GpuStatus, MissingCodecs, Progress } from '$lib/client/records';
import { KeyBindings } from '$lib/keys/bindings.svelte';
import type { Settings } from '$lib/stores/settings.svelte';
import { FIXED_KEYS_NOTE, groups, noMatchText, recorderStep, replaceChanges } from './controls';
import { CodecPicker, codecHint, codecTitle, CODECS } from './encoding.svelte';
import { SettingsFeed, type FeedClient } from './feed.svelte';
import { progressFraction, stepLine } from '$lib/util/progress';
import { dropPlace, moveBy, moveTo } from './providers';
import { deleteVideosQuestion, footageHint, heightHint, keptNote, videosHint } from './storage';
import { gpuBusy, gpuReason, repairHint, repairQuestion } from './texts';

const progress = (p: Partial<Progress>): Progress => ({
  step: 'Downloading the GPU add-on',
  done: 0,
  total: null,
  file_done: 0,
  file_size: null,
  part: 1,
  parts: 1,
  ...p,
});

describe('progress row', () => {
  it.each([
    [
      progress({ part: 2, parts: 3, file_done: 12_300_000, file_size: 200_000_000 }),
      undefined,
      'Downloading the GPU add-on (2 of 3)… 12 / 200 MB',
    ],
    [progress({ file_done: 4_600_000 }), undefined, 'Downloading the GPU add-on… 5 MB'],
    [progress({ step: 'Checking', file_done: 9_000_000 }), undefined, 'Checking…'],
    [progress({ file_done: 0, file_size: 5 }), undefined, 'Downloading the GPU add-on…'],
    [undefined, 'Downloading the GPU add-on', 'Downloading the GPU add-on…'],
    [undefined, undefined, undefined],
  ])('%j waiting %j reads %j', (p, waiting, want) => expect(stepLine(p, waiting)).toBe(want));

  it('fills to done / total and slides without a total', () => {
    expect(progressFraction(progress({ done: 1, total: 4 }))).toBe(0.25);
    expect(progressFraction(progress({}))).toBeUndefined();
    expect(progressFraction(undefined)).toBeUndefined();
  });
});

const status = (s: Partial<GpuStatus>): GpuStatus => ({
  gpu: { name: 'RTX', total_mb: 8000, free_mb: 6000 },
  supported: true,
  worker: true,
  installed: false,
  installing: false,
  progress: null,
  min_free_mb: 3500,
  download_bytes: 1_200_000_000,
  ...s,
});

describe('transcription texts', () => {
  it.each([
    [undefined, 'Checking…'],
    [status({ supported: false, gpu: null }), 'Not available on this kind of computer.'],
    [status({ worker: false }), "This version of Larkspool can't use graphics cards."],
    [status({ gpu: null }), 'No NVIDIA graphics card found.'],
    [status({}), 'Needs the GPU add-on, a one-time download of about 1.2 GB.'],
    [status({ installed: true }), undefined],
  ])('reason for %j', (s, want) => expect(gpuReason(s)).toBe(want));

  it('warns of a busy card only with the add-on', () => {
    expect(gpuBusy(status({ installed: true, gpu: { name: 'x', total_mb: 8000, free_mb: 1000 } }))).toBe(true);
    expect(gpuBusy(status({ installed: false, gpu: { name: 'x', total_mb: 8000, free_mb: 1000 } }))).toBe(false);
    expect(gpuBusy(status({ installed: true }))).toBe(false);
  });

  it('names the cache size in the repair texts when known', () => {
    expect(repairQuestion(2_500_000_000)).toContain('to run (2.5 GB), and any');
    expect(repairQuestion(undefined)).toContain('to run, and any');
    expect(repairHint(640_000_000)).toBe(
      'Repair deletes the speech model, tools and unfinished downloads (640 MB in all), then sets Larkspool up again. Your library, transcripts, chats and videos stay.',
    );
  });
});

describe('storage texts', () => {
  it('says the sizes only when known and not 0', () => {
    expect(videosHint(3_000_000_000)).toContain('row. They use 3.0 GB. Delete one');
    expect(videosHint(0)).toContain('row. Delete one');
    expect(footageHint(45_000_000)).toMatch(/if needed\. Fetched video takes 45 MB now\.$/);
    expect(footageHint(undefined)).toMatch(/if needed\.$/);
    expect(deleteVideosQuestion(undefined)).toMatch(/^Delete all downloaded videos\? Transcripts/);
    expect(deleteVideosQuestion(2_000_000)).toMatch(/^Delete all downloaded videos \(2 MB\)\? Transcripts/);
  });

  it.each([
    [480, '0.7 to 1.2 GB'],
    [720, '1.5 to 2.5 GB'],
    [1080, '3 to 5 GB'],
  ])('estimates an hour at %ip', (h, est) => expect(heightHint(h)).toContain(`An hour is about ${est}.`));

  it.each([
    [1, '1 still being transcribed from its video was kept.'],
    [2, '2 still being transcribed from their videos were kept.'],
  ])('notes %i kept', (n, want) => expect(keptNote(n)).toBe(want));
});

describe('encoding choice', () => {
  const own: MissingCodecs = { missing: ['dnxhr'], own: true };
  it('greys what the ffmpeg cannot make and says so', () => {
    const dnxhr = CODECS[2];
    expect(codecTitle(own, dnxhr, 'h264')).toBe("Larkspool's ffmpeg can't make MOV DNxHR.");
    expect(codecTitle({ ...own, own: false }, dnxhr, 'h264')).toBe("Your system's ffmpeg can't make MOV DNxHR.");
    expect(codecTitle(own, dnxhr, 'dnxhr')).toBeUndefined();
    expect(codecHint(own, 'dnxhr')).toBe(
      "Larkspool's ffmpeg can't make MOV DNxHR. Clips and edits fail until you pick another format.",
    );
    expect(codecHint(own, 'prores')).toBe('Large files that scrub smoothly in Final Cut and other Apple editors.');
    expect(codecHint(undefined, null as unknown as string)).toBe(CODECS[0].hint);
  });

  it.each([
    [[], ['prores']],
    [['prores'], []],
  ])('a click before the answer (missing %j) saves %j', async (missing, want) => {
    let answer!: (a: MissingCodecs) => void;
    const saved: string[] = [];
    const picker = new CodecPicker(
      () => new Promise((r) => (answer = r)),
      (c) => saved.push(c.id),
    );
    picker.ask();
    picker.click('prores');
    expect(saved).toEqual([]);
    answer({ missing, own: true });
    await vi.waitFor(() => expect(picker.answer).toBeDefined());
    expect(saved).toEqual(want);
    picker.click('prores');
    picker.click('h265');
    expect(saved).toEqual([...want, ...(missing.length ? [] : ['prores']), 'h265']);
  });

  it('uses only the latest answer, and a failure counts as nothing missing', async () => {
    const answers: ((a: MissingCodecs) => void)[] = [];
    const picker = new CodecPicker(
      () => new Promise((r) => answers.push(r)),
      () => {},
    );
    picker.ask();
    picker.ask();
    answers[1]({ missing: ['h265'], own: false });
    answers[0]({ missing: [], own: true });
    await vi.waitFor(() => expect(picker.answer).toEqual({ missing: ['h265'], own: false }));
    const failing = new CodecPicker(
      () => Promise.reject('no ffmpeg'),
      () => {},
    );
    failing.ask();
    await vi.waitFor(() => expect(failing.answer).toEqual({ missing: [], own: true }));
  });
});

describe('providers', () => {
  const list = [
    { id: '7tv', on: true },
    { id: 'bttv', on: false },
    { id: 'ffz', on: true },
  ];
  const ids = (l: { id: string }[]) => l.map((p) => p.id).join(' ');
  it.each([
    ['7tv', -1, '7tv bttv ffz'],
    ['ffz', 1, '7tv bttv ffz'],
    ['bttv', -1, 'bttv 7tv ffz'],
    ['bttv', 1, '7tv ffz bttv'],
  ])('moves %s by %i', (id, d, want) => expect(ids(moveBy(list, id, d))).toBe(want));

  it('drops the held one where the pointer passed the others', () => {
    expect(dropPlace([50, 150], 10)).toBe(0);
    expect(dropPlace([50, 150], 100)).toBe(1);
    expect(ids(moveTo(list, 'ffz', dropPlace([50, 150], 0)))).toBe('ffz 7tv bttv');
  });
});

function keysOver(stored: Record<string, string[]> = {}) {
  const store = {
    value: { key_bindings: stored } as unknown as Settings,
    updates: [] as Partial<Settings>[],
    async update(change: Partial<Settings> | ((s: Settings) => Partial<Settings>)) {
      const part = typeof change === 'function' ? change(this.value) : change;
      this.updates.push(part);
      this.value = { ...this.value, ...part };
    },
  };
  return { keys: new KeyBindings(store), store };
}

const stroke = (key: string, mods = '', more: { code?: string; repeat?: boolean } = {}) => ({
  key,
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
  metaKey: false,
  ...more,
});

describe('keyboard editor', () => {
  it('filters by label and by the keys as shown, and leaves out empty groups', () => {
    const { keys } = keysOver();
    const all = groups('', keys);
    expect(all.map((g) => g.heading)).toEqual(['Everywhere', 'Playing', 'In an edit', 'With a cut or mark selected']);
    const ctrl = groups(' CTRL ', keys).flatMap((g) => g.actions.map((a) => a.id));
    expect(ctrl).toContain('undo');
    expect(ctrl).toContain('edit.pieceEarlier');
    expect(ctrl).not.toContain('play.toggle');
    expect(groups('full screen', keys).map((g) => g.heading)).toEqual(['Playing']);
    expect(groups('zzz', keys)).toEqual([]);
    expect(noMatchText(' zzz ')).toBe('No control matches “zzz”.');
  });

  it.each([
    [stroke('Tab'), { kind: 'pass' }],
    [stroke('Unidentified', 's', { code: 'Tab' }), { kind: 'pass' }],
    [stroke('Escape'), { kind: 'cancel' }],
    [stroke('Shift', 's'), { kind: 'ignore' }],
    [stroke('Dead'), { kind: 'ignore' }],
    [stroke('x', '', { repeat: true }), { kind: 'ignore' }],
    [stroke('X', 's'), { kind: 'add', binding: 'Shift+x' }],
    [stroke('k'), { kind: 'same' }],
  ])('on Play or pause, %j is %j', (e, want) => expect(recorderStep(e, 'play.toggle', keysOver().keys)).toEqual(want));

  it('tells of a clash, and Replace moves the key in one save', async () => {
    const { keys, store } = keysOver();
    const step = recorderStep(stroke('m'), 'play.toggle', keys);
    expect(step.kind).toBe('clash');
    if (step.kind !== 'clash') return;
    expect(step.with.map((a) => a.label)).toEqual(['Highlight here']);
    await keys.set(replaceChanges('play.toggle', step.binding, step.with, keys));
    expect(store.updates).toHaveLength(1);
    expect(store.value.key_bindings).toEqual({ 'play.toggle': [' ', 'k', 'm'], 'mark.highlight': [] });
  });

  it('joins the fixed keys note with the option key against its plus', () => {
    expect(FIXED_KEYS_NOTE).toContain('keys typed in a text box are its own; Alt+↑/↓ moves a row');
    expect(FIXED_KEYS_NOTE).toContain('with the mouse, Alt+drag on the timeline or Clip drags');
  });
});

function feedOver(over: Partial<FeedClient> = {}, device: 'cpu' | 'gpu' = 'cpu') {
  const calls: string[] = [];
  const client: FeedClient = {
    gpuStatus: async () => status({}),
    cacheSize: async () => 10,
    mediaSize: async () => 20,
    footageBytes: async () => 30,
    dataDir: async () => '/data',
    installGpuPack: async () => calls.push('install'),
    cancelGpuInstall: async () => calls.push('cancel'),
    removeGpuPack: async () => calls.push('remove'),
    deleteAllVideos: async () => 0,
    clearFootage: async () => calls.push('clear footage'),
    openVideosDir: async () => calls.push('open videos'),
    openDataDir: async () => calls.push('open data'),
    clearCache: async () => calls.push('clear cache'),
    updateYtDlp: async () => 'yt-dlp 1 is up to date',
    ...over,
  };
  const handlers: Record<string, (p: never) => void> = {};
  const on = (name: string) => (h: (p: never) => void) => {
    handlers[name] = h;
    return Promise.resolve(() => void delete handlers[name]);
  };
  const settings = {
    value: { device } as Settings,
    load: async () => {},
    update: async (c: unknown) => void calls.push(`save ${JSON.stringify(c)}`),
  };
  const feed = new SettingsFeed(
    client,
    { gpuProgress: on('progress'), gpuDone: on('done'), ytDlpProgress: on('yt') },
    settings,
    async () => true,
  );
  return { feed, calls, handlers };
}

describe('settings view data', () => {
  it('shows a download under way at once from the status, and drops it when none runs', async () => {
    const p = progress({ part: 2, parts: 3 });
    let installing = true;
    const { feed } = feedOver({ gpuStatus: async () => status({ installing, progress: p }) });
    await feed.refresh();
    expect(feed.gpuProgress).toEqual(p);
    installing = false;
    await feed.refresh();
    expect(feed.gpuProgress).toBeUndefined();
    expect([feed.cacheSize, feed.mediaSize, feed.footageBytes]).toEqual([10, 20, 30]);
  });

  it('applies only the latest refresh, and a failed one changes nothing', async () => {
    const slow: ((s: GpuStatus) => void)[] = [];
    let fail = false;
    const { feed } = feedOver({
      gpuStatus: () => new Promise((r) => slow.push(r)),
      mediaSize: async () => (fail ? Promise.reject('gone') : 20),
      footageBytes: async () => Promise.reject('no footage'),
    });
    const first = feed.refresh();
    const second = feed.refresh();
    slow[1](status({ installed: true }));
    slow[0](status({ installed: false }));
    await Promise.all([first, second]);
    expect(feed.gpu?.installed).toBe(true);
    expect(feed.footageBytes).toBeUndefined();
    fail = true;
    const third = feed.refresh();
    slow[2](status({ installed: false }));
    await third;
    expect(feed.gpu?.installed).toBe(true);
  });

  it('saves the processor before removing the add-on', async () => {
    const { feed, calls } = feedOver({}, 'gpu');
    await feed.removeGpu();
    expect(calls).toEqual(['save {"device":"cpu"}', 'remove']);
  });

  it('shows each failure in the section whose button failed', async () => {
    const { feed } = feedOver({
      openVideosDir: () => Promise.reject('The videos folder is read-only.'),
      openDataDir: () => Promise.reject('No file manager.'),
      clearCache: () => Promise.reject('Something was still running. Try again in a moment.'),
      installGpuPack: () => Promise.reject('busy'),
    });
    await feed.openVideosDir();
    await feed.openDataDir();
    expect(await feed.repair()).toBe(false);
    await feed.installGpu();
    expect(feed.errors).toEqual({
      storage: 'The videos folder is read-only.',
      privacy: 'No file manager.',
      help: 'Something was still running. Try again in a moment.',
      transcription: 'busy',
    });
    expect(feed.repairing).toBe(false);
  });

  it('offers no repair while the add-on downloads', async () => {
    let installing = false;
    const { feed, calls } = feedOver({ gpuStatus: async () => status({ installing }) });
    await feed.refresh();
    expect(feed.canRepair).toBe(true);
    feed.gpuProgress = progress({});
    expect(feed.canRepair).toBe(false);
    installing = true;
    await feed.refresh();
    feed.gpuProgress = undefined;
    expect(feed.canRepair).toBe(false);
    expect(await feed.repair()).toBe(false);
    expect(calls).not.toContain('clear cache');
  });

  it('deletes the videos, notes those kept and shows the new size', async () => {
    let size = 5_000_000;
    const { feed } = feedOver({
      deleteAllVideos: async () => ((size = 1_000_000), 2),
      mediaSize: async () => size,
    });
    await feed.refresh();
    await feed.deleteAllVideos();
    expect([feed.deleteNote, feed.mediaSize, feed.deletingVideos]).toEqual([keptNote(2), 1_000_000, false]);
  });

  it('hears progress and the end of the install, and stops hearing when unmounted', async () => {
    const { feed, handlers } = feedOver();
    const stop = feed.mount();
    await vi.waitFor(() => expect(Object.keys(handlers).sort()).toEqual(['done', 'progress', 'yt']));
    const p = progress({});
    handlers.progress(p as never);
    expect(feed.gpuProgress).toEqual(p);
    handlers.done('A download was damaged.' as never);
    expect([feed.gpuProgress, feed.errors.transcription]).toEqual([undefined, 'A download was damaged.']);
    await vi.waitFor(() => expect(feed.dataDir).toBe('/data'));
    stop();
    expect(handlers).toEqual({});
  });

  it("keeps the video downloader's failure as its result", async () => {
    const { feed } = feedOver({ updateYtDlp: () => Promise.reject('Setup is still downloading.') });
    feed.ytProgress = progress({});
    await feed.updateYtDlp();
    expect([feed.ytResult, feed.ytUpdating, feed.ytProgress]).toEqual([
      'Setup is still downloading.',
      false,
      undefined,
    ]);
  });
});
