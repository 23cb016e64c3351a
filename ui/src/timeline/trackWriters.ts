// The two writers of timeline tracks: a change to any clip replaces its whole track entry, and
// changes to several tracks in one action are one transaction with the origin "local".

import type { Clip, TimelineTrack } from '../model/types';
import { isClip } from '../store/docShapes';
import { transactLocal } from '../store/docWrites';
import { currentDocs } from '../store/projectDocs';
import { locateTrack } from './lookups';

export type ClipsChange = (clips: Clip[]) => Clip[];

export interface TrackChange {
  trackId: string;
  change: ClipsChange;
}

/** Replaces the track's clips by what `change` makes of them, when that is a different list. */
export function updateTrackClips(trackId: string, change: ClipsChange): void {
  updateTracks([{ trackId, change }]);
}

/**
 * Whether every clip a change made (any clip that is not one of `before`'s own objects) is one the
 * document readers take. A clip they would leave out (frames beyond exact whole numbers, say from
 * a drag at an absurd frame rate) would vanish for every collaborator, so such a change is refused.
 */
function readable(before: readonly Clip[], after: readonly Clip[]): boolean {
  const kept = new Set<Clip>(before);
  return after.every((c) => kept.has(c) || isClip(c));
}

/**
 * Joins the changes of each track (in the order given), then replaces every located track whose
 * list changed, all in one transaction. Tracks that cannot be located are skipped. When any new
 * clip could not be read back, nothing is written.
 */
export function updateTracks(changes: readonly TrackChange[]): void {
  const joined = new Map<string, ClipsChange[]>();
  for (const { trackId, change } of changes) {
    const list = joined.get(trackId);
    if (list) list.push(change);
    else joined.set(trackId, [change]);
  }
  const writes: Array<() => void> = [];
  for (const [trackId, list] of joined) {
    const located = locateTrack(trackId);
    if (!located) continue;
    const before = located.track.clips;
    const after = list.reduce((clips, change) => change(clips), before);
    if (after === before) continue;
    if (!readable(before, after)) {
      console.error('timeline edit refused: a clip would hold frames that are not exact whole numbers');
      return;
    }
    const entry: TimelineTrack = { id: located.track.id, name: located.track.name, clips: after };
    writes.push(() => {
      located.list.delete(located.index, 1);
      located.list.insert(located.index, [entry]);
    });
  }
  if (writes.length === 0) return;
  transactLocal(currentDocs().remote, () => {
    for (const w of writes) w();
  });
}
