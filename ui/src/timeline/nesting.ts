// Whether one timeline holds another, directly or through nested clips. Ends on timelines that
// refer to each other in a loop; a missing timeline contains nothing.

import { isNestedClip, type TracksOf } from './clipMeasures';
import type { Clip } from '../model/types';

export function timelineContains(
  outerId: string,
  innerId: string,
  lookup: (id: string) => TracksOf<Clip> | undefined,
): boolean {
  const visited = new Set<string>();
  const walk = (id: string): boolean => {
    if (id === innerId) return true;
    if (visited.has(id)) return false;
    visited.add(id);
    const t = lookup(id);
    if (!t) return false;
    for (const tracks of [t.videoTrack, t.audioTrack]) {
      for (const track of tracks) {
        for (const c of track.clips) if (isNestedClip(c) && walk(c.assetId)) return true;
      }
    }
    return false;
  };
  return walk(outerId);
}
