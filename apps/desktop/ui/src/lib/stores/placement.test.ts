import { describe, expect, it } from 'vitest';
import { devicePixels, OverlaySink, Placement, type Rect } from './placement';

const tick = () => new Promise((r) => setTimeout(r, 0));

function screen(mode: 'over' | 'under' = 'over') {
  const sent: [Rect | null, boolean][] = [];
  const log: string[] = [];
  const state = {
    box: { x: 0, y: 0, width: 640, height: 360 } as Rect | null,
    overlap: false,
    view: [1280, 800] as [number, number],
  };
  let stillDone: () => void = () => {};
  const p = new Placement({
    box: () => state.box && { ...state.box },
    view: () => state.view,
    overlaps: () => state.overlap,
    send: (rect, under) => void (sent.push([rect, under]), log.push(rect ? 'rect' : 'null')),
    still: () => (
      log.push('still asked'),
      new Promise<boolean>((r) => (stillDone = () => (log.push('still drawn'), r(true))))
    ),
    hideStill: () => log.push('still hidden'),
  });
  p.mode = mode;
  return { p, sent, log, state, drawStill: () => stillDone() };
}

describe('screen placement', () => {
  it('sends a placement only when the rectangle or the window size changed', () => {
    const s = screen();
    for (let i = 0; i < 5; i++) s.p.run();
    s.state.box = { x: 0, y: 0, width: 640, height: 300 };
    s.p.run();
    s.p.run();
    s.state.view = [1200, 800];
    s.p.run();
    expect(s.sent.map(([r]) => r?.height)).toEqual([360, 300, 300]);
  });

  it('draws the still before hiding the picture under a dialog, and hides it once the picture is back', async () => {
    const s = screen();
    s.p.run();
    await tick();
    s.state.overlap = true;
    s.p.run();
    s.p.run();
    expect(s.log).toEqual(['rect', 'still hidden', 'still asked']);
    s.drawStill();
    await tick();
    s.state.overlap = false;
    s.p.run();
    expect(s.log.slice(3)).toEqual(['still drawn', 'null', 'rect']);
    await tick();
    expect(s.log.slice(6)).toEqual(['still hidden']);
  });

  it('keeps the still while a newer placement is on its way', async () => {
    const s = screen();
    s.p.run();
    s.state.box = { x: 0, y: 0, width: 640, height: 300 };
    s.p.run();
    await tick();
    expect(s.log).toEqual(['rect', 'rect', 'still hidden']);
  });

  it('lets only the newest screen place, and an older unmount does not hide the newer', () => {
    const older = screen();
    older.p.run();
    const newer = screen();
    newer.p.run();
    older.state.box = { x: 1, y: 1, width: 10, height: 10 };
    older.p.run();
    older.p.unmount();
    expect(older.sent.length).toBe(1);
    expect(newer.sent.length).toBe(1);
    newer.p.unmount();
    expect(newer.sent.at(-1)).toEqual([null, false]);
  });

  it('hides the picture once when its box leaves the document', () => {
    const s = screen('under');
    s.p.run();
    s.state.box = null;
    s.p.run();
    s.p.run();
    expect(s.sent).toEqual([
      [{ x: 0, y: 0, width: 640, height: 360 }, true],
      [null, true],
    ]);
  });

  it.each([
    [640, 360, 1, [640, 360]],
    [640.4, 360.6, 1, [640, 361]],
    [333.3, 200.2, 1.5, [500, 300]],
    [100.3, 50.2, 2, [201, 100]],
  ] as const)('a %s × %s box at ratio %s is %j device pixels', (w, h, r, want) => {
    expect(devicePixels(w, h, r)).toEqual(want);
  });
});

describe('the overlay sink', () => {
  it('sends to the program until a page sink takes over, which gets the last overlay at once', () => {
    const program: unknown[] = [];
    const page: unknown[] = [];
    const sink = new OverlaySink((o) => (program.push(o), Promise.resolve()));
    const o = {
      pixels: new Uint8Array(4),
      rect: { x: 0, y: 0, width: 1, height: 1 },
      size: [1, 1] as [number, number],
    };
    sink.send(o);
    sink.register((x) => page.push(x));
    sink.send(null);
    expect(program).toEqual([o]);
    expect(page).toEqual([o, null]);
  });
});
