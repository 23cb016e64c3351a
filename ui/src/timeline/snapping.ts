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
  // A typed array sorts numbers natively, far faster than a sort with a comparator over a set.
  const edges: number[] = [0, playheadFrame];
  for (const c of clips) {
    if (excludeIds.has(c.id)) continue;
    edges.push(clipStart(c), clipEnd(c));
  }
  const sorted = Float64Array.from(edges).sort();
  const out: number[] = [];
  for (const v of sorted) if (out.length === 0 || out[out.length - 1] !== v) out.push(v);
  return out;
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
