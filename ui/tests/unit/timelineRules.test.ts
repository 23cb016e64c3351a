import { describe, expect, it } from 'vitest';
import type { Clip, Timeline } from '../../src/model/types';
import { clipEnd, clipLength, timelineDuration } from '../../src/timeline/clipMeasures';
import { newGroupId } from '../../src/timeline/groupIds';
import { cutClip, upsertKeyframe } from '../../src/timeline/keyframes';
import { timelineContains } from '../../src/timeline/nesting';
import {
  clampTo,
  freeRanges,
  groupMoveOffset,
  intersectRanges,
  nearestAllowed,
  placeClip,
  trimInLimits,
  trimOutLimits,
} from '../../src/timeline/placement';
import { snapFrame, snapTargets, snapThreshold } from '../../src/timeline/snapping';

/** A clip on [start, start + length) at speed 1. */
const at = (id: string, start: number, length: number, extra: Partial<Clip> = {}): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame: start, inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, speed: 1, ...extra,
});

/** In and out points `from` frames into the source, for a clip of `length` source frames. */
const src = (from: number, length = 20) => ({ inPoint: from, outPoint: from + length });

describe('clip measures', () => {
  it.each([
    ['whole', { inPoint: 0, outPoint: 20 }, 20],
    ['out not above in is one frame', { inPoint: 10, outPoint: 10 }, 1],
    ['out below in is one frame', { inPoint: 10, outPoint: 4 }, 1],
    ['half rounds upward', { inPoint: 0, outPoint: 5, speed: 2 }, 3],
    ['speed 0 counts as 0.01', { inPoint: 0, outPoint: 1, speed: 0 }, 100],
    ['negative speed counts as 0.01', { inPoint: 0, outPoint: 1, speed: -3 }, 100],
    ['no speed key is 1', { inPoint: 2, outPoint: 9.4 }, 7],
  ])('clipLength: %s', (_n, clip, expected) => {
    expect(clipLength(clip)).toBe(expected);
  });

  it('a clip without startFrame starts at 0; durations', () => {
    expect(clipEnd({ inPoint: 0, outPoint: 4 })).toBe(4);
    const tl = (clips: Clip[]) => ({ videoTrack: [{ clips }], audioTrack: [{ clips: [at('a', 3, 2)] }] });
    expect(timelineDuration({ videoTrack: [], audioTrack: [] })).toBe(0);
    expect(timelineDuration({ videoTrack: [{ clips: [at('x', 0, 1)] }], audioTrack: [] })).toBe(1);
    expect(timelineDuration(tl([at('x', 10, 5)]))).toBe(15);
  });
});

describe('placement', () => {
  it.each([
    ['beside a clip on [0, 15): 20 frames at 10 land at 15', [at('a', 0, 15)], 10, 20, 15],
    ['5 frames before [5, 100) are too few: lands at 100', [at('a', 5, 95)], 0, 20, 100],
    ['empty track keeps a start', [], 7, 20, 7],
    ['empty track turns a negative start into 0', [], -9, 20, 0],
    ['a gap exactly as long is taken', [at('a', 0, 10), at('b', 20, 5)], 12, 10, 10],
    ['a gap one frame shorter is not', [at('a', 0, 10), at('b', 19, 5)], 12, 10, 24],
    ['midway between two places goes to the earlier', [at('a', 10, 10)], 10, 10, 0],
    ['overlapping clips merge', [at('a', 0, 10), at('b', 5, 20)], 3, 5, 25],
  ])('placeClip: %s', (_n, clips, desired, length, expected) => {
    expect(placeClip(clips, null, desired, length)).toBe(expected);
  });

  it('free ranges are relative, exclude one clip, and end unbounded', () => {
    const clips = [at('a', 0, 10), at('b', 30, 10), at('c', 50, 5)];
    expect(freeRanges(clips, null, 10, 10)).toEqual([{ min: 0, max: 10 }, { min: 30, max: 30 }, { min: 45, max: Infinity }]);
    expect(freeRanges(clips, 'b', 0, 10)).toEqual([{ min: 10, max: 40 }, { min: 55, max: Infinity }]);
    expect(freeRanges(clips, '', 0, 21)).toEqual([{ min: 55, max: Infinity }]);
  });

  it.each([
    ['inside', 5, [{ min: 0, max: 10 }], 5],
    ['nearest edge', 12, [{ min: 0, max: 10 }, { min: 20, max: Infinity }], 10],
    ['tie goes to the earlier range', 15, [{ min: 0, max: 10 }, { min: 20, max: Infinity }], 10],
    ['no ranges: no movement', 15, [], 0],
  ])('nearestAllowed: %s', (_n, offset, ranges, expected) => {
    expect(nearestAllowed(offset, ranges)).toBe(expected);
  });

  it('intersects range lists, keeping single points', () => {
    const a = [{ min: 0, max: 10 }, { min: 20, max: 30 }, { min: 40, max: Infinity }];
    const b = [{ min: 5, max: 20 }, { min: 35, max: Infinity }];
    expect(intersectRanges(a, b)).toEqual([{ min: 5, max: 10 }, { min: 20, max: 20 }, { min: 40, max: Infinity }]);
    expect(intersectRanges(b, [])).toEqual([]);
  });

  it.each([
    ['within', 5, { min: 0, max: 10 }, 5],
    ['below', -5, { min: 0, max: 10 }, 0],
    ['above', 50, { min: 0, max: 10 }, 10],
    ['crossed limits: max wins', 5, { min: 8, max: 3 }, 3],
  ])('clampTo: %s', (_n, v, r, expected) => {
    expect(clampTo(v, r)).toBe(expected);
  });

  it.each([
    ['head back to frame 0 and on to one frame', [], at('c', 100, 20, src(500)), 'in', { min: -100, max: 19 }],
    ['head back to the preceding clip', [at('p', 0, 60)], at('c', 100, 20, src(500)), 'in', { min: -40, max: 19 }],
    ['tail on to the following clip', [at('n', 150, 5)], at('c', 100, 20), 'out', { min: -19, max: 30 }],
    ['tail unbounded without a following clip', [at('p', 0, 60)], at('c', 100, 20), 'out', { min: -19, max: Infinity }],
    ['speed 2 doubles the source frames', [], at('c', 10, 20, { speed: 2, ...src(500) }), 'in', { min: -20, max: 18 }],
  ] as const)('trim limits: %s', (_n, others, clip, edge, expected) => {
    const limits = edge === 'in' ? trimInLimits : trimOutLimits;
    expect(limits([...others, clip], clip)).toEqual(expected);
  });

  it.each([
    // Two linked 10-frame clips side by side on one track block each other.
    ['wanted 5 leaves both', 5, 0],
    ['wanted 12 moves both by 20', 12, 20],
    ['wanted -3 is refused at 0', -3, 0],
  ])('linked group move on one track: %s', (_n, wanted, expected) => {
    const a = at('a', 0, 10, { groupId: 7 });
    const b = at('b', 10, 10, { groupId: 7 });
    const track = [a, b];
    expect(groupMoveOffset([{ clip: a, trackClips: track }, { clip: b, trackClips: track }], wanted)).toBe(expected);
  });

  it('linked group move across tracks takes the nearest offset allowed on both', () => {
    const v = at('v', 0, 10, { groupId: 3 });
    const a = at('a', 0, 10, { groupId: 3, type: 'audio' });
    const video = [v];
    const audio = [a, at('busy', 12, 10, { type: 'audio' })];
    // Wanted 15: video is free, audio's partner would overlap [12, 22): nearest is 22.
    expect(groupMoveOffset([{ clip: v, trackClips: video }, { clip: a, trackClips: audio }], 15)).toBe(22);
    expect(groupMoveOffset([{ clip: v, trackClips: video }, { clip: a, trackClips: audio }], 3)).toBe(2);
  });
});

describe('snapping', () => {
  it.each([
    [5, [3, 7], 2, 7],
    [5, [3, 7], 1, 5],
    [5, [3, 8], 2, 3],
    [5, [4, 9], 1, 4],
    [5, [], 10, 5],
  ])('snapFrame(%d, %j, %d) is %d', (frame, targets, threshold, expected) => {
    expect(snapFrame(frame, targets, threshold)).toBe(expected);
  });

  it.each([
    [80, 24, 3],
    [400, 24, 1],
    [80, 0, 4],
    [80, undefined, 4],
    [10, 30, 30],
  ])('snapThreshold(%d, %s) is %d', (pps, fps, expected) => {
    expect(snapThreshold(pps, fps)).toBe(expected);
  });

  it('targets: 0, the playhead and both edges of clips not excluded, ascending and unique', () => {
    const clips = [at('a', 10, 5), at('b', 15, 5), at('c', 40, 2)];
    expect(snapTargets(clips, 12, new Set(['c']))).toEqual([0, 10, 12, 15, 20]);
  });
});

describe('nesting and group ids', () => {
  const nested = (id: string, target: string): Clip => at(id, 0, 5, { type: 'timelineVideo', assetId: target });
  const tl = (id: string, clips: Clip[]): Timeline => ({ id, name: id, videoTrack: [{ id: 't', name: 'V1', clips }], audioTrack: [], fps: 24, width: 1, height: 1 });
  const all = new Map([
    ['a', tl('a', [nested('x', 'b')])],
    ['b', tl('b', [nested('y', 'c')])],
    ['c', tl('c', [])],
    ['loop1', tl('loop1', [nested('z', 'loop2')])],
    ['loop2', tl('loop2', [nested('w', 'loop1'), nested('m', 'missing')])],
  ]);
  it.each([
    ['a', 'a', true],
    ['a', 'c', true],
    ['c', 'a', false],
    ['loop1', 'c', false],
    ['missing', 'a', false],
    ['loop2', 'loop1', true],
  ])('timelineContains(%s, %s) is %s', (outer, inner, expected) => {
    expect(timelineContains(outer, inner, (id) => all.get(id))).toBe(expected);
  });

  it('ids of one millisecond differ and the counter wraps after 999', () => {
    const ids = Array.from({ length: 1001 }, () => newGroupId(() => 5));
    expect(new Set(ids).size).toBe(1000);
    const counters = ids.map((id) => id - 5000);
    const wrap = counters.indexOf(999);
    expect(counters[(wrap + 1) % counters.length]).toBe(0);
  });
});

describe('keyframes', () => {
  it('upsert keeps the interpolation of an existing keyframe and sorts new ones', () => {
    const list = [{ frame: 10, value: 1, interpolation: 'easeIn' as const }];
    expect(upsertKeyframe(list, 10, 5)).toEqual([{ frame: 10, value: 5, interpolation: 'easeIn' }]);
    expect(upsertKeyframe(list, 2, 0).map((k) => k.frame)).toEqual([2, 10]);
    expect(upsertKeyframe(undefined, 3, 1)).toEqual([{ frame: 3, value: 1, interpolation: 'linear' }]);
  });

  it('cutting splits keyframes and gives an empty half the nearest value', () => {
    const clip = at('c', 100, 20, {
      inPoint: 50,
      outPoint: 70,
      transform: { x: 1, y: 2, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 },
      keyframes: {
        x: [{ frame: 2, value: 10, interpolation: 'linear' }, { frame: 12, value: 20, interpolation: 'linear' }],
        opacity: [{ frame: 15, value: 0.5, interpolation: 'linear' }],
        custom: [{ frame: 1, value: 9, interpolation: 'linear' }],
      },
    });
    const [left, right] = cutClip(clip, 110, 'L', 'R');
    expect([left.startFrame, left.inPoint, left.outPoint, right.startFrame, right.inPoint, right.outPoint]).toEqual([100, 50, 60, 110, 60, 70]);
    expect(left.keyframes).toEqual({ x: [{ frame: 2, value: 10, interpolation: 'linear' }] });
    expect(right.keyframes).toEqual({ x: [{ frame: 2, value: 20, interpolation: 'linear' }], opacity: [{ frame: 5, value: 0.5, interpolation: 'linear' }] });
    expect(left.transform).toMatchObject({ x: 1, opacity: 0.5 });
    expect(right.transform).toMatchObject({ x: 1, opacity: 1 });
    const audio = cutClip({ ...clip, type: 'audio', transform: undefined }, 101, 'L', 'R');
    expect(audio[0].transform).toBeUndefined();
    expect(audio[0].outPoint - audio[0].inPoint).toBe(1);
  });
});
