import { describe, expect, it } from 'vitest';
import type { Vod } from '$lib/client/records';
import { SharedLibrary } from './sharedLibrary.svelte';

const vod = (id: number, v: Partial<Vod> = {}) =>
  ({
    id,
    title: `VOD ${id}`,
    listed: true,
    status: 'done',
    transcribed: 'all',
    stretch: null,
    chat: 'done',
    ...v,
  }) as Vod;

function list() {
  const asked = { searches: 0 };
  const library = new SharedLibrary(
    { listVods: async () => [], libraryOrder: async () => [], reorderLibrary: async () => null },
    () => [],
    () => asked.searches++,
  );
  library.vods = [vod(1), vod(2), vod(3)];
  return { library, asked };
}

const shown = (vods: Vod[]) => vods.map((v) => `${v.id}${v.title === `VOD ${v.id}` ? '' : `:${v.title}`}`);

describe('the library list applies a burst of vod events', () => {
  it.each<[string, Vod[], string[], boolean]>([
    ['a new title', [vod(2, { title: 'x' })], ['1', '2:x', '3'], false],
    ['the last of two changes', [vod(2, { title: 'x' }), vod(2, { title: 'y' })], ['1', '2:y', '3'], false],
    ['a new status', [vod(2, { status: 'transcribing' })], ['1', '2', '3'], true],
    ['new VODs, the newest first', [vod(4), vod(5)], ['5', '4', '1', '2', '3'], true],
    ['a new VOD gone again', [vod(4), vod(4, { listed: false })], ['1', '2', '3'], true],
    ['a VOD leaving the list', [vod(2, { listed: false })], ['1', '3'], false],
    [
      'two leaving with a change',
      [vod(2, { listed: false }), vod(1, { title: 'x' }), vod(3, { listed: false })],
      ['1:x'],
      false,
    ],
    ['a VOD leaving and coming back', [vod(2, { listed: false }), vod(2, { title: 'x' })], ['2:x', '1', '3'], true],
  ])('%s', (_, burst, want, searched) => {
    const { library, asked } = list();
    for (const v of burst) library.vodEvent(v);
    library.flush();
    expect(shown(library.vods)).toEqual(want);
    expect(asked.searches > 0).toBe(searched);
    expect([...library.byId.keys()]).toEqual(library.vods.map((v) => v.id));

    // One event at a time comes to the same list.
    const one = list().library;
    for (const v of burst) {
      one.vodEvent(v);
      one.flush();
    }
    expect(shown(one.vods)).toEqual(want);
  });

  it('applies what came before a progress event first', () => {
    const { library } = list();
    library.vodEvent(vod(4));
    library.vodEvent(vod(4, { title: 'x' }));
    library.progress(4, 9, 'transcribing', 0.5);
    expect(library.vods[0]).toMatchObject({ id: 4, title: 'x', stretch: 9, status: 'transcribing', progress: 0.5 });
  });
});
