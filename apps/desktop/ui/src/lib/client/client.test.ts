import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { AnswerCache } from './cache';
import { makeClient, type Bridge } from './commands';
import { makeEvents } from './events';
import { forgetOnEvents } from './forgetting';
import { makeImageCaches } from './images';
import { EventHub } from '$lib/bridge/events';

// A bridge whose every call waits until the test settles it.
function program() {
  const calls: {
    name: string;
    args?: Record<string, unknown>;
    bytes?: Uint8Array;
    headers?: Record<string, string>;
  }[] = [];
  const pending: { name: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const wait = (name: string) => new Promise((resolve, reject) => pending.push({ name, resolve, reject }));
  const bridge: Bridge = {
    invoke: (name, args) => {
      calls.push({ name, args });
      return wait(name);
    },
    invokeBytes: (name, bytes, headers) => {
      calls.push({ name, bytes, headers });
      return wait(name);
    },
  };
  const cache = new AnswerCache();
  const client = makeClient(bridge, cache, () => [800, 600]);
  const settle = async (answer: unknown, fail = false) => {
    const p = pending.shift()!;
    if (fail) p.reject(answer);
    else p.resolve(answer);
    await new Promise((r) => setTimeout(r, 0));
  };
  return { calls, pending, cache, client, settle, named: (n: string) => calls.filter((c) => c.name === n) };
}

describe('command client', () => {
  // The written list is the one the C++ test holds the program's table to, so the page and
  // the table name the same commands.
  it('calls every command of the program and no other', () => {
    const written = readFileSync(join(__dirname, '../../../../tests/command_names.txt'), 'utf8')
      .split('\n')
      .filter((l) => l !== '');
    const p = program();
    // One first argument that serves as an id, a list of ids, a document and an overlay.
    const any = Object.assign([1], { kind: 'vod', id: 1, pixels: new Uint8Array(4), rect: {}, size: [1, 1] });
    for (const [key, method] of Object.entries(p.client)) {
      const before = p.calls.length;
      (method as (...a: unknown[]) => unknown)(any, [[0, 1]], 2, 3, 4, 5);
      expect(p.calls.length - before, key).toBe(1);
    }
    const called = new Set(p.calls.map((c) => c.name));
    expect(
      [...called].filter((n) => !written.includes(n)),
      'not in the program',
    ).toEqual([]);
    expect(
      written.filter((n) => !called.has(n)),
      'not in the client',
    ).toEqual([]);
    expect(new Set(written).size).toBe(written.length);
  });

  // Views, stores and the start reach the program through the client; the shell's own
  // plugin operations are not commands.
  it('is the only caller of commands in the page', () => {
    const src = join(__dirname, '../..');
    const files = (readdirSync(src, { recursive: true }) as string[])
      .filter((f) => /\.(ts|svelte)$/.test(f) && !f.endsWith('.test.ts'))
      .filter((f) => !f.startsWith(join('lib', 'client')) && !f.startsWith(join('lib', 'bridge')));
    expect(files.length).toBeGreaterThan(20);
    // Outside the client the bridge's invoke is named only to call a plugin operation.
    const direct = files.filter((f) => {
      const text = readFileSync(join(src, f), 'utf8').replace(/^\s*import\b[\s\S]*?\bfrom\s*['"][^'"]*['"]/gm, '');
      const named = text.match(/\binvoke(Bytes)?\b/g)?.length ?? 0;
      const plugin = text.match(/\binvoke(Bytes)?\s*\(\s*['"`]plugin:/g)?.length ?? 0;
      return named !== plugin;
    });
    expect(direct).toEqual([]);
  });

  it('sends arguments under their keys, with the defaults', () => {
    const p = program();
    const cases: [() => unknown, string, Record<string, unknown> | undefined][] = [
      [() => p.client.libraryProblem(), 'library_problem', undefined],
      [() => p.client.addEditClip(4, 1, 2), 'add_edit_clip', { editId: 4, from: 1, to: 2, shown: true }],
      [() => p.client.addEditMark(4, 9), 'add_edit_mark', { editId: 4, time: 9, kind: 'cut', text: null }],
      [() => p.client.deleteVod(3), 'delete_vod', { id: 3, deleteVideo: false, anyway: false }],
      [() => p.client.retranscribeVod(3), 'retranscribe_vod', { id: 3, outdated: false }],
      [() => p.client.search('hi', { chat: true }), 'search', { query: 'hi', filter: { chat: true }, typed: false }],
      [() => p.client.authorSuggestions('ab'), 'author_suggestions', { prefix: 'ab', vodId: null }],
      [() => p.client.setScreen(null), 'set_screen', { rect: null, under: false, view: [800, 600] }],
      [() => p.client.forgetGoneClips({ kind: 'vod', id: 5 }), 'forget_gone_clips', { vodId: 5 }],
      [() => p.client.forgetGoneClips({ kind: 'edit', id: 6 }), 'forget_gone_clips', { editId: 6 }],
      [() => p.client.renderEdit(2), 'render_edit_now', { id: 2 }],
      [() => p.client.quit(), 'quit_app', undefined],
      [() => p.client.keptChoices(), 'kept_choices', undefined],
      [() => p.client.keepChoice('theme', 'dark'), 'keep_choice', { key: 'theme', value: 'dark' }],
      [() => p.client.thumbnail('a.jpg'), 'thumbnail', { name: 'a.jpg' }],
      [() => p.client.emote('https://e/1'), 'emote', { url: 'https://e/1' }],
      [() => p.client.splitPiece(4, 10.5), 'split_piece', { id: 4, at: 10.5 }],
      [() => p.client.embedOpen(3, 12), 'embed_open', { vodId: 3, at: 12 }],
      [() => p.client.embedClose(7), 'embed_close', { token: 7 }],
      [() => p.client.importAnnotationsFile('/a.json'), 'import_annotations_file', { path: '/a.json' }],
      [() => p.client.transcriptRange(2, 10), 'transcript', { vodId: 2, from: 10, to: undefined }],
      [
        () => p.client.editChatOverview(2, 60, 30),
        'edit_chat_overview',
        { id: 2, duration: 60, bins: 30, events: true },
      ],
      [
        () => p.client.removeFromEdit(1, [], [], []),
        'remove_from_edit',
        { id: 1, pieces: [], stretches: [], clips: [], cut: false },
      ],
    ];
    for (const [run, name, args] of cases) {
      run();
      expect(p.calls.at(-1)).toEqual({ name, args });
    }
  });

  it('sends raw bodies with their headers', () => {
    const p = program();
    p.client.dragClips([3, 4], null, 7);
    expect(p.calls.at(-1)).toEqual({
      name: 'drag_clip',
      bytes: new Uint8Array(0),
      headers: { clip: '3,4', drag: '7' },
    });
    const pixels = new Uint8ClampedArray([1, 2, 3, 4]);
    p.client.setScreenOverlay({ pixels, rect: { x: 1, y: 2, width: 1, height: 1 }, size: [1, 1] });
    expect(p.calls.at(-1)).toEqual({
      name: 'set_screen_overlay',
      bytes: new Uint8Array([1, 2, 3, 4]),
      headers: { overlay: '{"rect":{"x":1,"y":2,"width":1,"height":1},"size":[1,1]}' },
    });
    p.client.setScreenOverlay(null);
    expect(p.calls.at(-1)).toEqual({ name: 'set_screen_overlay', bytes: new Uint8Array(0), headers: undefined });
  });

  it('decodes byte answers', async () => {
    const p = program();
    const peaks = p.client.peaks(1);
    await p.settle(new Uint8Array([5, 255]).buffer);
    expect(await peaks).toEqual(new Uint8Array([5, 255]));

    const board = new ArrayBuffer(10);
    new DataView(board).setFloat64(0, 12.5, true);
    new Uint8Array(board).set([9, 8], 8);
    const short = p.client.storyboardFrame({ kind: 'vod', id: 1 }, 0, 1);
    await p.settle(new ArrayBuffer(7));
    expect(await short).toBeNull();
    const frame = p.client.storyboardFrame({ kind: 'vod', id: 1 }, 0, 1);
    await p.settle(board);
    expect(await frame).toEqual({ time: 12.5, jpeg: new Uint8Array([9, 8]) });
  });

  it('shares one pending call and asks again after a failure', async () => {
    const p = program();
    const a = p.client.transcript(1);
    const b = p.client.transcript(1);
    expect(p.named('transcript').length).toBe(1);
    const failed = Promise.all([
      expect(a).rejects.toBe("transcript isn't available in this build yet."),
      expect(b).rejects.toBe("transcript isn't available in this build yet."),
    ]);
    await p.settle("transcript isn't available in this build yet.", true);
    await failed;
    p.client.transcript(1);
    expect(p.named('transcript').length).toBe(2);
    await p.settle([{ start: 0, end: 1, text: 'hi' }]);
    expect(await p.client.transcript(1)).toEqual([{ start: 0, end: 1, text: 'hi' }]);
    expect(p.named('transcript').length).toBe(2);
    // A range is never kept.
    p.client.transcriptRange(1, 0, 5);
    p.client.transcriptRange(1, 0, 5);
    expect(p.named('transcript').length).toBe(4);
  });

  it('keeps 8 VODs, dropping the one used least recently', async () => {
    const p = program();
    for (let vod = 1; vod <= 8; vod++) {
      p.client.captions(vod);
      await p.settle([]);
    }
    p.client.captions(1); // 1 becomes the newest
    p.client.captions(9); // 2 goes
    await p.settle([]);
    const asked = p.named('captions').length;
    p.client.captions(1);
    expect(p.named('captions').length).toBe(asked);
    p.client.captions(2);
    expect(p.named('captions').length).toBe(asked + 1);
  });

  it('asks chat windows only for the ranges not kept, in one call', async () => {
    const p = program();
    const b = p.client.chatWindows(1, [[10, 20]], 50);
    await p.settle(['B']);
    expect(await b).toEqual(['B']);
    const all = p.client.chatWindows(
      1,
      [
        [0, 10],
        [10, 20],
        [20, 30],
      ],
      50,
    );
    const again = p.client.chatWindows(1, [[20, 30]], 50); // shares the pending one
    expect(p.named('chat_windows').map((c) => c.args)).toEqual([
      { vodId: 1, ranges: [[10, 20]], cap: 50 },
      {
        vodId: 1,
        ranges: [
          [0, 10],
          [20, 30],
        ],
        cap: 50,
      },
    ]);
    await p.settle(['A', 'C']);
    expect(await all).toEqual(['A', 'B', 'C']);
    expect(await again).toEqual(['C']);
    // Another cap is another window.
    p.client.chatWindows(1, [[10, 20]], 99);
    expect(p.named('chat_windows').length).toBe(3);
  });

  it('forgets every window of a failed batch, keeping the ones already kept', async () => {
    const p = program();
    const b = p.client.chatWindows(1, [[10, 20]], 50);
    await p.settle(['B']);
    await b;
    const all = expect(
      p.client.chatWindows(
        1,
        [
          [0, 10],
          [10, 20],
        ],
        50,
      ),
    ).rejects.toBe('That VOD is gone.');
    await p.settle('That VOD is gone.', true);
    await all;
    p.client.chatWindows(
      1,
      [
        [0, 10],
        [10, 20],
      ],
      50,
    );
    expect(p.named('chat_windows').at(-1)!.args).toEqual({ vodId: 1, ranges: [[0, 10]], cap: 50 });
  });

  it('forgets marks of every VOD when a mark changes, sent and settled', async () => {
    const p = program();
    for (const vod of [1, 2]) {
      p.client.listMarks(vod);
      await p.settle([]);
    }
    const add = expect(p.client.addMark(1, 5)).rejects.toBe('No such VOD.');
    p.client.listMarks(2); // forgotten when the command was sent
    expect(p.named('list_marks').length).toBe(3);
    await p.settle('No such VOD.', true);
    await add;
    await p.settle([]);
    p.client.listMarks(2); // forgotten again when it settled, even though it failed
    expect(p.named('list_marks').length).toBe(4);
  });
});

describe('forgetting on events', () => {
  it('drops the answers each event makes stale', async () => {
    const delivered = new Map<string, (p: unknown) => void>();
    const hub = new EventHub({
      subscribe: async (event, deliver) => void delivered.set(event, deliver),
    });
    const p = program();
    forgetOnEvents(
      makeEvents((e, h) => hub.listen(e, h)),
      p.cache,
    );
    await new Promise((r) => setTimeout(r, 0));
    const keys = ['captions', 'lines', 'stretches', 'marks', 'chat'] as const;
    const fill = async (vod: number) => {
      const calls = [
        p.client.captions(vod),
        p.client.transcript(vod),
        p.client.transcriptStretches(vod),
        p.client.listMarks(vod),
        p.client.chatOverview(vod, 60, 30),
      ];
      while (p.pending.length) await p.settle([]);
      await Promise.all(calls);
    };
    const asked = async (vod: number) => {
      const before = p.calls.length;
      p.client.captions(vod);
      p.client.transcript(vod);
      p.client.transcriptStretches(vod);
      p.client.listMarks(vod);
      p.client.chatOverview(vod, 60, 30);
      const names = p.calls.slice(before).map((c) => c.name);
      while (p.pending.length) await p.settle([]);
      const byName: Record<string, string> = {
        captions: 'captions',
        transcript: 'lines',
        transcript_stretches: 'stretches',
        list_marks: 'marks',
        chat_overview: 'chat',
      };
      return keys.filter((k) => names.some((n) => byName[n] === k));
    };
    const table: [string, unknown, string[]][] = [
      ['vod', { id: 3 }, ['captions', 'lines', 'stretches', 'chat']],
      ['vod-progress', [3, 1, 'transcribing', 0.5], ['captions', 'lines', 'stretches']],
      ['chat-saved', 3, ['chat']],
      ['annotations-imported', 3, ['captions', 'lines', 'stretches', 'marks', 'chat']],
      ['vod-removed', 3, ['captions', 'lines', 'stretches', 'marks', 'chat']],
      ['restored', { kind: 'vod', id: 9 }, ['marks']],
    ];
    for (const [event, payload, stale] of table) {
      await fill(3);
      await fill(4);
      delivered.get(event)!(payload);
      expect(await asked(3), event).toEqual(stale);
      expect(await asked(4), event).toEqual(event === 'restored' ? ['marks'] : []);
    }
  });

  it('unpacks payloads into the handlers arguments', async () => {
    const delivered = new Map<string, (p: unknown) => void>();
    const hub = new EventHub({ subscribe: async (event, deliver) => void delivered.set(event, deliver) });
    const events = makeEvents((e, h) => hub.listen(e, h));
    const heard: unknown[][] = [];
    await events.vodProgress((...a) => heard.push(a));
    await events.clipProgress((...a) => heard.push(a));
    await events.editProgress((...a) => heard.push(a));
    await events.chatProgress((...a) => heard.push(a));
    await events.setupProgress((...a) => heard.push(a));
    await events.vod((...a) => heard.push(a));
    delivered.get('vod-progress')!([12, 3, 'transcribing', 0.5]);
    delivered.get('clip-progress')!({ id: 7, progress: 0.25 });
    delivered.get('edit-progress')!({ id: 8, progress: 1 });
    delivered.get('chat-progress')!([4, 0.75]);
    delivered.get('setup-progress')!({ item: 'ffmpeg', done: 1 });
    delivered.get('vod')!({ id: 2 });
    expect(heard).toEqual([
      [12, 3, 'transcribing', 0.5],
      [7, 0.25],
      [8, 1],
      [4, 0.75],
      ['ffmpeg', { item: 'ffmpeg', done: 1 }],
      [{ id: 2 }],
    ]);
  });
});

describe('image caches', () => {
  it('types thumbnails by their exact extension and asks again after a failure', async () => {
    const asked: unknown[] = [];
    const blobs: Blob[] = [];
    let fail = true;
    const images = makeImageCaches(
      async (a) => {
        asked.push(a);
        if (fail) throw 'no thumbnail';
        return new ArrayBuffer(1);
      },
      async () => new ArrayBuffer(1),
      (b) => {
        blobs.push(b);
        return `blob:${blobs.length}`;
      },
    );
    await expect(images.thumbUrl('a.jpg')).rejects.toBe('no thumbnail');
    fail = false;
    expect(await images.thumbUrl('a.jpg')).toBe('blob:1');
    expect(await images.thumbUrl('a.jpg')).toBe('blob:1');
    await images.thumbUrl('b.JPG');
    await images.thumbUrl('c.webp');
    await images.thumbUrl('d');
    expect(asked).toEqual(['a.jpg', 'a.jpg', 'b.JPG', 'c.webp', 'd']);
    expect(blobs.map((b) => b.type)).toEqual(['image/jpeg', '', 'image/webp', '']);
  });

  it('knows an emote address once it was made', async () => {
    const images = makeImageCaches(
      async () => new ArrayBuffer(0),
      async () => new ArrayBuffer(1),
      () => 'blob:e',
    );
    expect(images.knownEmote('https://e/1')).toBeUndefined();
    const p = images.emoteUrl('https://e/1');
    expect(images.emoteUrl('https://e/1')).toBe(p);
    await p;
    expect(images.knownEmote('https://e/1')).toBe('blob:e');
  });
});
