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

/** The keys of one version of a list: each record's in order, and both ways between them. */
export interface RecordKeys<T> {
  keys: readonly string[];
  keyOf: ReadonlyMap<T, string>;
  recordOf: ReadonlyMap<string, T>;
}

/** Gives the keys of each version of a list in turn (see followRecordKeys). */
export type RecordKeyFollower<T> = (records: readonly T[]) => RecordKeys<T>;

/**
 * Gives the key of each record of a list, list after list, as the list changes: a key names one
 * element of the document from the record that made it to the record that last replaced it, and
 * is never given to another. A record keeps the key it had; a record that replaced one that is
 * gone takes that one's key when `successor` (the one element of the gone record's chain of
 * recorded replacements still in the document, see store/successors.ts) leads from the gone record
 * to it. Any other new record takes a new key: its id for the first record ever seen with that id,
 * the id and a number for each later one. So the key of a record removed, or replaced without a
 * record naming it, names nothing from then on, even where a record of its id stays (two
 * collaborators' records of one id), and a card drawn for a key keeps its element while its record
 * is replaced.
 *
 * The records that stay keep their order from one version to the next (a document's list moves
 * a record by replacing it), so one walk over both versions finds what changed; the maps given
 * are the follower's own, changed only where the list changed, and read as of the latest version.
 */
export function followRecordKeys<T extends { id: string }>(successor: (record: T) => unknown): RecordKeyFollower<T> {
  let before: readonly T[] = [];
  let beforeKeys: readonly string[] = [];
  const keyOf = new Map<T, string>();
  const recordOf = new Map<string, T>();
  /** The keys given so far for each id: the next one takes this number. */
  const given = new Map<string, number>();
  const fresh = (id: string): string => {
    const n = given.get(id) ?? 0;
    given.set(id, n + 1);
    return n === 0 ? id : `${id}${SEPARATOR}${n}`;
  };

  /**
   * The records gone and the places of those new (the keys of the records that stayed set in
   * `out`), or undefined when a record that stayed moved or repeats. A record is looked up only
   * where the versions differ.
   */
  function changesOf(records: readonly T[], out: Array<string | undefined>): { gone: T[]; added: number[] } | undefined {
    const gone: T[] = [];
    const added: number[] = [];
    let i = 0;
    for (let j = 0; j < records.length; j++) {
      const r = records[j]!;
      if (before[i] !== r) {
        if (!keyOf.has(r)) {
          added.push(j);
          continue;
        }
        while (i < before.length && before[i] !== r) gone.push(before[i++]!);
        if (i === before.length) return undefined;
      }
      out[j] = beforeKeys[i++];
    }
    while (i < before.length) gone.push(before[i++]!);
    return { gone, added };
  }

  return (records) => {
    const out: Array<string | undefined> = new Array(records.length);
    const changes = changesOf(records, out);
    if (changes) {
      const { gone, added } = changes;
      if (gone.length > 0 && added.length > 0) {
        // Each gone record's key passes to the new record that replaced it, if one did.
        const newAt = new Map<unknown, number>();
        for (const at of added) if (!newAt.has(records[at]!)) newAt.set(records[at]!, at);
        for (const old of gone) {
          const latest = successor(old);
          const at = latest === old ? undefined : newAt.get(latest);
          if (at !== undefined && out[at] === undefined) out[at] = keyOf.get(old);
        }
      }
      for (const old of gone) {
        const key = keyOf.get(old)!;
        keyOf.delete(old);
        if (recordOf.get(key) === old) recordOf.delete(key);
      }
      for (const at of added) {
        const r = records[at]!;
        const key = out[at] ?? fresh(r.id);
        out[at] = key;
        keyOf.set(r, key);
        recordOf.set(key, r);
      }
    } else {
      // A record moved or repeated (no document's list does that): every record that stayed
      // keeps its key, the others take new ones.
      const seen = new Set<T>();
      records.forEach((r, i) => {
        const key = keyOf.get(r);
        out[i] = key !== undefined && !seen.has(r) ? key : fresh(r.id);
        seen.add(r);
      });
      keyOf.clear();
      recordOf.clear();
      records.forEach((r, i) => {
        if (!keyOf.has(r)) keyOf.set(r, out[i]!);
        recordOf.set(out[i]!, r);
      });
    }
    before = records.slice();
    beforeKeys = out as string[];
    return { keys: beforeKeys, keyOf, recordOf };
  };
}
