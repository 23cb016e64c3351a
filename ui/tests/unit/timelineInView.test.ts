import { describe, expect, it } from 'vitest';
import type { TimelineTrack } from '../../src/model/types';
import { clipSpanIndex } from '../../src/timeline/clipSpans';
import { marksInView, spanIndex, spansInView, tracksInView, type Span } from '../../src/timeline/inView';
import { drawnWindow, keyframeMarkFrames, markFramesOf, MAX_CONTENT_PX, VIEW_OVERSCAN_PX } from '../../src/timeline/viewMetrics';

const span = (left: number, width: number): Span => ({ left, width });
const inView = (spans: Span[], from: number, to: number) => spansInView(spanIndex(spans), from, to);

describe('what of the timeline is drawn', () => {
  it.each([
    ['nothing on an empty track', [], 0, 100, []],
    ['spans touching the window edges are out', [span(0, 10), span(10, 10), span(20, 10)], 10, 20, [1]],
    ['partly inside on both sides', [span(0, 15), span(15, 10), span(25, 10)], 10, 30, [0, 1, 2]],
    ['a long span that starts far before the window', [span(0, 1000), span(100, 10), span(500, 10)], 480, 490, [0]],
    ['list order kept when the list is not sorted', [span(50, 10), span(0, 10), span(30, 10)], 0, 100, [0, 1, 2]],
    ['overlapping spans of equal left edges', [span(5, 10), span(5, 20), span(5, 1)], 14, 30, [0, 1]],
    ['a window beyond every span', [span(0, 10), span(20, 10)], 40, 60, []],
  ])('%s', (_name, spans, from, to, want) => expect(inView(spans, from, to)).toEqual(want));

  it('finds what a filter over every span finds, on random tracks', () => {
    let seed = 7;
    const rnd = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
    for (let round = 0; round < 200; round++) {
      const spans = Array.from({ length: Math.floor(rnd() * 40) }, () => span(Math.floor(rnd() * 1000), 4 + Math.floor(rnd() * (rnd() < 0.1 ? 800 : 60))));
      const from = Math.floor(rnd() * 1100) - 50;
      const to = from + Math.floor(rnd() * 300);
      const want = spans.flatMap((s, i) => (s.left < to && s.left + s.width > from ? [i] : []));
      expect(inView(spans, from, to), `round ${round}`).toEqual(want);
    }
  });

  it('a track index is kept for the same track and zoom, and made again for another zoom', () => {
    const clip = (id: string, startFrame: number) => ({ id, type: 'video', assetId: 'a', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0 });
    const track = { id: 't', name: 'V1', clips: [clip('a', 0), clip('b', 240)] } as TimelineTrack;
    const index = clipSpanIndex(track, 24, 80);
    expect(clipSpanIndex(track, 24, 80)).toBe(index);
    // At 80 px/s the second clip lies at 800 px; at 8 px/s at 80.
    expect(spansInView(index, 700, 900)).toEqual([1]);
    expect(spansInView(clipSpanIndex(track, 24, 8), 70, 90)).toEqual([1]);
    // Past the drawable content, a clip is drawn at its far end, and found there.
    const far = { id: 'f', name: 'V2', clips: [clip('x', 0), clip('y', 24 * 10_000_000)] } as TimelineTrack;
    expect(spansInView(clipSpanIndex(far, 24, 80), MAX_CONTENT_PX - 100, MAX_CONTENT_PX)).toEqual([1]);
  });

  it.each([
    // frames, clip left, width, length, window, marks drawn
    ['all marks of a clip in view', [0, 5, 10], 100, 100, 10, 0, 1000, [0, 5, 10]],
    ['only those in the window', [0, 2, 4, 6, 8, 10], 0, 100, 10, 35, 65, [4, 6]],
    ['a mark on the window edge is drawn', [0, 5, 10], 0, 100, 10, 50, 60, [5]],
    ['a clip one frame long', [0, 1, 3], 0, 4, 1, -10, 10, [0, 1]],
    ['marks beyond the clip length follow its scale', [0, 20], 0, 100, 10, 150, 250, [20]],
  ])('keyframe marks: %s', (_name, frames, left, width, length, from, to, want) =>
    expect(marksInView(frames, left, width, length, from, to)).toEqual(want),
  );

  it('keyframe marks of a million keyframes: distinct, ascending, gathered once per clip object', () => {
    const x = Array.from({ length: 1_000_000 }, (_, i) => ({ frame: 999_999 - i, value: 0, interpolation: 'linear' as const }));
    const clip = { keyframes: { x, y: [{ frame: 3, value: 1, interpolation: 'linear' as const }] } };
    const frames = markFramesOf(clip);
    expect(frames.length).toBe(1_000_000);
    expect(frames.slice(0, 4)).toEqual([0, 1, 2, 3]);
    expect(frames.at(-1)).toBe(999_999);
    expect(markFramesOf(clip)).toBe(frames);
    expect(keyframeMarkFrames({ keyframes: { x: [{ frame: 2, value: 0, interpolation: 'linear' }] } })).toEqual([2]);
    expect(marksInView(frames, 0, 1_000_000, 1_000_000, 500, 503)).toEqual([500, 501, 502, 503]);
  });

  it.each([
    // count, height, top, view height, overscan, window
    ['every track of a short pane', 3, 80, 0, 400, 2, { first: 0, end: 3 }],
    ['the top of a long pane', 10_000, 80, 0, 200, 2, { first: 0, end: 5 }],
    ['the middle of a long pane', 10_000, 80, 8000, 200, 2, { first: 98, end: 105 }],
    ['the bottom of a long pane', 10_000, 80, 10_000 * 80 - 200, 200, 2, { first: 9995, end: 10_000 }],
    ['scrolled beyond the end', 10, 80, 5000, 200, 1, { first: 10, end: 10 }],
    ['a box not measured yet', 10_000, 80, 0, 0, 2, { first: 0, end: 2 }],
    ['no tracks', 0, 80, 0, 200, 2, { first: 0, end: 0 }],
  ])('tracks in view: %s', (_name, count, height, top, viewHeight, overscan, want) =>
    expect(tracksInView(count, height, top, viewHeight, overscan)).toEqual(want),
  );

  it('the drawn window covers the view with overscan, in whole steps, so a small scroll changes nothing', () => {
    const s = VIEW_OVERSCAN_PX;
    expect(drawnWindow(0, 1000)).toEqual({ from: -s, to: Math.ceil((1000 + s) / s) * s });
    expect(drawnWindow(10, 1000)).toEqual(drawnWindow(20, 1000));
    for (const x of [0, 100, 257, 5000]) {
      const w = drawnWindow(x, 800);
      expect(w.from).toBeLessThanOrEqual(x - s);
      expect(w.to).toBeGreaterThanOrEqual(x + 800 + s);
    }
  });
});
