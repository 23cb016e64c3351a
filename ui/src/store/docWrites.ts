// The writing rules every writer of the project documents follows: whole elements, one
// transaction per action, origin "local".

import type * as Y from 'yjs';

export const LOCAL_ORIGIN = 'local';

interface WithId {
  id: string;
}

/** Runs `fn` as one transaction of `doc` with the origin "local". */
export function transactLocal(doc: Y.Doc, fn: () => void): void {
  doc.transact(fn, LOCAL_ORIGIN);
}

export function indexById<T>(array: Y.Array<T>, id: string): number {
  const list = array.toArray();
  return list.findIndex((e) => (e as Partial<WithId> | null)?.id === id);
}

/** Rule 1: appends whole elements in one transaction. */
export function pushElements<T>(doc: Y.Doc, array: Y.Array<T>, elements: T[]): void {
  if (elements.length === 0) return;
  transactLocal(doc, () => array.push(elements));
}

/**
 * Rule 2: replaces the element with `id` by the one `update` makes of it (read at write time),
 * in one transaction. An unknown id changes nothing; returns whether it wrote.
 */
export function replaceById<T extends WithId>(
  doc: Y.Doc,
  array: Y.Array<T>,
  id: string,
  update: (current: T) => T,
): boolean {
  const index = indexById(array, id);
  if (index < 0) return false;
  const next = update(array.get(index));
  transactLocal(doc, () => {
    array.delete(index, 1);
    array.insert(index, [next]);
  });
  return true;
}

/** Rule 5: sets several keys of a map in one transaction. */
export function setMapKeys(doc: Y.Doc, map: Y.Map<unknown>, entries: Record<string, unknown>): void {
  transactLocal(doc, () => {
    for (const [k, v] of Object.entries(entries)) map.set(k, v);
  });
}
