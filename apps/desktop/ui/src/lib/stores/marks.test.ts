import { describe, expect, it } from 'vitest';
import { LayersStore, type Layer } from './layers.svelte';
import { MarksStore, type Mark } from './marks.svelte';
import { PendingWrites } from './pendingWrites';

const tick = async (n = 5) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 0));
};

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

const mark = (id: number, start: number, kind: Mark['kind'] = 'cut', source = 'user'): Mark => ({
  id,
  vod_id: 1,
  kind,
  start,
  text: null,
  end: null,
  source,
});

// A program whose every command waits until the test answers it, in any order.
function program(marks: Mark[] = []) {
  const calls: { name: string; args: unknown[]; answer: ReturnType<typeof deferred> }[] = [];
  const at = new Map(marks.map((m) => [m.id, m.start]));
  let next = 100;
  const call =
    (name: string) =>
    (...args: unknown[]) => {
      const answer = deferred();
      calls.push({ name, args, answer });
      return answer.promise;
    };
  // Held, a read waits for the test to answer it.
  let holding = false;
  const reads: ReturnType<typeof deferred<Mark[]>>[] = [];
  const bridge = {
    listMarks: async () => {
      if (!holding) return marks.map((m) => ({ ...m }));
      const answer = deferred<Mark[]>();
      reads.push(answer);
      return answer.promise;
    },
    editMarks: async () => [],
    addMark: call('add_mark'),
    addEditMark: call('add_edit_mark'),
    setMarkText: call('set_mark_text'),
    moveMark: (id: number, time: number) => {
      const p = call('move_mark')(id, time);
      // The program moves the mark when it runs the command, in the order received.
      at.set(id, time);
      return p;
    },
    deleteMark: call('delete_mark'),
    cancelMark: call('cancel_mark'),
  };
  const layers = new LayersStore(
    { getTimeline: async () => ({}), setTimeline: async () => null },
    { set: () => 0, clear: () => {} },
  );
  const pending = new PendingWrites();
  let picksCleared = 0;
  const store = new MarksStore(bridge, layers, pending, {
    showError: () => 1,
    dropError: () => {},
    clearPicks: () => void picksCleared++,
  });
  const named = (name: string) => calls.filter((c) => c.name === name);
  const holdReads = () => void (holding = true);
  return { store, layers, pending, calls, named, at, reads, holdReads, newId: () => next++, picks: () => picksCleared };
}

async function opened(marks: Mark[] = []) {
  const p = program(marks);
  p.store.open(1);
  await tick();
  return p;
}

describe('cut toggles', () => {
  it('two fast presses at one frame make one cut', async () => {
    const p = await opened();
    void p.store.toggle(10.01, 30);
    void p.store.toggle(10.02, 30);
    expect(p.named('add_mark')).toHaveLength(1);
    expect(p.named('add_mark')[0].args).toEqual([1, 10, 'cut', null]);
    p.named('add_mark')[0].answer.resolve(mark(7, 10));
    await tick();
    expect(p.store.all.map((m) => m.id)).toEqual([7]);
    expect(p.store.selected).toBe(7);
  });

  it.each([
    ['on the cut', 20, 1],
    ['within its frame', 20 + 0.4 / 30, 1],
    ['a frame away', 20 + 1 / 30, 0],
  ])('a press %s removes %i cut', async (_what, t, removed) => {
    const p = await opened([mark(5, 20)]);
    void p.store.toggle(t, 30);
    expect(p.named('delete_mark')).toHaveLength(removed);
    expect(p.named('add_mark')).toHaveLength(1 - removed);
    expect(p.store.all.some((m) => m.id === 5)).toBe(removed === 0);
  });
});

describe('mark changes', () => {
  it('moving an imported chapter makes it the user’s, shown while imported marks are hidden', async () => {
    const p = await opened([mark(3, 5, 'chapter', 'annotations')]);
    p.layers.showMarks({ imported: false });
    expect(p.store.chapters).toEqual([]);
    void p.store.move(3, 8);
    expect(p.store.chapters.map((m) => [m.id, m.start, m.source])).toEqual([[3, 8, 'user']]);
  });

  it('hiding the source of the selected mark deselects it and closes its editor', async () => {
    const p = await opened([mark(3, 5, 'chapter', 'annotations'), mark(4, 6, 'chapter')]);
    p.store.selected = 3;
    p.store.editing = 3;
    p.store.setSources({ user: false });
    expect([p.store.selected, p.store.editing]).toEqual([3, 3]);
    p.store.setSources({ imported: false });
    expect([p.store.selected, p.store.editing]).toEqual([null, null]);
  });

  it('two quick moves of one mark reach the program one after the other; undo waits for both', async () => {
    const p = await opened([mark(3, 5)]);
    void p.store.move(3, 8);
    void p.store.move(3, 9);
    expect(p.named('move_mark').map((c) => c.args)).toEqual([[3, 8]]);
    let settled = false;
    void p.pending.settled().then(() => (settled = true));
    p.named('move_mark')[0].answer.resolve(null);
    await tick();
    expect(p.named('move_mark').map((c) => c.args)).toEqual([
      [3, 8],
      [3, 9],
    ]);
    expect(settled).toBe(false);
    p.named('move_mark')[1].answer.resolve(null);
    await tick();
    expect(settled).toBe(true);
    expect(p.at.get(3)).toBe(9);
    expect(p.store.all[0].start).toBe(9);
  });

  it('a failed write reads the marks again', async () => {
    const p = await opened([mark(3, 5)]);
    void p.store.move(3, 8);
    expect(p.store.all[0].start).toBe(8);
    p.named('move_mark')[0].answer.reject('The mark is gone.');
    await tick();
    expect(p.store.error).toBe('The mark is gone.');
    expect(p.store.all[0].start).toBe(5);
  });

  it('writes to other marks are not held back', async () => {
    const p = await opened([mark(3, 5), mark(4, 6)]);
    void p.store.move(3, 8);
    void p.store.move(4, 9);
    expect(p.named('move_mark')).toHaveLength(2);
  });
});

describe('reads and writes crossing', () => {
  const ids = (p: { store: MarksStore }) => p.store.all.map((m) => m.id);

  it('a read answered after a chapter was made, with the marks from before it, keeps the chapter and its editor', async () => {
    const p = await opened([mark(1, 5)]);
    p.holdReads();
    p.store.reload({ kind: 'vod', id: 1 });
    const adding = p.store.add('chapter', 20, 30);
    p.named('add_mark')[0].answer.resolve(mark(9, 20, 'chapter'));
    await adding;
    expect(p.store.editing).toBe(9);
    p.reads[0].resolve([mark(1, 5)]);
    await tick();
    expect(ids(p)).toEqual([1, 9]);
    expect(p.store.editing).toBe(9);
    // Asked again, the program's list stands.
    expect(p.reads).toHaveLength(2);
    p.reads[1].resolve([mark(1, 5), mark(9, 20, 'chapter')]);
    await tick();
    expect(ids(p)).toEqual([1, 9]);
    expect(p.store.editing).toBe(9);
  });

  it('a read answered while a mark is taken back does not bring it back; the marks are read again once it is', async () => {
    const p = await opened([mark(1, 5), mark(9, 20, 'chapter')]);
    p.holdReads();
    void p.store.cancel(9);
    p.store.reload({ kind: 'vod', id: 1 });
    p.reads[0].resolve([mark(1, 5), mark(9, 20, 'chapter')]);
    await tick();
    expect(ids(p)).toEqual([1]);
    expect(p.reads).toHaveLength(1);
    p.named('cancel_mark')[0].answer.resolve(null);
    await tick();
    expect(p.reads).toHaveLength(2);
    p.reads[1].resolve([mark(1, 5)]);
    await tick();
    expect(ids(p)).toEqual([1]);
  });

  it('a read with no write on its way stands at once', async () => {
    const p = await opened([mark(1, 5)]);
    p.holdReads();
    p.store.reload({ kind: 'vod', id: 1 });
    p.reads[0].resolve([mark(1, 5), mark(2, 8)]);
    await tick();
    expect(ids(p)).toEqual([1, 2]);
    expect(p.reads).toHaveLength(1);
  });
});

describe('opening', () => {
  it('the same document keeps its state; another resets it', async () => {
    const p = await opened([mark(3, 5)]);
    p.store.selection = { start: 1, end: 2 };
    p.store.now = 4;
    p.store.open(1);
    expect([p.store.selection, p.store.now, p.store.all.length]).toEqual([{ start: 1, end: 2 }, 4, 1]);
    p.store.open(2);
    expect([p.store.selection, p.store.now, p.store.all.length]).toEqual([null, 0, 0]);
  });

  it('a chapter key where one stands opens that one and marks nothing fresh', async () => {
    const p = await opened([mark(3, 5, 'chapter')]);
    await p.store.add('chapter', 5.001, 30);
    expect(p.named('add_mark')).toHaveLength(0);
    expect([p.store.editing, p.store.fresh]).toEqual([3, null]);
  });
});

describe('selection edges', () => {
  it('a nudge of the end towards the start stops short of it; an edge past the other end turns', async () => {
    const p = await opened();
    p.store.selection = { start: 1, end: 1 + 1 / 30 };
    p.store.selectedEdge = 'end';
    p.store.nudgeSelected(-1, 30, 100);
    expect(p.store.selection).toEqual({ start: 1, end: 1 + 1 / 30 });
    p.store.setEdge('start', 3);
    expect([p.store.selection, p.store.selectedEdge]).toEqual([{ start: 1 + 1 / 30, end: 3 }, 'end']);
  });
});

describe('layers', () => {
  const layer = (i: number, visible = true, color = '#000000'): Layer => ({
    id: `l${i}`,
    name: `L${i}`,
    color,
    terms: [],
    visible,
    channel: null,
  });
  const vod = { platform: 'twitch', channel: 'ana' };

  function layersProgram(list: Layer[]) {
    const saves: unknown[] = [];
    let timer: (() => void) | undefined;
    const store = new LayersStore(
      { getTimeline: async () => ({ layers: list, events: ['sub'] }), setTimeline: async (t) => void saves.push(t) },
      { set: (run) => (timer = run), clear: () => (timer = undefined) },
      () => 'fresh',
    );
    return { store, saves, fire: () => timer?.() };
  }

  it.each([
    ['three shown: the fourth is hidden', [layer(1), layer(2), layer(3)], false, '#f59e0b'],
    ['two shown', [layer(1, true, '#f59e0b'), layer(2, false, '#ec4899'), layer(3)], true, '#ef4444'],
    [
      'all seven colours in use: the eighth takes 7 mod 7',
      ['#f59e0b', '#ec4899', '#ef4444', '#14b8a6', '#0ea5e9', '#84cc16', '#a855f7'].map((c, i) => layer(i, false, c)),
      true,
      '#f59e0b',
    ],
    [
      'one colour free',
      ['#f59e0b', '#ec4899', '#ef4444', '#14b8a6', '#0ea5e9', '#a855f7'].map((c, i) => layer(i, false, c)),
      true,
      '#84cc16',
    ],
  ])('%s', async (_what, list, visible, color) => {
    const p = layersProgram(list);
    await p.store.load();
    const added = p.store.add(vod);
    expect([added.visible, added.color, added.name]).toEqual([visible, color, 'New layer']);
  });

  it('changes close together are written once, and nothing is written before the first read', async () => {
    const p = layersProgram([layer(1)]);
    p.store.toggleEvent('gift');
    expect(p.fire).toBeDefined();
    p.fire();
    expect(p.saves).toHaveLength(0);
    await p.store.load();
    p.store.toggleEvent('gift');
    p.store.toggleEvent('sub');
    p.store.showMarks({ imported: false });
    p.fire();
    await tick();
    expect(p.saves).toEqual([{ layers: [layer(1)], events: ['gift'], marks: { user: true, imported: false } }]);
  });

  it('a layer bound to another channel does not apply', async () => {
    const p = layersProgram([layer(1), { ...layer(2), channel: { platform: 'twitch', channel: 'bo' } }]);
    await p.store.load();
    expect(p.store.forVod(vod).map((l) => l.id)).toEqual(['l1']);
    expect(p.store.forVod({ platform: 'twitch', channel: 'bo' }).map((l) => l.id)).toEqual(['l1', 'l2']);
  });
});
