// Keys of the cards of a list whose records may share an id. Two collaborators who replace one
// record at once leave two records of its id, each shown by a card of its own: what a card is
// picked by (its selection, a key or a drag on it) must name that record, never the other.

/** What separates an id from the place of its record in a later record's key. */
const SEPARATOR = '\n';

/**
 * The key of each record of `records`, in order: its id for the first record of that id, and for
 * each later one the id and its place among the records of its id (1 for the second). A record
 * replaced where it stands keeps its key; the cards of a list without repeated ids keep their ids.
 */
export function recordKeys(records: ReadonlyArray<{ id: string }>): string[] {
  const seen = new Map<string, number>();
  return records.map((r) => {
    const n = seen.get(r.id) ?? 0;
    seen.set(r.id, n + 1);
    return n === 0 ? r.id : `${r.id}${SEPARATOR}${n}`;
  });
}
