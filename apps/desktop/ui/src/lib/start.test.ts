import { describe, expect, it } from 'vitest';
import type { SetupStatus, Vod } from './client/records';
import { HeldEvents, startApp, startPage, type AppProgram, type AppSteps } from './start';

const tick = () => new Promise((r) => setTimeout(r, 0));

// A program whose every answer waits until the test gives it, in any order.
function slowProgram() {
  const log: string[] = [];
  const waiting = new Map<string, { ok: (v: unknown) => void; fail: (e: unknown) => void }>();
  const ask =
    <T>(name: string) =>
    (): Promise<T> => {
      log.push(`ask ${name}`);
      return new Promise<T>((ok, fail) => waiting.set(name, { ok: ok as (v: unknown) => void, fail }));
    };
  const answer = async (name: string, value: unknown, failed = false) => {
    await tick();
    const w = waiting.get(name);
    if (!w) throw new Error(`${name} was not asked (asked: ${log.join(', ')})`);
    waiting.delete(name);
    if (failed) w.fail(value);
    else w.ok(value);
    await tick();
  };
  return { log, waiting, answer, ask };
}

describe('page start', () => {
  const cases: [string, () => Promise<unknown>, unknown][] = [
    ['no problem', async () => null, { kind: 'app' }],
    ['an empty text', async () => '', { kind: 'app' }],
    [
      'a problem',
      async () => 'open the library: file is not a database',
      { kind: 'library-problem', error: 'open the library: file is not a database' },
    ],
    ['a failed question', () => Promise.reject('Command library_problem not found'), { kind: 'app' }],
  ];
  it.each(cases)('%s', async (_name, libraryProblem, want) => {
    const log: string[] = [];
    const got = await startPage({
      loadChoices: async () => void log.push('choices'),
      libraryProblem: () => (log.push('library_problem'), libraryProblem() as Promise<string | null>),
      mark: (name) => log.push(`mark ${name}`),
    });
    expect(got).toEqual(want);
    expect(log).toEqual(['choices', 'mark library-asked', 'library_problem', 'mark library-answered']);
  });
});

const STATUS = { model: true, yt_dlp: true, ffmpeg: true, running: false } as SetupStatus;
const VODS = [{ id: 1 }, { id: 2 }] as Vod[];

function app(p: ReturnType<typeof slowProgram>) {
  const program: AppProgram = {
    playerAvailable: p.ask('player_available'),
    loadSettings: p.ask('get_settings'),
    setupStatus: p.ask('setup_status'),
    listVods: p.ask('list_vods'),
    libraryOrder: p.ask('library_order'),
  };
  let deliver: ((n: number) => void) | undefined;
  const steps: AppSteps = {
    playerProbed: (a) => p.log.push(`player ${a}`),
    applyTheme: (t) => p.log.push(`theme ${t}`),
    startUpdates: () => p.log.push('updates'),
    subscribeRestored: () => p.log.push('restored'),
    reportPlayable: () => p.log.push('playable'),
    keepHistoryOnHide: () => p.log.push('pagehide'),
    subscribeEvents: (held) => {
      p.log.push('events');
      deliver = held.hold((n: number) => p.log.push(`event ${n}`));
    },
    setSetup: () => p.log.push('setup'),
    setupFailed: (e) => p.log.push(`setup failed: ${e}`),
    setLibrary: (vods, order) => p.log.push(`library ${vods.length} ${order.length}`),
    restoreHistory: () => p.log.push('history'),
    started: () => p.log.push('started'),
  };
  return { done: startApp(program, steps), event: (n: number) => deliver?.(n) };
}

describe('window root start', () => {
  it('keeps its order whatever order the answers come in', async () => {
    const p = slowProgram();
    const a = app(p);
    await tick();
    // Only the player probe and the settings go out at first.
    expect(p.log).toEqual(['ask player_available', 'ask get_settings']);
    await p.answer('get_settings', { theme: 'dark' });
    expect(p.log.slice(2)).toEqual([
      'theme dark',
      'updates',
      'restored',
      'playable',
      'pagehide',
      'events',
      'ask setup_status',
    ]);
    a.event(1);
    await p.answer('player_available', true); // late: nothing waits for it
    await p.answer('setup_status', STATUS);
    a.event(2);
    expect(p.log.slice(9)).toEqual(['player true', 'setup', 'ask list_vods']);
    await p.answer('list_vods', VODS);
    expect(p.log.at(-1)).toEqual('ask library_order');
    await p.answer('library_order', [{ kind: 'vod', id: 2 }]);
    a.event(3);
    await a.done;
    // The held events run after the list, in order; a later one runs at once.
    expect(p.log.slice(13)).toEqual(['library 2 1', 'event 1', 'event 2', 'history', 'started', 'event 3']);
  });

  it('opens in the system theme when the settings fail', async () => {
    const p = slowProgram();
    const a = app(p);
    await p.answer('get_settings', 'Settings are not available yet.', true);
    await p.answer('setup_status', STATUS);
    await p.answer('list_vods', []);
    await p.answer('library_order', 'no order', true);
    await a.done;
    expect(p.log).toContain('theme system');
    expect(p.log.slice(-3)).toEqual(['library 0 0', 'history', 'started']);
  });

  it('ends early on a failed list, still running the held events and removing the busy cursor', async () => {
    const p = slowProgram();
    const a = app(p);
    await p.answer('get_settings', {});
    a.event(1);
    await p.answer('setup_status', STATUS);
    await p.answer('list_vods', 'the library is busy', true);
    await a.done;
    expect(p.log.slice(-3)).toEqual(['library 0 0', 'event 1', 'started']);
    expect(p.log).not.toContain('history');
    expect(p.log).not.toContain('ask library_order');
  });

  it('says why when the setup status fails, and does not leave events waiting', async () => {
    const p = slowProgram();
    const a = app(p);
    await p.answer('get_settings', {});
    a.event(1);
    await p.answer('setup_status', 'setup_status failed', true);
    await a.done;
    expect(p.log.slice(-3)).toEqual(['setup failed: setup_status failed', 'event 1', 'started']);
    expect(p.log).not.toContain('ask list_vods');
  });
});

describe('held events', () => {
  it('queue until released, then pass through', () => {
    const seen: string[] = [];
    const held = new HeldEvents();
    const h = held.hold((x: string) => seen.push(x));
    h('a');
    h('b');
    expect(seen).toEqual([]);
    held.release();
    h('c');
    expect(seen).toEqual(['a', 'b', 'c']);
    expect(held.held).toBe(false);
  });
});
