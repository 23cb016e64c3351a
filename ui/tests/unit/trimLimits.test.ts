import { describe, expect, it } from 'vitest';
import type { Clip, TimelineTrack } from '../../src/model/types';
import { timelineActions as tl, type ClipFields } from '../../src/store/actions/timeline';
import { pushElements } from '../../src/store/docWrites';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { clipLength, clipSpeed } from '../../src/timeline/clipMeasures';
import { groupTrimLimits, sourceLengthFrames, trimInLimits, trimOutLimits } from '../../src/timeline/placement';
import { eachFreshProject } from './projectFixture';

/** A clip from frame 100 showing source frames `inPoint` to `outPoint` at `speed`. */
const clip = (id: string, inPoint: number, outPoint: number, speed = 1, startFrame = 100): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame, inPoint, outPoint, keyframes: {}, groupId: 0, speed,
});

/** The source frame the clip shows last, at its speed. */
const lastShown = (c: Clip) => c.inPoint + (clipLength(c) - 1) * clipSpeed(c);

describe('trim limits within the source', () => {
  it.each([
    // name, clip, source frames, limits of the in point, limits of the out point
    ['speed 1', clip('c', 10, 30), 300, { min: -10, max: 19 }, { min: -19, max: 270 }],
    ['speed 1, a source of 10 s at 29.97 fps', clip('c', 10, 30), 10 * 29.97, { min: -10, max: 19 }, { min: -19, max: 270 }],
    ['speed 0.5', clip('c', 10, 30, 0.5), 300, { min: -10, max: 19.5 }, { min: -19.5, max: 270 }],
    ['speed 2', clip('c', 11, 31, 2), 300, { min: -10, max: 18 }, { min: -18, max: 270 }],
    ['speed 2, a source end between two shown frames', clip('c', 10, 30, 2), 299, { min: -10, max: 18 }, { min: -18, max: 270 }],
    ['speed 1, duration not known', clip('c', 10, 30), undefined, { min: -10, max: 19 }, { min: -19, max: Infinity }],
    ['the track before the source: frame 0 is nearer', clip('c', 500, 520, 1, 40), 1000, { min: -40, max: 19 }, { min: -19, max: 480 }],
    ['an in point below 0 and an out point past the end stay', clip('c', -5, 320), 300, { min: 0, max: 324 }, { min: -324, max: 0 }],
  ] as const)('%s', (_n, c, frames, inLimits, outLimits) => {
    expect(trimInLimits([c], c)).toEqual(inLimits);
    expect(trimOutLimits([c], c, frames)).toEqual(outLimits);
    if (frames === undefined || c.inPoint < 0) return;
    // At the limits the head reaches frame 0 or the first source frame it may show; the tail the last.
    const head = { ...c, inPoint: c.inPoint + inLimits.min, startFrame: c.startFrame + inLimits.min / clipSpeed(c) };
    expect(head.inPoint).toBeGreaterThanOrEqual(0);
    expect(head.startFrame === 0 || head.inPoint < clipSpeed(c)).toBe(true);
    expect(Number.isInteger(head.startFrame)).toBe(true);
    const tail = { ...c, outPoint: c.outPoint + outLimits.max };
    expect(lastShown(tail)).toBeLessThan(frames);
    expect(lastShown(tail) + clipSpeed(c)).toBeGreaterThanOrEqual(frames);
  });

  it('the source length comes from a known duration at the project rate', () => {
    const lengths = [10, 0, undefined, NaN, Infinity].map((d) => sourceLengthFrames(d, 24));
    expect(lengths).toEqual([240, undefined, undefined, undefined, undefined]);
  });

  it('a group trims within every member’s source: the largest min and the smallest max', () => {
    const v = clip('v', 30, 60);
    const a = { ...clip('a', 30, 60), type: 'audio' as const };
    const other = clip('o', 12, 42, 1, 100);
    const members = [
      { clip: v, trackClips: [v], sourceFrames: 300 },
      { clip: a, trackClips: [a], sourceFrames: 300 },
      { clip: other, trackClips: [other], sourceFrames: 100 },
    ];
    expect(groupTrimLimits(members, trimInLimits)).toEqual({ min: -12, max: 29 });
    expect(groupTrimLimits(members, trimOutLimits)).toEqual({ min: -29, max: 58 });
    expect(groupTrimLimits(members.slice(0, 2), trimOutLimits)).toEqual({ min: -29, max: 240 });
  });
});

describe('trimming clips of the media pool', () => {
  let docs: ProjectDocs;
  eachFreshProject('trim-limits', (opened) => {
    docs = opened;
    // 10 s at the project's 24 fps: source frames 0 to 240.
    pushElements(docs.local, docs.mediaAssets, [
      { id: 'asset-1', hash: 'h1', name: 'm', type: 'video', duration: 10, hasAudio: true },
      { id: 'asset-2', name: 'n', type: 'video', duration: 0, hasAudio: false },
    ]);
  });

  const tracks = (): TimelineTrack[] => [...docs.tracksFor('main', 'video').toJSON(), ...docs.tracksFor('main', 'audio').toJSON()];
  const clipsOf = (trackId: string): Clip[] => tracks().find((t) => t.id === trackId)!.clips;
  const spans = (trackId: string) => clipsOf(trackId).map((c) => [c.startFrame, c.inPoint, c.outPoint]);
  const fields = (assetId: string): ClipFields => ({
    type: 'video', assetId, name: 'clip', startFrame: 100, inPoint: 24, outPoint: 60, keyframes: {}, speed: 1,
  });

  it.each([
    ['the head stops at the source’s start', 'h1', 'in', -100, [76, 0, 60]],
    ['the tail stops at the source’s end', 'h1', 'out', 1000, [100, 24, 240]],
    ['an asset found by its id', 'asset-1', 'out', 1000, [100, 24, 240]],
    ['the tail of a source of unknown length goes on', 'asset-2', 'out', 1000, [100, 24, 1000]],
    ['the head of a source of unknown length stops at its start', 'asset-2', 'in', -100, [76, 0, 60]],
    ['the tail of a clip whose asset is missing goes on', 'gone', 'out', 1000, [100, 24, 1000]],
  ] as const)('%s', (_n, assetId, edge, to, expected) => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(assetId));
    if (edge === 'in') tl.trimClipIn(v1, c.id, to);
    else tl.trimClipOut(v1, c.id, to);
    expect(spans(v1)).toEqual([expected]);
  });

  it('a linked video and sound pair trims together within the source', () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClipWithPartner(v1, fields('h1'), 'audio');
    const a1 = docs.tracksFor('main', 'audio').toJSON()[0]!.id;
    tl.trimClipOut(v1, c.id, 1000);
    tl.trimClipIn(v1, c.id, -50);
    expect([spans(v1), spans(a1)]).toEqual([[[76, 0, 240]], [[76, 0, 240]]]);
  });
});
