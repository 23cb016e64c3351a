// Frame numbers in the project documents come from collaborators: a clip whose frames the engine
// cannot read (not finite; whole-number fields beyond signed 64-bit) is left out as a clip of the
// wrong shape is; a clip that is merely far away is kept.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isClip, readTracks } from '../../src/store/docShapes';
import { isWholeNumber } from '../../src/store/valueShapes';
import { wholeClip } from '../../src/engine/wholeNumbers';
import { jsonForm } from '../../src/engine/pushForms';

const clip = { id: 'c', type: 'video', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1 };
const MAX = Number.MAX_SAFE_INTEGER;

afterEach(() => vi.restoreAllMocks());

describe('whole numbers', () => {
  it.each([
    [0, true], [-5, true], [24.5, true], [1e15, true], [MAX, true], [-MAX, true],
    [MAX + 2, true], [1e16, true], [1e18, true], [-1e18, true], [2 ** 63 - 1024, true], [-(2 ** 63 - 1024), true],
    [2 ** 63, false], [-(2 ** 63), false], [1e19, false], [1e21, false],
    [Infinity, false], [NaN, false], ['10', false], [null, false], [10n, false],
  ])('%s is a whole number the engine reads: %s', (v, ok) => expect(isWholeNumber(v)).toBe(ok));
});

describe('clips read from a track', () => {
  it.each([
    ['far away (startFrame 1e15)', { startFrame: 1e15 }, true],
    ['at the last safe frame', { startFrame: MAX }, true],
    ['without startFrame (the engine requires it of a video clip)', { startFrame: undefined }, false],
    ['startFrame beyond the safe integers', { startFrame: 1e16 }, true],
    ['startFrame 2^63', { startFrame: 2 ** 63 }, false],
    ['outPoint 1e18', { outPoint: 1e18 }, true],
    ['inPoint -1e300', { inPoint: -1e300 }, true],
    ['outPoint Infinity', { outPoint: Infinity }, false],
    ['a keyframe at 1e20', { keyframes: { x: [{ frame: 1e20, value: 1, interpolation: 'linear' }] } }, false],
    ['a keyframe at 2^53 + 2', { keyframes: { x: [{ frame: 2 ** 53 + 2, value: 1, interpolation: 'linear' }] } }, true],
    ['a keyframe far away', { keyframes: { x: [{ frame: 1e15, value: 1, interpolation: 'linear' }] } }, true],
    ['groupId 1e16', { groupId: 1e16 }, true],
    ['groupId 1e19', { groupId: 1e19 }, false],
    ['a wall-clock groupId', { groupId: 1_765_000_000_000_123 }, true],
  ])('%s: kept %s', (_name, fields, kept) => {
    const c = { ...clip, ...fields };
    expect(isClip(c)).toBe(kept);
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const [track] = readTracks('videoTracks:main', [{ id: 't', name: 'V1', clips: [c, { ...clip, id: 'ok' }] }]);
    expect(track!.clips.map((x) => x.id)).toEqual(kept ? ['c', 'ok'] : ['ok']);
    expect(err).toHaveBeenCalledTimes(kept ? 0 : 1);
  });

  it('a far clip reaches the engine as whole numbers it reads as 64-bit integers', () => {
    const far = { ...clip, startFrame: 1e15 + 0.4, groupId: 2 ** 52, keyframes: { x: [{ frame: MAX, value: 1, interpolation: 'linear' }] } };
    const text = JSON.stringify(jsonForm(wholeClip(far)));
    expect(text).toContain('"startFrame":1000000000000000,');
    expect(text).toContain(`"frame":${MAX},`);
    expect(text).not.toMatch(/e\+/);
  });
});
