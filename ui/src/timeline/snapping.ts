// Where a dragged position snaps to: clip edges, the playhead and frame 0, within a distance of
// 10 pixels at the current zoom.

import { clipEnd, clipStart } from './clipMeasures';
import type { PlacedClip } from './placement';

/** 0, the playhead and both edges of every clip not excluded; ascending, without duplicates. */
export function snapTargets(
  clips: Iterable<PlacedClip>,
  playheadFrame: number,
  excludeIds: ReadonlySet<string> = new Set(),
): number[] {
  const set = new Set<number>([0, playheadFrame]);
  for (const c of clips) {
    if (excludeIds.has(c.id)) continue;
    set.add(clipStart(c));
    set.add(clipEnd(c));
  }
  return [...set].sort((a, b) => a - b);
}

/**
 * The nearest target within `threshold` (a target exactly at the threshold still snaps; of two
 * equally near ones the larger wins), else the frame itself. Targets are ascending.
 */
export function snapFrame(frame: number, targets: readonly number[], threshold: number): number {
  let result = frame;
  let best = threshold;
  for (const t of targets) {
    const d = Math.abs(t - frame);
    if (d <= best) {
      result = t;
      best = d;
    }
  }
  return result;
}

/** 10 pixels in frames at `pixelsPerSecond`, at least 1; a missing or zero rate counts as 30. */
export function snapThreshold(pixelsPerSecond: number, fps: number | undefined): number {
  const rate = fps ? fps : 30;
  return Math.max(1, Math.round((10 / pixelsPerSecond) * rate));
}
