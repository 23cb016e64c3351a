// The two writers of timeline tracks: a change to any clip replaces its whole track entry, and
// changes to several tracks in one action are one transaction with the origin "local". Each
// replacement records the element it replaced (`replaceElement`), which holds on a copy follow.

import type { Clip, TimelineTrack } from '../model/types';
import { isClip } from '../store/docShapes';
import { transactLocal } from '../store/docWrites';
import { currentDocs } from '../store/projectDocs';
import { replaceElement } from '../store/successors';
import { locateTrack, type LocatedTrack } from './lookups';

export type ClipsChange = (clips: Clip[]) => Clip[];

export interface TrackChange {
  trackId: string;
  change: ClipsChange;
  /** The clip the change is about: it acts on the copy of the track that holds it (`locateTrack`). */
  clipId?: string;
  /** Which copy of the track (its document element), when a lane or the selection named it (`locateTrack`). */
  copy?: object;
}

/** Replaces the track's clips by what `change` makes of them, when that is a different list. */
export function updateTrackClips(trackId: string, change: ClipsChange, clipId?: string, copy?: object): void {
  updateTracks([{ trackId, change, clipId, copy }]);
}

/** Says on the console that an edit found nothing to act on; it changes nothing. */
export function reportNotFound(what: string): void {
  console.error(`timeline edit: found no ${what} in the active timeline; nothing changed`);
}

const describe = (c: TrackChange) => (c.clipId === undefined ? `track ${c.trackId}` : `clip ${c.clipId} on track ${c.trackId}`);

/**
 * Whether every clip a change made (any clip that is not one of `before`'s own objects) is one the
 * document readers take. A clip they would leave out (a frame beyond what the engine reads, say
 * from a drag at an absurd frame rate) would vanish from every collaborator's view, so such a
 * change is refused.
 */
function readable(before: readonly Clip[], after: readonly Clip[]): boolean {
  const kept = new Set<Clip>(before);
  return after.every((c) => kept.has(c) || isClip(c));
}

/**
 * The clips to write: the changed list, with every clip of the document's track that the readers
 * left out (a collaborator's clip the page cannot read) put back exactly as the document holds it,
 * after the nearest clip before it there that the change kept (at the start when there is none).
 * The page never shows such clips, so no edit of the page may drop them for everyone.
 */
export function withUnreadClips(stored: readonly unknown[], after: readonly Clip[]): unknown[] {
  const kept = new Set(after.map((c) => c.id));
  const unread = new Map<string | null, unknown[]>();
  let anchor: string | null = null;
  for (const c of stored) {
    if (isClip(c)) {
      if (kept.has(c.id)) anchor = c.id;
      continue;
    }
    const list = unread.get(anchor);
    if (list) list.push(c);
    else unread.set(anchor, [c]);
  }
  if (unread.size === 0) return [...after];
  const out: unknown[] = [...(unread.get(null) ?? [])];
  for (const c of after) {
    out.push(c);
    const list = unread.get(c.id);
    if (list) {
      out.push(...list);
      unread.delete(c.id);
    }
  }
  return out;
}

/**
 * Joins the changes of each track copy (in the order given), then replaces every located copy
 * whose list changed, all in one transaction. A change whose track (or clip) cannot be located is
 * skipped, with a line on the console. When any new clip could not be read back, nothing is written.
 */
export function updateTracks(changes: readonly TrackChange[]): void {
  const joined = new Map<string, { located: LocatedTrack; changes: ClipsChange[] }>();
  for (const c of changes) {
    const located = locateTrack(c.trackId, c.clipId, c.copy);
    if (!located) {
      reportNotFound(describe(c));
      continue;
    }
    const key = `${located.kind}:${located.index}`;
    const entry = joined.get(key);
    if (entry) entry.changes.push(c.change);
    else joined.set(key, { located, changes: [c.change] });
  }
  const writes: Array<() => void> = [];
  for (const { located, changes: list } of joined.values()) {
    const before = located.track.clips;
    const after = list.reduce((clips, change) => change(clips), before);
    if (after === before) continue;
    if (!readable(before, after)) {
      console.error('timeline edit refused: a clip would hold values the engine cannot read');
      return;
    }
    const stored = (located.list.get(located.index) as unknown as { clips: readonly unknown[] }).clips;
    const clips = withUnreadClips(stored, after) as Clip[];
    const entry: TimelineTrack = { id: located.track.id, name: located.track.name, clips };
    writes.push(() => replaceElement(located.list, located.index, entry));
  }
  if (writes.length === 0) return;
  transactLocal(currentDocs().remote, () => {
    for (const w of writes) w();
  });
}
