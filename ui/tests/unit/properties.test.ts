import { describe, expect, it } from 'vitest';
import { committedPlain, committedScale, keyframeButtonState, shownValue } from '../../src/properties/fields';
import { baseHalfSizes, frameSize, gizmoGeometry, rotatedTransform, scaledTransform } from '../../src/properties/gizmoGeometry';
import { defaultTransform } from '../../src/timeline/keyframes';

const t = (over: Partial<ReturnType<typeof defaultTransform>> = {}) => ({ ...defaultTransform(), ...over });

describe('property fields', () => {
  it('shows percent properties times 100, rounded to hundredths', () => {
    expect(shownValue(t({ scaleX: 0.333333 }), 'scaleX')).toBe(33.33);
    expect(shownValue(t({ opacity: 0.5 }), 'opacity')).toBe(50);
    expect(shownValue(t({ x: 12.3456 }), 'x')).toBe(12.35);
  });

  it.each([
    ['opacity', '150', 1.5],
    ['opacity', '-20', -0.2],
    ['x', ' 42 ', 42],
    ['rotation', '-7.5', -7.5],
    // An emptied field counts as 0.
    ['opacity', '', 0],
    ['x', '  ', 0],
    // Only finite numbers reach the documents: the field shows its last value again.
    ['x', 'NaN', undefined],
    ['x', '1e999', undefined],
    ['y', 'abc', undefined],
    ['rotation', 'Infinity', undefined],
  ] as const)('%s typed %j writes %s', (prop, text, written) => {
    expect(committedPlain(prop, text)).toBe(written);
  });

  it.each([
    ['0', undefined],
    ['-5', undefined],
    ['', undefined],
    ['1e999', undefined],
    ['5000', { percent: 2000, factor: 20 }],
    ['0.5', { percent: 1, factor: 0.01 }],
    ['50', { percent: 50, factor: 0.5 }],
  ] as const)('scale typed %j gives %j', (text, result) => {
    expect(committedScale(text)).toEqual(result);
  });

  it('keyframe button: here at a keyframe, elsewhere between them, off without any', () => {
    const keys = { x: [{ frame: 0 }, { frame: 48 }] };
    expect(keyframeButtonState(keys, 'x', 0)).toBe('here');
    expect(keyframeButtonState(keys, 'x', 1)).toBe('elsewhere');
    expect(keyframeButtonState(keys, 'y', 0)).toBe('off');
    expect(keyframeButtonState({ x: [] }, 'x', 0)).toBe('off');
  });
});

describe('transform handles', () => {
  const box = { left: 100, top: 50, width: 960, height: 540 };
  const canvas = { width: 1920, height: 1080 };

  it('a 1280 × 720 asset at x 100 in a 960-wide preview of a 1920 × 1080 project: 960 × 540, 50 right of the middle', () => {
    const g = gizmoGeometry(box, canvas, frameSize({ width: 1280, height: 720 }, canvas), t({ x: 100 }));
    expect([g.width, g.height]).toEqual([960, 540]);
    expect([g.centerX, g.centerY]).toEqual([100 + 480 + 50, 50 + 270]);
    expect(g.pxPerUnit).toBe(0.5);
  });

  it.each([
    [{ width: 1080, height: 1920 }, { baseHalfW: 303.75, baseHalfH: 540 }],
    [{ width: 1280, height: 720 }, { baseHalfW: 960, baseHalfH: 540 }],
    [{ width: 4000, height: 1000 }, { baseHalfW: 960, baseHalfH: 240 }],
  ])('fits %j into the canvas as %j', (frame, halves) => {
    expect(baseHalfSizes(frame.width, frame.height, 1920, 1080)).toEqual(halves);
  });

  it('a missing asset or size falls back to the canvas, then to 1920 × 1080', () => {
    expect(frameSize(undefined, { width: 1280, height: 0 })).toEqual({ width: 1280, height: 1080 });
    expect(frameSize({ width: 640 }, canvas)).toEqual({ width: 640, height: 1080 });
  });

  it('keeps the box between 2 px and four preview sizes', () => {
    const g = gizmoGeometry(box, canvas, { width: 1920, height: 1080 }, t({ scaleX: 0, scaleY: 100, x: 1e9 }));
    expect(g.width).toBe(2);
    expect(g.height).toBe(4 * 540);
    expect(g.centerX).toBe(100 + 960 + 4 * 960);
  });

  it.each([
    ['br', 30, 0, false, { scaleX: 1.03125, scaleY: 1 }],
    ['br', 30, 0, true, { scaleX: 1.03125, scaleY: 1.03125 }],
    ['tl', 30, 0, false, { scaleX: 930 / 960, scaleY: 1 }],
    ['br', -5000, 0, false, { scaleX: 2 / 960, scaleY: 1 }],
  ] as const)('dragging %s by (%i, %i) with uniform %s gives %j', (corner, dx, dy, uniform, scales) => {
    const s = scaledTransform({ baseHalfW: 960, baseHalfH: 540 }, t(), corner, dx, dy, uniform);
    expect(s.scaleX).toBeCloseTo(scales.scaleX, 12);
    expect(s.scaleY).toBeCloseTo(scales.scaleY, 12);
  });

  it('a rotated clip scales along its own axes; the rotation is not wrapped', () => {
    // Turned 90°: a pointer moving down runs along the clip's own x axis.
    const s = scaledTransform({ baseHalfW: 960, baseHalfH: 540 }, t({ rotation: 90 }), 'br', 0, 30, false);
    expect(s.scaleX).toBeCloseTo(1.03125, 12);
    expect(s.scaleY).toBeCloseTo(1, 12);
    expect(rotatedTransform(t({ rotation: 170 }), Math.PI * 0.9, -Math.PI * 0.9).rotation).toBeCloseTo(170 - 324, 9);
  });
});
