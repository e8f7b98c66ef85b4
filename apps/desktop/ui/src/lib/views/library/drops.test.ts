import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ColumnDrops, DropTracker, type DropDeps, type PageDrag } from './drops.svelte';

describe('the drop tracker', () => {
  // Each case: steps on a fresh tracker, and what each answers.
  const cases: { name: string; steps: [string, ...unknown[]][]; answers: unknown[] }[] = [
    {
      name: "the page's own drag is claimed while it runs, and drops nothing",
      steps: [
        ['start', 'https://a.example/1\n'],
        ['enter', []],
        ['drop', ['https://a.example/1', '/m/x.mp4']],
        ['end'],
      ],
      answers: [undefined, true, [], undefined],
    },
    {
      name: 'a drag from elsewhere is not claimed and drops all its paths',
      steps: [['enter', ['/m/a.mp4']], ['leave'], ['enter', ['/m/a.mp4']], ['drop', ['/m/a.mp4', '/m/b.mp4']]],
      answers: [false, false, false, ['/m/a.mp4', '/m/b.mp4']],
    },
    {
      name: 'the own drag ended before the shell reported it: its lines still match, the rest is dropped',
      steps: [
        ['start', ' /m/own.mp4 \n\n'],
        ['end'],
        ['enter', ['/m/own.mp4']],
        ['drop', ['/m/own.mp4', '/m/new.mp4']],
      ],
      answers: [undefined, undefined, true, ['/m/new.mp4']],
    },
    {
      name: 'paths that do not all match are not the page own once its drag ended',
      steps: [['start', '/m/own.mp4'], ['end'], ['enter', ['/m/own.mp4', '/m/x.mp4']], ['enter', ['/m/own.mp4']]],
      answers: [undefined, undefined, false, false],
    },
    {
      name: 'leaving and coming back with the own drag is claimed again',
      steps: [['start', 'x'], ['enter', []], ['leave'], ['enter', []], ['leave'], ['end'], ['enter', ['x']]],
      answers: [undefined, true, true, true, true, undefined, false],
    },
  ];
  for (const c of cases)
    it(c.name, () => {
      const t = new DropTracker();
      const got = c.steps.map(([step, arg]) => (t as unknown as Record<string, (a?: unknown) => unknown>)[step](arg));
      expect(got).toEqual(c.answers);
    });
});

function drag(types: string[], data: Record<string, string> = {}, at = { x: 100, y: 100 }) {
  const e: PageDrag & { prevented: boolean } = {
    dataTransfer: { types, getData: (t) => data[t] ?? '' },
    clientX: at.x,
    clientY: at.y,
    prevented: false,
    preventDefault() {
      e.prevented = true;
    },
  };
  return e;
}

function column(carrying = false, handsOut: string[] = []) {
  const items: [string[], boolean][] = [];
  const carried: unknown[][] = [];
  const deps: DropDeps = {
    items: (lines, files) => items.push([lines, files]),
    carry: {
      running: carrying,
      handsOut: (paths) => paths.length > 0 && paths.every((p) => handsOut.includes(p)),
      over: (x, y) => carried.push(['over', x, y]),
      dropped: (x, y) => carried.push(['dropped', x, y]),
      leave: () => carried.push(['leave']),
    },
    ratio: () => 2,
    size: () => ({ width: 800, height: 600 }),
  };
  return { d: new ColumnDrops(deps), items, carried };
}

describe('drops on the column', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('adds dropped files through the shell event, in order, and shows the overlay while they are over', () => {
    const { d, items } = column();
    d.shell({ type: 'enter', paths: ['/m/a.mp4', '/m/b.mp4'], position: { x: 10, y: 10 } });
    expect([d.showing, d.dropping]).toEqual([true, true]);
    d.shell({ type: 'over', paths: [], position: { x: 20, y: 20 } });
    d.shell({ type: 'drop', paths: ['/m/a.mp4', '/m/b.mp4'], position: { x: 20, y: 20 } });
    expect([d.showing, d.dropping]).toEqual([false, false]);
    expect(items).toEqual([[['/m/a.mp4', '/m/b.mp4'], true]]);
  });

  it('an enter without paths, or a leave, shows nothing', () => {
    const { d } = column();
    d.shell({ type: 'enter', paths: [], position: { x: 0, y: 0 } });
    expect(d.showing).toBe(false);
    d.shell({ type: 'enter', paths: ['/m/a.mp4'], position: { x: 0, y: 0 } });
    d.shell({ type: 'leave', paths: [], position: { x: 0, y: 0 } });
    expect(d.showing).toBe(false);
  });

  it('during a carry the shell events are the carry, in CSS pixels, and nothing is added', () => {
    const { d, items, carried } = column(true);
    for (const type of ['enter', 'over', 'drop', 'leave'] as const)
      d.shell({ type, paths: ['/c/clip.mp4'], position: { x: 300, y: 120 } });
    expect(carried).toEqual([['over', 150, 60], ['over', 150, 60], ['dropped', 150, 60], ['leave']]);
    expect([items, d.showing]).toEqual([[], false]);
    const e = drag(['text/uri-list'], { 'text/uri-list': 'https://a.example/v' });
    d.dragOver(e);
    d.drop(e);
    expect([e.prevented, items, d.showing]).toEqual([true, [], false]);
  });

  it('the files the carry hands out are never added nor shown', () => {
    const { d, items } = column(false, ['/c/clip.mp4']);
    d.shell({ type: 'enter', paths: ['/c/clip.mp4'], position: { x: 0, y: 0 } });
    expect(d.showing).toBe(false);
    d.shell({ type: 'drop', paths: ['/c/clip.mp4'], position: { x: 0, y: 0 } });
    expect(items).toEqual([]);
  });

  it('a link from another program adds its link lines, without comments, links only', () => {
    const { d, items } = column();
    const e = drag(['text/uri-list', 'text/plain'], {
      'text/uri-list': '# from a browser\r\nhttps://a.example/v\r\n',
      'text/plain': 'x',
    });
    d.dragOver(e);
    expect([e.prevented, d.showing, d.dropping]).toEqual([true, true, true]);
    d.drop(e);
    expect([d.showing, d.dropping]).toEqual([false, false]);
    expect(items).toEqual([[['https://a.example/v', ''], false]]);
    const text = drag(['text/plain'], { 'text/plain': 'watch https://b.example/v now' });
    d.drop(text);
    expect(items[1]).toEqual([['watch https://b.example/v now'], false]);
  });

  it('the link flag clears 400 ms after the last drag event, the mark on a pointer move or at the edge', () => {
    const { d } = column();
    d.dragOver(drag(['text/plain']));
    vi.advanceTimersByTime(399);
    d.dragOver(drag(['text/plain']));
    vi.advanceTimersByTime(399);
    expect(d.showing).toBe(true);
    vi.advanceTimersByTime(1);
    expect([d.showing, d.dropping]).toEqual([false, true]);
    d.pointerMove();
    expect(d.dropping).toBe(false);
    d.dragOver(drag(['text/plain']));
    d.dragLeave(drag(['text/plain'], {}, { x: 400, y: 300 }));
    expect(d.showing).toBe(true);
    d.dragLeave(drag(['text/plain'], {}, { x: 800, y: 300 }));
    expect([d.showing, d.dropping]).toEqual([false, false]);
  });

  it('a link dragged from the page itself shows nothing and adds nothing', () => {
    const { d, items } = column();
    d.dragStart(drag(['text/uri-list'], { 'text/uri-list': 'https://a.example/v' }));
    const e = drag(['text/uri-list'], { 'text/uri-list': 'https://a.example/v' });
    d.dragOver(e);
    d.shell({ type: 'enter', paths: [], position: { x: 0, y: 0 } });
    d.drop(e);
    d.shell({ type: 'drop', paths: [], position: { x: 0, y: 0 } });
    d.dragEnd();
    expect([d.showing, items]).toEqual([false, []]);
  });

  it('a file drag is always taken so a dropped file never replaces the page, yet shows nothing itself', () => {
    const { d, items } = column();
    const e = drag(['Files']);
    d.dragOver(e);
    expect([e.prevented, d.showing]).toEqual([true, false]);
    const dropped = drag(['Files']);
    d.drop(dropped);
    expect([dropped.prevented, items]).toEqual([true, []]);
  });
});
