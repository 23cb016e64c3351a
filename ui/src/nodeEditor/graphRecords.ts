// Which record of a node graph the page shows and edits. Two collaborators who edit one graph at
// once leave two records of its id; a clip names a graph by its id alone. Each record can be
// picked, as each entry of a doubled timeline has its own card: the page then shows that record,
// writes every edit into it, hands it to the engine and names the graph after it.

import { placesOfRecords } from '../store/docWrites';

interface WithId {
  id: string;
}

/** A record of a graph the page picked or last wrote, with its place among the records of its id then. */
export interface RecordPick<T> {
  record: T;
  /** Its place among the records of its id (0 for the first). */
  place: number;
  /** How many records of its id there were. */
  count: number;
}

/** The records of `id` in `list`, in its order. */
export function recordsOf<T extends WithId>(list: readonly T[], id: string): T[] {
  return list.filter((g) => g.id === id);
}

/**
 * The place, among `records` (the records of one id, in order), of the record `pick` stands for:
 * 1. the record picked, after this page's own replacements of it (or one holding its values);
 * 2. else, while as many records of the id are left as when it was picked, the record in its
 *    place: a collaborator who edited it replaced it where it stood;
 * 3. else, and without a pick, the first. -1 when the id has no record.
 */
export function pickedPlace<T extends WithId>(records: readonly T[], pick: RecordPick<T> | undefined): number {
  if (records.length === 0) return -1;
  if (!pick) return 0;
  const at = placesOfRecords(records, [pick.record])[0];
  if (at !== undefined) return at;
  if (records.length === pick.count && pick.place < records.length) return pick.place;
  return 0;
}

/**
 * The list with one record for each id, in the place of its first: the one `placeOf` gives for
 * a repeated id (the record the page shows), the record itself for the others.
 */
export function onePerId<T extends WithId>(list: readonly T[], placeOf: (records: readonly T[]) => number): T[] {
  const byId = new Map<string, T[]>();
  for (const g of list) {
    const same = byId.get(g.id);
    if (same) same.push(g);
    else byId.set(g.id, [g]);
  }
  if (byId.size === list.length) return list.slice();
  const out: T[] = [];
  for (const [, records] of byId) out.push(records.length === 1 ? records[0]! : (records[Math.max(0, placeOf(records))] ?? records[0]!));
  return out;
}
