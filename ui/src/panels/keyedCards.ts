// The cards of a list drawn by key (see followRecordKeys): a card keeps its element while its
// record is replaced, so a click or a drag begun on it completes, and it acts on the record it
// shows now.

import { createMemo, type Accessor } from 'solid-js';
import { followRecordKeys, type RecordKeys } from './recordKeys';

/**
 * Follows the keys of the records `list` gives (every record of the list, not only those shown:
 * a key stays with its record while a search or a folder hides it). `successor` leads from a
 * record to the one the page wrote in its place.
 */
export function keyedRecords<T extends { id: string }>(
  list: Accessor<readonly T[]>,
  successor?: (record: T) => unknown,
): Accessor<RecordKeys<T>> {
  const follow = followRecordKeys<T>(successor);
  return createMemo(() => follow(list()));
}

/**
 * The record a card drawn for `key` shows: the latest of its key, or the last one it showed once
 * the key is gone (the card is then on its way out).
 */
export function cardRecord<T extends object>(keyed: Accessor<RecordKeys<T>>, key: string): Accessor<T> {
  let last = keyed().recordOf.get(key)!;
  return () => {
    const now = keyed().recordOf.get(key);
    if (now !== undefined) last = now;
    return last;
  };
}
