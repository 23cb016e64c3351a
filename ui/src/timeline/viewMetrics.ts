// Sizes and positions of the timeline view: how much ruler there is, where its ticks stand, where
// a frame lies in pixels and how many frames a pointer movement is.

import type { Clip } from '../model/types';
import { clipLength } from './clipMeasures';

/** The view's frame rate: the project's, or 30 when it is 0 or missing. */
export const viewFps = (fps: number | undefined): number => (fps ? fps : 30);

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

/** Tick times from 0 up to and including the first multiple of `step` at or beyond `seconds`. */
export function tickTimes(seconds: number, step: number): number[] {
  const count = Math.ceil(seconds / step);
  return Array.from({ length: count + 1 }, (_, i) => i * step);
}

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
  const frames = new Set<number>();
  for (const list of Object.values(clip.keyframes ?? {})) for (const k of list) frames.add(k.frame);
  return [...frames].sort((a, b) => a - b);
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
