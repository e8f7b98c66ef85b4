import { describe, expect, it } from 'vitest';
import type { SetupStatus } from '$lib/client/records';
import { keyGroups, vodCount } from './homeLines';
import { setupComplete, setupItems } from './setupItems';

const STATUS: SetupStatus = {
  yt_dlp: true,
  yt_dlp_managed: false,
  ffmpeg: true,
  ffmpeg_managed: false,
  model: true,
  js_runtime: false,
  js_runtime_managed: false,
  can_install_tools: true,
  model_bytes: 640_000_000,
  running: false,
};

describe('setup items', () => {
  it('describes the model by its download size', () => {
    expect(setupItems(STATUS)[2].does).toBe('turns speech into text, about 640 MB');
    expect(setupItems(STATUS).map((i) => i.key)).toEqual(['yt-dlp', 'ffmpeg', 'model', 'deno']);
  });

  const cases: [string, Partial<SetupStatus>, boolean][] = [
    ['all but the optional YouTube helper', {}, true],
    ['a run going on', { running: true }, false],
    ['no model', { model: false }, false],
    ['no downloader', { yt_dlp: false }, false],
    ['no reader', { ffmpeg: false }, false],
  ];
  it.each(cases)('main layout with %s: %s', (_name, change, want) => {
    expect(setupComplete({ ...STATUS, ...change })).toBe(want);
  });

  it('lets only what it can fetch be downloaded', () => {
    const items = setupItems({ ...STATUS, can_install_tools: false });
    expect(items.map((i) => i.downloadable)).toEqual([true, false, true, false]);
  });
});

describe('home lines', () => {
  it('leaves out groups without a key and takes the first key of each action', () => {
    const labels: Record<string, string> = { 'play.toggle': 'Space', 'seek.back1': 'Shift+←', 'seek.forward1': '' };
    expect(keyGroups((id) => labels[id] ?? '')).toEqual([
      { keys: ['Space'], does: 'play/pause' },
      { keys: ['Shift+←'], does: '1 s' },
    ]);
  });

  it('counts VODs', () => {
    expect([0, 1, 2].map(vodCount)).toEqual(['0 VODs', '1 VOD', '2 VODs']);
  });
});
