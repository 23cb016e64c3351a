// Where the clips of a track are drawn, indexed by their left edges, kept per track object: an
// edit replaces only the tracks it changes, so the index of a track is made again only when that
// track or the zoom changes.

import type { TimelineTrack } from '../model/types';
import { clipLength, clipStart } from './clipMeasures';
import { spanIndex, type SpanIndex } from './inView';
import { spanPx } from './viewMetrics';

interface Kept {
  fps: number;
  scale: number;
  index: SpanIndex;
}

const kept = new WeakMap<TimelineTrack, Kept>();

/** The index of the track's clips as `spanPx` draws them at `fps` and `pixelsPerSecond`. */
export function clipSpanIndex(track: TimelineTrack, fps: number, pixelsPerSecond: number): SpanIndex {
  const k = kept.get(track);
  if (k && k.fps === fps && k.scale === pixelsPerSecond) return k.index;
  const index = spanIndex(track.clips.map((c) => spanPx(clipStart(c), clipLength(c), fps, pixelsPerSecond)));
  kept.set(track, { fps, scale: pixelsPerSecond, index });
  return index;
}
