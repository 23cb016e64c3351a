// Where a clip may lie on a track: the free places among the other clips as ranges of start
// offsets, the allowed offset nearest to a wanted one, and how far an edge may be trimmed.

import { clipEnd, clipLength, clipSpeed, clipStart, overlaps, type ClipSpan } from './clipMeasures';

/** Start offsets from `min` to `max`, both included, relative to a reference start. */
export interface Range {
  min: number;
  max: number;
}

export type PlacedClip = ClipSpan & { id: string };

/**
 * The usable places for a clip of `length` among `clips` (leaving out `excludeId`), relative to
 * `refStart`. Nothing before frame 0 is free, overlapping clips merge, a gap exactly as wide as
 * the clip allows one start, and the list always ends with an unbounded range.
 */
export function freeRanges(
  clips: readonly PlacedClip[],
  excludeId: string | null | undefined,
  refStart: number,
  length: number,
): Range[] {
  const spans: Array<[number, number]> = [];
  for (const c of clips) if (!excludeId || c.id !== excludeId) spans.push([clipStart(c), clipEnd(c)]);
  spans.sort((a, b) => a[0] - b[0]);
  const out: Range[] = [];
  let cursor = 0;
  for (const [start, end] of spans) {
    if (start > cursor && start - cursor >= length) out.push({ min: cursor - refStart, max: start - length - refStart });
    cursor = Math.max(cursor, end);
  }
  out.push({ min: cursor - refStart, max: Infinity });
  return out;
}

/** The value nearest to `offset` inside one of the ranges; the earlier range on a tie; 0 for none. */
export function nearestAllowed(offset: number, ranges: readonly Range[]): number {
  let best = 0;
  let bestDistance = Infinity;
  for (const r of ranges) {
    const v = clampTo(offset, r);
    const d = Math.abs(v - offset);
    if (d < bestDistance) {
      best = v;
      bestDistance = d;
    }
  }
  return best;
}

/**
 * Every non-empty intersection of a range of `a` with a range of `b`. Both lists are ascending and
 * their ranges do not overlap (as `freeRanges` gives them, and as this gives them back), so one
 * walk over both finds them all, in order.
 */
export function intersectRanges(a: readonly Range[], b: readonly Range[]): Range[] {
  const out: Range[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const x = a[i]!;
    const y = b[j]!;
    const min = Math.max(x.min, y.min);
    const max = Math.min(x.max, y.max);
    if (min <= max) out.push({ min, max });
    if (x.max < y.max) i++;
    else if (y.max < x.max) j++;
    else {
      i++;
      j++;
    }
  }
  return out;
}

/** The start of the usable place nearest to `desiredStart` (at least 0), the earlier on a tie. */
export function placeClip(
  clips: readonly PlacedClip[],
  excludeId: string | null | undefined,
  desiredStart: number,
  length: number,
): number {
  const start = Math.max(0, desiredStart);
  return start + nearestAllowed(0, freeRanges(clips, excludeId, start, length));
}

/** Limits a value to a range: at least `min`, then at most `max` (so `max` wins when they cross). */
export const clampTo = (value: number, r: Range): number => Math.min(Math.max(value, r.min), r.max);

/**
 * The length of a source in frames at the project rate `fps`, from its duration in seconds; none
 * when the duration is not known (missing, 0 or not a number).
 */
export const sourceLengthFrames = (durationSeconds: number | undefined, fps: number): number | undefined =>
  typeof durationSeconds === 'number' && durationSeconds > 0 && Number.isFinite(durationSeconds * fps)
    ? durationSeconds * fps
    : undefined;

/** Leeway for frame counts computed from seconds, which carry rounding noise. */
const FRAME_NOISE = 1e-6;

/**
 * How far the in point may move back within the source, in source frames: whole timeline frames
 * at the clip's speed (so the start frame stays whole) while the in point stays at or above 0. An
 * in point already below 0 may stay where it is.
 */
function sourceInMin(clip: PlacedClip): number {
  const s = clipSpeed(clip);
  const frames = Math.floor(clip.inPoint / s + FRAME_NOISE);
  return frames > 0 ? -frames * s : 0;
}

/**
 * How far the out point may move on within a source of `frames` frames, in source frames: whole
 * timeline frames at the clip's speed while the last frame the clip shows, at in point + (length
 * - 1) × speed, lies before the source's end. A clip that already reaches past the end may stay.
 */
function sourceOutMax(clip: PlacedClip, frames: number | undefined): number {
  if (frames === undefined) return Infinity;
  const s = clipSpeed(clip);
  const longest = Math.ceil((frames - clip.inPoint) / s - FRAME_NOISE);
  return Math.max(0, longest - clipLength(clip)) * s;
}

/**
 * How far the in point may move, in source frames: back to the preceding clip and to the start of
 * the source, on to one frame.
 */
export function trimInLimits(trackClips: readonly PlacedClip[], clip: PlacedClip): Range {
  const s = clipSpeed(clip);
  const end = clipEnd(clip);
  let p = 0;
  for (const c of trackClips) {
    if (c.id === clip.id) continue;
    const e = clipEnd(c);
    if (e <= end && e > p) p = e;
  }
  return { min: Math.max((p - clipStart(clip)) * s, sourceInMin(clip)), max: (clipLength(clip) - 1) * s };
}

/**
 * How far the out point may move, in source frames: back to one frame, on to the following clip
 * and, for a source of `sourceFrames` frames (none: not known), to the source's last frame.
 */
export function trimOutLimits(trackClips: readonly PlacedClip[], clip: PlacedClip, sourceFrames?: number): Range {
  const s = clipSpeed(clip);
  const start = clipStart(clip);
  const n = clipLength(clip);
  let q = Infinity;
  for (const c of trackClips) {
    if (c.id === clip.id) continue;
    const b = clipStart(c);
    if (b >= start && b < q) q = b;
  }
  return { min: -(n - 1) * s, max: Math.min((q - start - n) * s, sourceOutMax(clip, sourceFrames)) };
}

/**
 * One member of a group that moves or trims together: its clip, the clips of its track and, for
 * trims, the length of its source in frames at the project rate when it is known.
 */
export interface MemberPlace {
  clip: PlacedClip;
  trackClips: readonly PlacedClip[];
  sourceFrames?: number;
}

/**
 * The common offset of a group that wants to move by `wanted`: nearest to it among the offsets
 * every member (with a start frame) allows on its own track, fellow members included where they
 * lie now.
 */
export function groupMoveOffset(members: readonly MemberPlace[], wanted: number): number {
  let allowed: Range[] | undefined;
  for (const m of members) {
    if (typeof m.clip.startFrame !== 'number') continue;
    const ranges = freeRanges(m.trackClips, m.clip.id, m.clip.startFrame, clipLength(m.clip));
    allowed = allowed ? intersectRanges(allowed, ranges) : ranges;
  }
  return nearestAllowed(wanted, allowed ?? []);
}

/** The common trim limits of a group: the largest min and the smallest max. */
export function groupTrimLimits(members: readonly MemberPlace[], limits: typeof trimOutLimits): Range {
  let min = -Infinity;
  let max = Infinity;
  for (const m of members) {
    const r = limits(m.trackClips, m.clip, m.sourceFrames);
    min = Math.max(min, r.min);
    max = Math.min(max, r.max);
  }
  return { min, max };
}

/** Whether any of the clips overlaps the frames from `start` to `start + length`. */
export const overlapsAny = (clips: readonly ClipSpan[], start: number, length: number): boolean =>
  clips.some((c) => overlaps(c, start, length));
