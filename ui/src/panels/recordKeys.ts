// Keys of the cards of a list whose records may share an id. Two collaborators who replace one
// record at once leave two records of its id, each shown by a card of its own: what a card is
// picked by (its selection, a key or a drag on it) must name that record, never the other.

/** What separates an id from the number of a later record's key. */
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

/** The keys of a list's records in order, given one version of the list after another. */
export type RecordKeyFollower<T> = (records: readonly T[]) => string[];

/**
 * Gives the key of each record of a list, list after list, as the list changes: a key names one
 * element of the document from the record that made it to the record that last replaced it, and
 * is never given to another. A record keeps the key it had; a record that replaced one that is
 * gone takes that one's key, when
 * - `successor` (the page's own replacements, as its writes recorded them) leads from the gone
 *   record to it, or
 * - it stands where the gone one stood: between the same records that stayed, the records gone
 *   from there and those new there being as many, with the same ids in the same order (a writer
 *   replaces a record by deleting it and inserting the new one in its place).
 * Any other new record takes a new key: its id for the first record ever seen with that id, the id
 * and a number for each later one. So the key of a record removed goes with it, even where a
 * record of its id stays (two collaborators' records of one id), and a card drawn for a key keeps
 * its element while its record is replaced.
 */
export function followRecordKeys<T extends { id: string }>(successor: (record: T) => unknown = (r) => r): RecordKeyFollower<T> {
  let before: readonly T[] = [];
  let keys = new Map<T, string>();
  /** The keys given so far for each id: the next one takes this number. */
  const given = new Map<string, number>();
  const fresh = (id: string): string => {
    const n = given.get(id) ?? 0;
    given.set(id, n + 1);
    return n === 0 ? id : `${id}${SEPARATOR}${n}`;
  };

  return (records) => {
    const out: Array<string | undefined> = new Array(records.length);
    const next = new Map<T, string>();
    const placeOf = new Map<T, number>();
    records.forEach((r, i) => {
      const key = keys.get(r);
      if (key !== undefined && !next.has(r)) {
        next.set(r, key);
        out[i] = key;
      }
      if (!placeOf.has(r)) placeOf.set(r, i);
    });
    const gone = (r: T) => !next.has(r) && keys.has(r);
    /** Gives the gone record `old`'s key to the new record at `at`. */
    const inherit = (old: T, at: number) => {
      const key = keys.get(old)!;
      next.set(records[at]!, key);
      out[at] = key;
      keys.delete(old);
    };

    // The page's own replacements, followed from each gone record to its latest.
    for (const old of before) {
      if (!gone(old)) continue;
      const latest = successor(old) as T;
      if (latest === old) continue;
      const at = placeOf.get(latest);
      if (at !== undefined && out[at] === undefined && !next.has(latest)) inherit(old, at);
    }

    // Replacements in place: between two records that stayed, as many gone as new, ids alike.
    let from = 0;
    let newGap: number[] = [];
    const pair = (to: number) => {
      const oldGap: T[] = [];
      for (let i = from; i < to; i++) if (gone(before[i]!)) oldGap.push(before[i]!);
      if (oldGap.length > 0 && oldGap.length === newGap.length && oldGap.every((r, j) => r.id === records[newGap[j]!]!.id)) {
        oldGap.forEach((r, j) => inherit(r, newGap[j]!));
      }
      newGap = [];
    };
    const placeBefore = new Map<T, number>();
    before.forEach((r, i) => {
      if (!placeBefore.has(r)) placeBefore.set(r, i);
    });
    records.forEach((r, i) => {
      if (out[i] === undefined) {
        newGap.push(i);
        return;
      }
      // A record that stayed bounds a gap (one that moved back past another does not); one that
      // took the key of a record it replaced stands among the new ones.
      const was = placeBefore.get(r);
      if (was === undefined || was < from) return;
      pair(was);
      from = was + 1;
    });
    pair(before.length);

    records.forEach((r, i) => {
      if (out[i] !== undefined) return;
      const key = fresh(r.id);
      out[i] = key;
      if (!next.has(r)) next.set(r, key);
    });
    before = records.slice();
    keys = next;
    return out as string[];
  };
}
