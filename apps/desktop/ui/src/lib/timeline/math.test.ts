import { describe, expect, it } from 'vitest';
import * as m from './math';

const close = (got: number, want: number) => expect(got).toBeCloseTo(want, 9);

describe('frames', () => {
  it.each([
    [0.99997, 30, 30], // 29.9991 frames plus 0.001 reach the next frame
    [0.9999, 30, 29],
    [0.1 + 0.2, 10, 3], // a boundary computed just below it
    [0, 30, 0],
  ])('frameIndex(%s, %s) is %s', (t, fps, want) => expect(m.frameIndex(t, fps)).toBe(want));

  it('snaps, seeks and steps', () => {
    close(m.frameStart(1.02, 25), 1);
    close(m.seekTarget(2, 30, 10), 2 + 0.25 / 30);
    expect(m.seekTarget(9.995, 30, 10)).toBe(10); // never past the length
    close(m.stepFrames(1, 1, 30), 31.25 / 30);
    expect(m.stepFrames(0, -3, 30)).toBe(0);
    close(m.edgeFrame('end', 2, 30), 59 / 30);
    expect(m.edgeFrame('start', 2, 30)).toBe(2);
    expect(m.nudgeFrames(0.01, -5, 30, 10)).toBe(0);
    expect(m.nudgeFrames(9.99, 5, 30, 10)).toBe(10);
    close(m.nudgeFrames(1, 3, 30, 10), 33 / 30);
  });

  it('nudges an edge, keeping half a second', () => {
    expect(m.nudgeEdge({ start: 1, end: 1.6 }, 'end', -10, 30)).toEqual({ start: 1, end: 1.5 });
    expect(m.nudgeEdge({ start: 1, end: 1.6 }, 'start', 10, 30)).toEqual({ start: 1.1, end: 1.6 });
    expect(m.nudgeEdge({ start: 0.01, end: 5 }, 'start', -30, 30).start).toBe(0);
    expect(m.nudgeEdge({ start: 1, end: 9.9, max: 10 }, 'end', 30, 30).end).toBe(10);
    expect(m.nudgeEdge({ start: 1, end: 9.9 }, 'end', 30, 30).end).toBeCloseTo(10.9, 9);
  });
});

describe('ruler', () => {
  it.each([
    [10, 1000, 1],
    [36_000, 300, 14400], // 7200 s would stand 60 px apart
    [360_000, 300, 14400],
    [60, 640, 10],
  ])('tickStep(%s, %s) is %s', (span, width, want) => expect(m.tickStep(span, width)).toBe(want));

  it('puts ticks on multiples of the step, the view end included', () => {
    expect(m.ticks(3, 17, 5)).toEqual([5, 10, 15, 20]);
  });
});

describe('waveform', () => {
  it('takes the loudest peak of each bin', () => {
    const peaks = new Uint8Array([0, 255, 51, 0, 102, 0]);
    expect(m.waveformBins(peaks, 0.6, 3)).toEqual([1, 0.2, 0.4]);
    expect(m.waveformBins(new Uint8Array([51, 102]), 0.2, 4)).toEqual([0.2, 0.2, 0.4, 0.4]); // repeats peaks
    expect(m.waveformBins(new Uint8Array(), 5, 2)).toEqual([0, 0]);
    expect(m.waveformBins(peaks, 0, 2)).toEqual([0, 0]);
    expect(m.waveformBins(new Uint8Array([255]), 1, 2)).toEqual([1, 0]); // past the peaks
  });

  it('hands a view its peaks and one bin every 2 px', () => {
    const all = new Uint8Array(100).map((_, i) => i);
    const v = m.visiblePeaks(all, 1.25, 2, 301);
    expect([v.peaks[0], v.peaks.length, v.bins]).toEqual([12, 34 - 12, 150]);
  });
});

describe('stretches', () => {
  const s = (start: number, end: number | null, status: string, reached: number | null = null) => ({
    start,
    end,
    status,
    reached,
  });
  it.each([
    [[], 100, [{ start: 0, end: 100 }]],
    [[], 0.05, []],
    [[s(0, 50, 'queued')], 100, [{ start: 0, end: 100 }]], // queued, nothing reached: covers nothing
    [[s(0, 50, 'paused', 20)], 100, [{ start: 20, end: 100 }]],
    [[s(10, null, 'done')], 100, [{ start: 0, end: 10 }]],
    [[s(50, 100, 'transcribing'), s(0.05, 40, 'ready')], 100, [{ start: 40, end: 50 }]],
    [[s(0, 99.95, 'done')], 100, []],
    [[s(0, 60, 'done'), s(10, 20, 'done')], 100, [{ start: 60, end: 100 }]], // a cover inside an earlier one
  ])('untranscribedGaps %#', (stretches, duration, want) =>
    expect(m.untranscribedGaps(stretches, duration)).toEqual(want),
  );
});

describe('cuts', () => {
  it('splits at cuts inside the duration', () => {
    expect(m.cutRanges([], 10)).toEqual([{ start: 0, end: 10 }]);
    expect(m.cutRanges([10, 0, 4, 4, 12], 10)).toEqual([
      { start: 0, end: 4 },
      { start: 4, end: 10 },
    ]);
    expect(m.rangeAt([4], 10, 10)).toEqual({ start: 4, end: 10 });
    expect(m.rangeAt([4], 10, 4)).toEqual({ start: 4, end: 10 });
    expect(m.rangeAt([4], 10, -1)).toBeUndefined();
  });

  it('finds the item at a time', () => {
    const lines = [
      { start: 0, end: 2 },
      { start: 3, end: 5 },
      { start: 5, end: 6 },
    ];
    expect([-1, 0, 2, 2.5, 5, 6].map((t) => m.pieceAt(lines, t))).toEqual([
      undefined,
      lines[0],
      undefined,
      undefined,
      lines[2],
      undefined,
    ]);
    expect(m.pieceAt([], 1)).toBeUndefined();
  });
});

describe('edit pieces', () => {
  it('keeps what is not struck', () => {
    expect(m.keptParts(0, 10, [[0, 10]])).toEqual([]);
    expect(
      m.keptParts(0, 10, [
        [2, 3],
        [1, 0],
        [5, 9.97],
      ]),
    ).toEqual([
      [0, 2],
      [3, 5],
    ]); // a 0.03 s sliver goes
    expect(
      m.keptParts(0, 10, [
        [6, 8],
        [2, 7],
      ]),
    ).toEqual([
      [0, 2],
      [8, 10],
    ]);
    expect(m.keptLength({ vod_id: 1, start: 5, end: 15, struck: [[7, 8]] })).toBe(9);
  });

  it('maps a stretch of the edit back to its VOD', () => {
    const pieces = [
      { vod_id: 1, start: 100, end: 110, struck: [[102, 104]] as [number, number][] },
      { vod_id: 2, start: 0, end: 5, struck: [] },
    ];
    expect(m.editRangeToVod(pieces, 1, 3)).toEqual({ vodId: 1, start: 101, end: 102 }); // stops at the part's end
    expect(m.editRangeToVod(pieces, 3, 4)).toEqual({ vodId: 1, start: 105, end: 106 });
    expect(m.editRangeToVod(pieces, 9, 11)).toEqual({ vodId: 2, start: 1, end: 3 });
    expect(m.editRangeToVod(pieces, 13, 14)).toBeUndefined(); // the edit's length
  });

  it("puts a VOD's time on the edit's timeline", () => {
    const pieces = [
      { vod_id: 1, start: 100, end: 110, struck: [[102, 104]] as [number, number][] },
      { vod_id: 2, start: 0, end: 5, struck: [] },
      { vod_id: 1, start: 50, end: 60, struck: [] },
    ];
    expect(
      [
        [1, 101],
        [1, 103],
        [1, 105],
        [2, 4],
        [1, 55],
        [1, 60],
        [2, 7],
        [3, 1],
      ].map(([v, t]) => m.vodTimeToEdit(pieces, v, t)),
    ).toEqual([1, undefined, 3, 12, 18, undefined, undefined, undefined]);
  });
});

describe('scrub', () => {
  it.each([
    [100, 400, 40, 160, { frame: undefined, tip: 80 }, 0],
    [300, 400, 40, 160, { frame: 132, tip: 280 }, 160],
    [100, 400, 40, 160, { frame: 108, tip: 80 }, 160], // no room on the left
    [390, 400, 40, 160, { frame: 222, tip: 352 }, 160],
    [10, 400, 40, 500, { frame: 0, tip: 8 }, 500],
  ])('scrubFramePlace(%s, %s, %s)', (x, bar, tip, _f, want, frameWidth) =>
    expect(m.scrubFramePlace(x, bar, tip, frameWidth)).toEqual(want),
  );

  it('counts 30 px of the bar as near', () => {
    expect(m.scrubWithin(100, 300)).toBe(10);
    expect(m.scrubWithin(100, 0)).toBe(0);
  });
});
