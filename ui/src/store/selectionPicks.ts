// Where each selected timeline clip was picked: the element of its track (a lane's copy of the
// track) it was clicked on. Two collaborators who change one track at once leave two copies of
// it, which share the ids of the clips neither removed; an edit of a selected clip acts on the
// copy it was picked on. A clip selected by its id alone (a range, a marquee, a split's right
// half named by id) has no pick. Picks live with the selection and are not stored.

import { createSignal } from 'solid-js';

export interface ClipPick {
  trackId: string;
  /** The track element as the document held it when the clip was picked (see `latestElement`). */
  element: object;
}

const [picks, setPicks] = createSignal<ReadonlyMap<string, ClipPick>>(new Map());

/** The picks of the selected clips, by clip id. */
export const selectionPicks = picks;

/** Keeps the picks of the ids still selected, with `picked` laid over them; drops the others. */
export function keepPicks(ids: readonly string[], picked?: ReadonlyMap<string, ClipPick>): void {
  const before = picks();
  if (before.size === 0 && !picked?.size) return;
  const next = new Map<string, ClipPick>();
  for (const id of ids) {
    const fresh = picked?.get(id);
    const pick = fresh ?? before.get(id);
    if (pick) next.set(id, pick);
  }
  setPicks(next);
}
