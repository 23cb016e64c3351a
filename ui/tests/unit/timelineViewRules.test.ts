import { describe, expect, it, vi } from 'vitest';
import type { Clip, Timeline } from '../../src/model/types';
import {
  canLink,
  canSplit,
  canUnlink,
  clipDropValid,
  displayOrder,
  draggedLoopRegion,
  droppedClip,
  ghostKindOfClip,
  mediaOf,
  selectedClipsOf,
  splitTargets,
  timelineDropValid,
} from '../../src/timeline/editing';
import { nestedClipName } from '../../src/timeline/clipDisplayName';
import { createSeekChain } from '../../src/timeline/seekChain';
import {
  clampScrollX,
  contentPx,
  contentSeconds,
  contentWidthPx,
  MAX_CONTENT_PX,
  maxScrollX,
  spanPx,
  visibleSpan,
  dividerShare,
  followOffset,
  frameAtPx,
  keyframeMarkFrames,
  keyframeMarkPercent,
  pxToFrames,
  spanWidthPx,
  tickStep,
  tickTimes,
  toDevicePixel,
  trackHeight,
  viewFps,
  wheelScrollX,
} from '../../src/timeline/viewMetrics';

const clip = (id: string, start: number, length: number, extra: Partial<Clip> = {}): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame: start, inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, ...extra,
});
const timeline = (video: Clip[][], audio: Clip[][]): Timeline => ({
  id: 't', name: 'T', fps: 24, width: 1920, height: 1080,
  videoTrack: video.map((clips, i) => ({ id: `v${i}`, name: `V${i + 1}`, clips })),
  audioTrack: audio.map((clips, i) => ({ id: `a${i}`, name: `A${i + 1}`, clips })),
});

describe('view measures', () => {
  it.each([
    ['an empty timeline still offers 30 s', 0, 24, 30],
    ['a 100 s timeline offers 110 s', 2400, 24, 110],
    ['a 20 s timeline offers 30 s', 480, 24, 30],
  ])('%s', (_n, frames, fps, seconds) => expect(contentSeconds(frames, fps)).toBe(seconds));

  it.each([
    [80, 1], [30, 5], [1, 120], [70, 1], [69.9, 2], [35, 2], [14, 5], [0.01, 3600], [400, 1],
  ])('tick step at %s px/s is %s s', (scale, step) => expect(tickStep(scale)).toBe(step));

  it('ticks run from 0 to the first multiple at or beyond the content length', () => {
    expect(tickTimes(30, 5)).toEqual([0, 5, 10, 15, 20, 25, 30]);
    expect(tickTimes(31, 5)).toEqual([0, 5, 10, 15, 20, 25, 30, 35]);
    expect(tickTimes(110, 120)).toEqual([0, 120]);
  });

  it.each([
    ['the part in view', 30, 5, 7, 19, [5, 10, 15, 20]],
    ['a view past the end stops at the last tick', 30, 5, 28, 60, [25, 30]],
    ['a view wider than the ruler', 30, 5, 0, 1000, [0, 5, 10, 15, 20, 25, 30]],
    ['a view far into a ruler of 2^24 px at 1 px/s', 2 ** 24, 120, 1e7, 1e7 + 1100, [9999960, 10000080, 10000200, 10000320, 10000440, 10000560, 10000680, 10000800, 10000920, 10001040, 10001160]],
    ['an endless ruler draws nothing', Infinity, 1, 0, 10, []],
    ['no step draws nothing', 30, 0, 0, 10, []],
  ])('ticks in view: %s', (_n, seconds, step, from, to, ticks) => expect(tickTimes(seconds, step, from, to)).toEqual(ticks));

  it('the content is drawn up to 2^24 px; spans beyond it sit at its far end', () => {
    expect(contentWidthPx(30, 80)).toBe(2400);
    expect(contentWidthPx(1e15 / 24, 80)).toBe(MAX_CONTENT_PX);
    expect(contentWidthPx(Infinity, 80)).toBe(MAX_CONTENT_PX);
    expect(contentWidthPx(NaN, 80)).toBe(0);
    expect(contentPx(-3)).toBe(0);
    expect(spanPx(24, 48, 24, 80)).toEqual({ left: 80, width: 160 });
    expect(spanPx(0, 0, 24, 80)).toEqual({ left: 0, width: 4 });
    expect(spanPx(1e15, 240, 24, 80)).toEqual({ left: MAX_CONTENT_PX - 800, width: 800 });
    expect(spanPx(1e15, 0, 24, 80)).toEqual({ left: MAX_CONTENT_PX - 4, width: 4 });
    expect(spanPx(0, 1e15, 24, 80)).toEqual({ left: 0, width: MAX_CONTENT_PX });
    expect(spanPx(240, 24, 0.001, 80)).toEqual({ left: MAX_CONTENT_PX - 1_920_000, width: 1_920_000 });
  });

  it('overlays are cut to the box in view; scrolling stays within the content', () => {
    expect(visibleSpan(100, 50, 1000)).toEqual({ left: 100, width: 50 });
    expect(visibleSpan(-1e12, 3e12, 1000)).toEqual({ left: -2, width: 1004 });
    expect(visibleSpan(5e15, 0, 1000, 8)).toEqual({ left: 1008, width: 0 });
    expect(visibleSpan(NaN, 10, 1000)).toEqual({ left: -2, width: 0 });
    expect(maxScrollX(2400, 1000)).toBe(1400);
    expect(maxScrollX(500, 1000)).toBe(0);
    expect(clampScrollX(1e18, 1400)).toBe(1400);
    expect(clampScrollX(NaN, 1400)).toBe(0);
  });

  it('zooming in from 80 px/s by 1.25 through the setter clamp', () => {
    const steps: number[] = [];
    let s = 80;
    for (let i = 0; i < 8; i++) steps.push((s = Math.min(400, Math.max(1, s * 1.25))));
    expect(steps.slice(4)).toEqual([244.140625, 305.17578125, 381.4697265625, 400]);
  });

  it.each([
    ['movement rounds halves upward', 5, 80, 24, 2],
    ['exactly half a frame', 80 / 48, 80, 24, 1],
    ['backwards half a frame goes up to 0', -80 / 48, 80, 24, 0],
    ['backwards', -40, 80, 24, -12],
  ])('%s', (_n, dx, scale, fps, frames) => expect(pxToFrames(dx, scale, fps)).toBe(frames));

  it('frames under the pointer are never before 0', () => {
    expect(frameAtPx(-30, 80, 24)).toBe(0);
    expect(frameAtPx(40, 80, 24)).toBe(12);
  });

  it('sizes', () => {
    expect(viewFps(0)).toBe(30);
    expect(viewFps(undefined)).toBe(30);
    expect(viewFps(25)).toBe(25);
    expect(viewFps(0.001)).toBe(0.001);
    for (const bad of [-24, NaN, Infinity]) expect(viewFps(bad)).toBe(30);
    // A one-frame clip at low zoom is 4 pixels wide.
    expect(spanWidthPx(1, 24, 1)).toBe(4);
    expect(spanWidthPx(48, 24, 80)).toBe(160);
    expect(trackHeight('video', 1)).toBe(80);
    expect(trackHeight('audio', 0.5)).toBe(28);
    expect(toDevicePixel(10.3, 2)).toBe(10.5);
    expect(toDevicePixel(10.3, undefined)).toBe(10);
    expect(followOffset(100, 400)).toBe(0);
    expect(followOffset(1000, 400)).toBe(800);
    expect(dividerShare(0.55, -1000, 200)).toBe(0.15);
    expect(dividerShare(0.55, 1000, 200)).toBe(0.85);
    expect(dividerShare(0.5, 20, 200)).toBe(0.6);
  });

  it.each([
    ['sideways amount first', { deltaX: 7, deltaY: 3, shiftKey: false }, 7],
    ['vertical with shift', { deltaX: 0, deltaY: 3, shiftKey: true }, 3],
    ['plain vertical scrolls the pane', { deltaX: 0, deltaY: 3, shiftKey: false }, undefined],
  ])('wheel: %s', (_n, e, x) => expect(wheelScrollX(e)).toBe(x));

  it('keyframe marks: distinct frames of every list, ascending, placed by the clip length', () => {
    const c = clip('c', 0, 20, {
      keyframes: {
        x: [{ frame: 10, value: 0, interpolation: 'linear' }, { frame: 0, value: 0, interpolation: 'linear' }],
        opacity: [{ frame: 10, value: 1, interpolation: 'hold' }, { frame: 25, value: 1, interpolation: 'hold' }],
      },
    });
    expect(keyframeMarkFrames(c)).toEqual([0, 10, 25]);
    expect(keyframeMarkPercent(20, c)).toBe(100);
    expect(keyframeMarkPercent(25, c)).toBeGreaterThan(100);
  });

  it('nested clips show their timeline name, or "Missing timeline"', () => {
    expect(nestedClipName({ type: 'timelineVideo', name: 'old', assetId: 't' }, 'Now')).toBe('Now');
    expect(nestedClipName({ type: 'timelineAudio', name: 'old', assetId: 't' }, undefined)).toBe('Missing timeline');
    expect(nestedClipName({ type: 'video', name: 'own', assetId: 't' }, 'Now')).toBe('own');
  });
});

describe('selection rules', () => {
  // V2 above V1 above the divider, then A1 and A2 below it.
  const t = timeline(
    [[clip('v1b', 50, 10), clip('v1a', 0, 10)], [clip('v2', 5, 10)]],
    [[clip('a1', 0, 10, { type: 'audio' })], [clip('a2b', 30, 5, { type: 'audio' }), clip('a2a', 30, 5, { type: 'audio' })]],
  );

  it('display order: video tracks from the last, audio from the first, clips by start (stable)', () => {
    expect(displayOrder(t)).toEqual(['v2', 'v1a', 'v1b', 'a1', 'a2b', 'a2a']);
    expect(displayOrder(undefined)).toEqual([]);
  });

  it('selected clips: video tracks first, each in list order', () => {
    expect(selectedClipsOf(t, ['a1', 'v2', 'v1b']).map((s) => [s.trackId, s.clip.id])).toEqual([
      ['v0', 'v1b'], ['v1', 'v2'], ['a0', 'a1'],
    ]);
  });

  it.each([
    ['two unlinked clips link', [0, 0], true, false],
    ['one clip does not link', [0], false, false],
    ['a linked clip blocks linking and allows unlinking', [0, 7], false, true],
  ])('%s', (_n, groups, link, unlink) => {
    const sel = groups.map((g, i) => ({ trackId: 'v0', kind: 'video' as const, clip: clip(`c${i}`, 0, 10, { groupId: g }) }));
    expect(canLink(sel)).toBe(link);
    expect(canUnlink(sel)).toBe(unlink);
  });

  it('split: clips that span the playhead, on unlocked tracks only', () => {
    const sel = selectedClipsOf(t, ['v1a', 'v2', 'a1']);
    expect(canSplit(sel, 10)).toBe(true);
    expect(canSplit(sel, 0)).toBe(false); // at a clip's start
    expect(canSplit(sel, 15)).toBe(false); // at v2's end
    expect(splitTargets(sel, 8, () => false).map((s) => s.clip.id)).toEqual(['v1a', 'v2', 'a1']);
    expect(splitTargets(sel, 8, (id) => id === 'v1').map((s) => s.clip.id)).toEqual(['v1a', 'a1']);
  });
});

describe('drag and drop rules', () => {
  it.each([
    ['video clip', 'video', 'video'],
    ['audio clip', 'audio', 'audio'],
    ['nested on a video lane', 'timelineVideo', 'nested'],
    ['nested on an audio lane', 'timelineAudio', 'nested'],
  ] as const)('ghost kind of a %s', (_n, type, kind) =>
    expect(ghostKindOfClip({ type }, type.includes('udio') ? 'audio' : 'video')).toBe(kind));

  it.each([
    ['video with sound, video lane', { type: 'video', hasAudio: true }, 'video', true],
    ['video with sound, audio lane', { type: 'video', hasAudio: true }, 'audio', true],
    ['silent video, audio lane', { type: 'video', hasAudio: false }, 'audio', false],
    ['audio, video lane', { type: 'audio' }, 'video', false],
    ['audio, audio lane', { type: 'audio' }, 'audio', true],
    ['still image, video lane', { type: 'image' }, 'video', false],
    ['still image, audio lane', { type: 'image' }, 'audio', false],
    ['missing asset, video lane', undefined, 'video', true],
    ['missing asset, audio lane', undefined, 'audio', false],
  ] as const)('library clip: %s', (_n, asset, lane, valid) => {
    expect(clipDropValid(mediaOf(asset), lane)).toBe(valid);
    const lib = { assetId: 'h', name: 'N', inSeconds: 1.02, outSeconds: 3 };
    expect(droppedClip(lib, asset, lane, 12, 24) !== undefined).toBe(valid);
  });

  it('a dropped clip: whole source frames, speed only on video, a partner of the other kind when linkable', () => {
    const lib = { assetId: 'h', name: 'N', inSeconds: 1.02, outSeconds: 3 };
    expect(droppedClip(lib, { type: 'video', hasAudio: true }, 'audio', 12, 24)).toEqual({
      fields: { assetId: 'h', name: 'N', startFrame: 12, inPoint: 24, outPoint: 72, keyframes: {}, type: 'audio' },
      partnerKind: 'video',
    });
    expect(droppedClip(lib, { type: 'video', hasAudio: false }, 'video', 0, 24)).toEqual({
      fields: { assetId: 'h', name: 'N', startFrame: 0, inPoint: 24, outPoint: 72, keyframes: {}, speed: 1, type: 'video' },
    });
  });

  it.each([
    [true, true, 'video', true],
    [true, true, 'audio', true],
    [true, false, 'video', true],
    [true, false, 'audio', false],
    [false, true, 'audio', true],
    [false, true, 'video', false],
    [false, false, 'video', true],
    [false, false, 'audio', false],
  ] as const)('timeline with video %s and audio %s on a %s lane: valid %s', (v, a, lane, valid) =>
    expect(timelineDropValid(v, a, lane)).toBe(valid));

  it.each([
    ['the start handle stops at 0', 'in', -50, [0, 60]],
    ['the start handle', 'in', 5, [15, 60]],
    ['the end handle stops at the last frame', 'out', 100, [10, 99]],
    ['the end handle below the start (the setter makes it one frame)', 'out', -70, [10, -10]],
    ['the bar keeps its length at the end', 'bar', 100, [49, 99]],
    ['the bar keeps its length at 0', 'bar', -100, [0, 50]],
    ['the bar', 'bar', 3, [13, 63]],
  ] as const)('loop drag: %s', (_n, part, h, region) => expect(draggedLoopRegion(part, 10, 60, h, 99)).toEqual(region));
});

describe('seek chain', () => {
  it('never overlaps seeks, drops positions replaced meanwhile, and always seeks the last', async () => {
    const sought: number[] = [];
    const waiting: Array<() => void> = [];
    const seek = vi.fn((f: number) => {
      sought.push(f);
      return new Promise<void>((r) => waiting.push(r));
    });
    const to = createSeekChain(seek);
    to(1);
    to(2);
    to(3);
    expect(sought).toEqual([1]);
    waiting.shift()!();
    await Promise.resolve();
    await Promise.resolve();
    expect(sought).toEqual([1, 3]);
    waiting.shift()!();
    await Promise.resolve();
    await Promise.resolve();
    to(4);
    expect(sought).toEqual([1, 3, 4]);
  });
});
