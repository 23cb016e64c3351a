// Sizes and positions of the timeline view: how much ruler there is, where its ticks stand, where
// a frame lies in pixels and how many frames a pointer movement is.

import type { Clip } from '../model/types';
import { clipLength } from './clipMeasures';

/**
 * The view's frame rate: the project's, or 30 when it is 0 or missing. A rate no clock can run
 * at (negative, not a number, infinite) counts as missing too.
 */
export const viewFps = (fps: number | undefined): number =>
  typeof fps === 'number' && fps > 0 && Number.isFinite(fps) ? fps : 30;

/** Seconds of ruler: the timeline plus 10 seconds, at least 30. */
export const contentSeconds = (durationFrames: number, fps: number): number =>
  Math.max(durationFrames / fps + 10, 30);

const TICK_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600] as const;
/** Ticks stand at least this far apart, in pixels. */
export const MIN_TICK_SPACING = 70;

/** The first step (seconds) whose width at `pixelsPerSecond` is at least 70 pixels; 3600 at most. */
export function tickStep(pixelsPerSecond: number): number {
  return TICK_STEPS.find((s) => s * pixelsPerSecond >= MIN_TICK_SPACING) ?? 3600;
}

/**
 * Tick times from 0 up to and including the first multiple of `step` at or beyond `seconds`;
 * of those, only the ones from the last at or before `from` to the first at or beyond `to` (the
 * seconds in view). Their number follows the part in view, never the ruler's whole length.
 */
export function tickTimes(seconds: number, step: number, from = 0, to = seconds): number[] {
  if (!(step > 0) || !Number.isFinite(seconds)) return [];
  const last = Math.max(0, Math.ceil(seconds / step));
  const first = Math.min(last, Math.max(0, Math.floor(from / step)));
  const end = Math.min(last, Math.max(first, Math.ceil(to / step)));
  if (!Number.isFinite(first) || !Number.isFinite(end)) return [];
  const out: number[] = [];
  for (let i = first; i <= end; i++) out.push(i * step);
  return out;
}

/**
 * The widest the timeline's content is drawn, in pixels. Browsers lay out boxes only up to a
 * few tens of millions of pixels; past this width a timeline is drawn up to here, and what lies
 * further is drawn at the content's far end (`spanPx`), where it can still be seen and picked.
 */
export const MAX_CONTENT_PX = 2 ** 24;

/** A pixel position kept within the drawable content (not a number: 0). */
export const contentPx = (px: number): number => (px > 0 ? Math.min(px, MAX_CONTENT_PX) : 0);

/** The content width in pixels: `seconds` at `pixelsPerSecond`, at most `MAX_CONTENT_PX`. */
export const contentWidthPx = (seconds: number, pixelsPerSecond: number): number =>
  contentPx(seconds * pixelsPerSecond);

/** Where frame `frame` lies, in pixels from the start of the lanes. */
export const frameToPx = (frame: number, fps: number, pixelsPerSecond: number): number =>
  (frame / fps) * pixelsPerSecond;

/** A horizontal movement in whole frames (halves upward). */
export const pxToFrames = (dx: number, pixelsPerSecond: number, fps: number): number =>
  Math.round((dx / pixelsPerSecond) * fps) + 0; // + 0 turns a rounded −0 into 0

/** The frame under a pixel position: never before 0, rounded to a whole frame. */
export const frameAtPx = (x: number, pixelsPerSecond: number, fps: number): number =>
  Math.round(Math.max(0, x / pixelsPerSecond) * fps);

export const MIN_CLIP_WIDTH = 4;

/** A clip's (or ghost's) width in pixels, at least 4. */
export const spanWidthPx = (frames: number, fps: number, pixelsPerSecond: number): number =>
  Math.max(MIN_CLIP_WIDTH, frameToPx(frames, fps, pixelsPerSecond));

/**
 * Where a clip (or ghost) of `frames` frames from `startFrame` is drawn: its left edge and width
 * in pixels (at least 4, at most the content), within the drawable content. A span that would
 * reach beyond the content ends at its far end instead, where it can be seen and picked.
 */
export function spanPx(startFrame: number, frames: number, fps: number, pixelsPerSecond: number): { left: number; width: number } {
  const width = Math.max(MIN_CLIP_WIDTH, contentPx(spanWidthPx(frames, fps, pixelsPerSecond)));
  const left = Math.min(contentPx(frameToPx(startFrame, fps, pixelsPerSecond)), MAX_CONTENT_PX - width);
  return { left, width };
}

/**
 * The part of a span (from `left`, `width` wide, in pixels of the visible box) that an overlay
 * draws: cut to the box of `visibleWidth`, with `margin` pixels either side.
 */
export function visibleSpan(left: number, width: number, visibleWidth: number, margin = 2): { left: number; width: number } {
  const lo = -margin;
  const hi = Math.max(0, visibleWidth) + margin;
  const clamp = (x: number) => (x > lo ? Math.min(x, hi) : lo);
  const a = clamp(left);
  const b = clamp(left + Math.max(0, width));
  return { left: a, width: Math.max(0, b - a) };
}

/** How far beyond the visible width clips and keyframe marks are drawn, and the step of that window. */
export const VIEW_OVERSCAN_PX = 256;

/**
 * The part of the content drawn when `scrollX` is the scroll offset and `visibleWidth` the width
 * in view: widened by the overscan either side and out to whole steps of it.
 */
export function drawnWindow(scrollX: number, visibleWidth: number): { from: number; to: number } {
  const step = VIEW_OVERSCAN_PX;
  const x = scrollX > 0 ? scrollX : 0;
  const from = Math.floor((x - step) / step) * step;
  const to = Math.ceil((x + Math.max(0, visibleWidth) + step) / step) * step;
  return { from, to };
}

/** The largest horizontal scroll offset: the content less the visible width, 0 at least. */
export const maxScrollX = (contentWidth: number, visibleWidth: number): number =>
  Math.max(0, contentWidth - Math.max(0, visibleWidth));

/** A scroll offset within 0 and `max` (not a number: 0). */
export const clampScrollX = (x: number, max: number): number => (x > 0 ? Math.min(x, max) : 0);

export const VIDEO_TRACK_HEIGHT = 80;
export const AUDIO_TRACK_HEIGHT = 56;

export const trackHeight = (kind: 'video' | 'audio', scaleY: number): number =>
  (kind === 'video' ? VIDEO_TRACK_HEIGHT : AUDIO_TRACK_HEIGHT) * scaleY;

/** A position snapped to the nearest whole device pixel (a missing ratio counts as 1). */
export function toDevicePixel(px: number, devicePixelRatio: number | undefined): number {
  const r = devicePixelRatio || 1;
  return Math.round(px * r) / r;
}

/** The distinct frames of all the clip's keyframe lists, ascending. */
export function keyframeMarkFrames(clip: Pick<Clip, 'keyframes'>): number[] {
  const lists = Object.values(clip.keyframes ?? {});
  let n = 0;
  for (const list of lists) n += list.length;
  // A typed array sorts numbers without a comparator: fast enough for a million keyframes.
  const all = new Float64Array(n);
  let i = 0;
  for (const list of lists) for (const k of list) all[i++] = k.frame;
  all.sort();
  const out: number[] = [];
  for (let j = 0; j < n; j++) {
    const f = all[j]!;
    // Distinct frames (a frame that is not a number is left out, as it lies nowhere).
    if (f === f && (out.length === 0 || out[out.length - 1] !== f)) out.push(f);
  }
  return out;
}

const markFrames = new WeakMap<object, number[]>();

/**
 * `keyframeMarkFrames` of a clip in its plain form, kept for as long as the clip object lives:
 * an edit replaces the clip, so its marks are gathered once however often the view asks.
 */
export function markFramesOf(clip: Pick<Clip, 'keyframes'>): number[] {
  let frames = markFrames.get(clip);
  if (!frames) {
    frames = keyframeMarkFrames(clip);
    markFrames.set(clip, frames);
  }
  return frames;
}

/** A keyframe mark's place as a percentage of the clip's width. */
export const keyframeMarkPercent = (frame: number, clip: Parameters<typeof clipLength>[0]): number =>
  (frame / Math.max(1, clipLength(clip))) * 100;

/** The shared scroll offset that puts the playhead in the middle of the visible width. */
export const followOffset = (playheadPx: number, visibleWidth: number): number =>
  Math.max(0, playheadPx - visibleWidth / 2);

/** The video pane's share of the split after a divider drag, within 0.15 to 0.85. */
export const dividerShare = (startShare: number, dy: number, splitHeight: number): number =>
  Math.min(0.85, Math.max(0.15, startShare + dy / splitHeight));

/** The horizontal scroll of a wheel turn over the panes, or none when it scrolls vertically. */
export function wheelScrollX(e: { deltaX: number; deltaY: number; shiftKey: boolean }): number | undefined {
  if (e.deltaX !== 0) return e.deltaX;
  if (e.shiftKey && e.deltaY !== 0) return e.deltaY;
  return undefined;
}
