// The mirror's own copies of the documents' timeline tracks.
//
// The store is given copies, never the elements the documents hold: a general write of the store
// changes its objects in place, and were they the documents' own, it would rewrite a document's
// content behind its back (no update is made, so nothing is stored or synced, and this page's
// document quietly differs from everyone else's).
//
// A copy is made only of what an edit changed. An edit replaces a track of the document, yet
// keeps the clip objects it left alone, so the copy of a changed track takes the store's copies
// of the clips that are the very objects its last copy was made from, and copies the others.
//
// A track is held as a `StoreTrack`, which the store keeps as it is: it never wraps one's clips
// in proxies, whose making and reconciling costs far more, on a track of many clips, than all the
// rest of an edit. A reader depends on the track object, which every change of the track replaces.

import type { Clip, TimelineTrack } from '../model/types';

/** A track of the store: a record of its own kind, so the store neither wraps nor walks it. */
export class StoreTrack implements TimelineTrack {
  // Declared only: the fields are the document track's own, in its order.
  declare id: string;
  declare name: string;
  declare clips: Clip[];
}

/** The document track each store track was copied from; forgotten after a general write. */
let copiedFrom = new WeakMap<TimelineTrack, TimelineTrack>();

/** Takes no store track for a copy of any document track again: each is copied afresh. */
export function forgetTrackCopies(): void {
  copiedFrom = new WeakMap();
}

const plainCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

/**
 * The clips of a new copy of `next`: the store's copies (`mine`, made from `source`) of the clips
 * that lead and end both lists as the same objects, and copies of those between.
 */
function copiedClips(next: readonly Clip[], source: readonly Clip[] | undefined, mine: readonly Clip[] | undefined): Clip[] {
  if (!source || !mine || source.length !== mine.length) return next.map(plainCopy);
  const most = Math.min(next.length, source.length);
  let lead = 0;
  while (lead < most && next[lead] === source[lead]) lead++;
  let tail = 0;
  while (tail < most - lead && next[next.length - 1 - tail] === source[source.length - 1 - tail]) tail++;
  const out = mine.slice(0, lead);
  for (let i = lead; i < next.length - tail; i++) out.push(plainCopy(next[i]!));
  for (let i = mine.length - tail; i < mine.length; i++) out.push(mine[i]!);
  return out;
}

/**
 * The store's track for the document's `next`: `mine` (the store's track of that id) when it was
 * copied from `next` itself, else a new copy, sharing `mine`'s copies of the clips left alone.
 */
export function storeTrack(next: TimelineTrack, mine: TimelineTrack | undefined): TimelineTrack {
  const source = mine && copiedFrom.get(mine);
  if (source === next) return mine!;
  const track = new StoreTrack();
  const fields = track as unknown as Record<string, unknown>;
  for (const [key, value] of Object.entries(next)) {
    if (key === '__proto__') continue;
    if (key === 'clips') fields.clips = copiedClips(next.clips, source?.clips, mine?.clips);
    else if (JSON.stringify(value) !== undefined) fields[key] = plainCopy(value);
  }
  copiedFrom.set(track, next);
  return track;
}
