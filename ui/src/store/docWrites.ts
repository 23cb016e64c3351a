// The writing rules every writer of the project documents follows: whole elements, one
// transaction per action, origin "local".

import type * as Y from 'yjs';
import { REPLACES } from './docShapes';
import { replaceElement, withoutReplaces } from './successors';

export const LOCAL_ORIGIN = 'local';

interface WithId {
  id: string;
}

/** Runs `fn` as one transaction of `doc` with the origin "local". */
export function transactLocal(doc: Y.Doc, fn: () => void): void {
  doc.transact(fn, LOCAL_ORIGIN);
}

/**
 * What an action names an element by: the record a card shows (that very element, or, when the
 * page holds a copy of it, the first element of its id holding the same values), or an id (the
 * first element with it). A record that no element holds as it was names the first element of
 * its id that differs from it only in the fields pages derive on their own (a thumbnail written
 * by a collaborator's page). Two collaborators who replace one element at once leave two elements
 * with its id: an action on a card must reach the element that card shows, never the other. A
 * record this page replaced since (see noteReplaced) names the record that replaced it.
 */
export type RecordRef<T> = T | string;

/** The records this page wrote in place of others, by the record each replaced. */
const successors = new WeakMap<object, unknown>();

/**
 * Notes that this page replaced the element `before` by `after`: a reference to `before` (a clip
 * editor opened on it, a thumbnail on its way) names `after` from then on. A collaborator's
 * replacement is not followed: it may be one of two made at once.
 */
export function noteReplaced(before: unknown, after: unknown): void {
  if (typeof before === 'object' && before !== null && before !== after) successors.set(before, after);
}

/** The record that `ref` stands for now, after this page's replacements of it. */
export function latestRecord<T>(ref: T): T {
  let r: unknown = ref;
  for (let steps = 0; typeof r === 'object' && r !== null && successors.has(r) && steps < 1000; steps++) r = successors.get(r);
  return r as T;
}

/** Whether two values hold the same JSON data. */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameData((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

const idOf = (e: unknown): unknown => (e as Partial<WithId> | null)?.id;

/**
 * The places in `list` of the elements `refs` name (see RecordRef), ascending, each place once: a
 * reference whose element is gone (a collaborator replaced or removed it) names none. One pass
 * over the list, whatever the number of references.
 */
export function placesOfRecords<T extends WithId>(list: readonly unknown[], refs: readonly RecordRef<T>[]): number[] {
  const byObject = new Set<unknown>();
  const byId = new Set<string>();
  /** The records looked for by their values, by id: those the list does not hold as they are. */
  const byValues = new Map<string, T[]>();
  for (const ref of refs) {
    if (typeof ref === 'string') byId.add(ref);
    else byObject.add(latestRecord(ref));
  }
  const places: number[] = [];
  const taken = new Set<unknown>();
  list.forEach((e, i) => {
    if (byObject.has(e) && !taken.has(e)) {
      taken.add(e);
      places.push(i);
    }
  });
  for (const ref of byObject) {
    if (taken.has(ref)) continue;
    const id = (ref as T).id;
    const same = byValues.get(id);
    if (same) same.push(ref as T);
    else byValues.set(id, [ref as T]);
  }
  if (byId.size === 0 && byValues.size === 0) return places;
  const found = new Set(places);
  list.forEach((e, i) => {
    const id = idOf(e);
    if (typeof id !== 'string' || found.has(i)) return;
    if (byId.delete(id)) {
      places.push(i);
      return;
    }
    const same = byValues.get(id);
    const at = same ? same.findIndex((r) => sameData(r, e)) : -1;
    if (at < 0) return;
    same!.splice(at, 1);
    if (same!.length === 0) byValues.delete(id);
    places.push(i);
    found.add(i);
  });
  // A record no element holds as it was may have been replaced by a collaborator's page writing
  // only what every page derives on its own: it names the first element of its id that differs
  // from it in those fields alone, from then on (an action that replaces that element in turn
  // notes its own record as the next).
  if (byValues.size > 0) {
    list.forEach((e, i) => {
      const id = idOf(e);
      if (typeof id !== 'string' || found.has(i)) return;
      const same = byValues.get(id);
      const at = same ? same.findIndex((r) => sameRecord(r, e)) : -1;
      if (at < 0) return;
      noteReplaced(same![at], e);
      same!.splice(at, 1);
      if (same!.length === 0) byValues.delete(id);
      places.push(i);
      found.add(i);
    });
  }
  return places.sort((x, y) => x - y);
}

/**
 * Fields of a record that a page derives on its own from the others (a picture of a clip's range
 * or of a file, and the element such a copy was made from, see library/removalMarks.ts) and writes
 * without the user asking, and the name of the element a record replaced: a record that differs
 * from another in these alone is the same record.
 */
const DERIVED_FIELDS: ReadonlySet<string> = new Set(['thumbnail', 'derivedFrom', REPLACES]);

/** Whether two records hold the same data apart from their derived fields. */
function sameRecord(a: unknown, b: unknown): boolean {
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null || Array.isArray(a) || Array.isArray(b)) return false;
  const own = (r: object) => Object.keys(r).filter((k) => !DERIVED_FIELDS.has(k));
  const ka = own(a);
  if (ka.length !== own(b).length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && sameData((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

/** The place of the element `ref` names (see RecordRef), or -1 when it is gone. */
export function placeOfRecord<T extends WithId>(array: Y.Array<T>, ref: RecordRef<T>): number {
  return placesOfRecords(array.toArray(), [ref])[0] ?? -1;
}

/** Rule 1: appends whole elements in one transaction. */
export function pushElements<T>(doc: Y.Doc, array: Y.Array<T>, elements: T[]): void {
  if (elements.length === 0) return;
  // A new element replaces none: a record copied from another does not name what that one replaced.
  transactLocal(doc, () => array.push(elements.map(withoutReplaces)));
}

/**
 * Rule 2: replaces the element `ref` names (see RecordRef) by the one `update` makes of it (read
 * at write time), in one transaction, naming the element it replaced (`replaceElement`). An
 * element that is gone changes nothing; gives the record written, or undefined.
 */
export function replaceById<T extends WithId>(
  doc: Y.Doc,
  array: Y.Array<T>,
  ref: RecordRef<T>,
  update: (current: T) => T,
): T | undefined {
  const index = placeOfRecord(array, ref);
  if (index < 0) return undefined;
  const current = array.get(index);
  const next = update(current);
  let written = next;
  transactLocal(doc, () => {
    written = replaceElement(array, index, next);
  });
  noteReplaced(current, written);
  return written;
}

/** Rule 5: sets several keys of a map in one transaction. */
export function setMapKeys(doc: Y.Doc, map: Y.Map<unknown>, entries: Record<string, unknown>): void {
  transactLocal(doc, () => {
    for (const [k, v] of Object.entries(entries)) map.set(k, v);
  });
}
