import { describe, expect, it } from 'vitest';
import {
  bandOnBar,
  barPercent,
  clampStart,
  dragIn,
  dragOut,
  dragPlayhead,
  fractionOf,
  fullWindow,
  inView,
  minimapCentred,
  minimapMoved,
  minimapPercent,
  zoomed,
} from '../../src/sourcePreview/rangeView';

describe('range timeline view', () => {
  it.each([
    [10, { start: 0, length: 10 }],
    [0.4, { start: 0, length: 0.4 }],
    [0, { start: 0, length: 1 }],
    [-3, { start: 0, length: 1 }],
  ])('the full view of a %s-second source', (d, w) => {
    expect(fullWindow(d)).toEqual(w);
  });

  it.each([
    // window, fraction, deltaY, duration → window
    [{ start: 0, length: 10 }, 0.5, -1, 10, { start: 1, length: 8 }],
    [{ start: 0, length: 10 }, 0.5, 1, 10, { start: 0, length: 10 }],
    [{ start: 4, length: 1.1 }, 0, -1, 10, { start: 4, length: 1 }],
    [{ start: 8, length: 2 }, 1, 1, 10, { start: 7.5, length: 2.5 }],
    [{ start: 0, length: 1 }, 0.5, -1, 0.5, { start: 0, length: 1 }],
    [{ start: 0, length: 1 }, 0.5, 1, 0.5, { start: 0, length: 1 }],
    [{ start: 0, length: 1 }, 0.5, 1, 0, { start: 0, length: 1 }],
  ])('zooming %j at %s by %s over %s', (w, f, dy, d, out) => {
    expect(zoomed(w, f, dy, d)).toEqual(out);
  });

  it('keeps the time under the pointer in place when nothing clamps', () => {
    const w = { start: 2, length: 6 };
    const z = zoomed(w, 0.25, -1, 20);
    expect(z.start + 0.25 * z.length).toBeCloseTo(w.start + 0.25 * w.length);
  });

  it.each([
    ['pan', { kind: 'pan', offset: 1 } as const, 9, { start: 8, length: 2 }],
    ['pan past the end', { kind: 'pan', offset: 1 } as const, 20, { start: 10, length: 2 }],
    ['pan before 0', { kind: 'pan', offset: 1 } as const, 0, { start: 0, length: 2 }],
    ['start edge', { kind: 'start' } as const, 1, { start: 1, length: 5 }],
    ['start edge within a second of the end', { kind: 'start' } as const, 5.8, { start: 5, length: 1 }],
    ['end edge', { kind: 'end' } as const, 11, { start: 4, length: 7 }],
    ['end edge past the source', { kind: 'end' } as const, 30, { start: 4, length: 8 }],
    ['end edge within a second of the start', { kind: 'end' } as const, 3, { start: 4, length: 1 }],
  ])('minimap %s', (_n, grip, t, out) => {
    expect(minimapMoved({ start: 4, length: grip.kind === 'pan' ? 2 : 2 }, grip, t, 12)).toEqual(out);
  });

  it('a press beside the view box centres it and pans from its middle', () => {
    expect(minimapCentred({ start: 0, length: 2 }, 6, 12)).toEqual({ window: { start: 5, length: 2 }, grip: { kind: 'pan', offset: 1 } });
    expect(minimapCentred({ start: 4, length: 2 }, 11.9, 12).window).toEqual({ start: 10, length: 2 });
  });

  it.each([
    ['in handle', dragIn(-2, 5), 0],
    ['in handle near the out point', dragIn(4.99, 5), 4.9],
    ['out handle', dragOut(20, 1, 10), 10],
    ['out handle near the in point', dragOut(0, 1, 10), 1.1],
    ['playhead before the range', dragPlayhead(0, 2, 6), 2],
    ['playhead after the range', dragPlayhead(9, 2, 6), 6],
  ])('%s', (_n, got, want) => {
    expect(got).toBeCloseTo(want, 9);
  });

  it('places times on both bars and draws the band only inside the view', () => {
    const w = { start: 2, length: 4 };
    expect([barPercent(4, w), barPercent(2, { start: 0, length: 0 }), minimapPercent(3, 12), minimapPercent(3, 0)]).toEqual([50, 0, 25, 0]);
    expect([inView(6.0000005, w), inView(6.01, w), inView(1.9999995, w)]).toEqual([true, false, true]);
    expect(bandOnBar(0, 3, w)).toEqual({ left: 0, width: 25 });
    expect(bandOnBar(0, 2, w)).toBeNull();
    expect(bandOnBar(3, 10, w)).toEqual({ left: 25, width: 75 });
    expect([clampStart(-1, 2, 10), clampStart(9, 2, 10), clampStart(3, 20, 10)]).toEqual([0, 8, 0]);
    expect([fractionOf(50, { left: 0, width: 200 }), fractionOf(-5, { left: 0, width: 200 }), fractionOf(5, { left: 0, width: 0 })]).toEqual([0.25, 0, 0]);
  });
});
