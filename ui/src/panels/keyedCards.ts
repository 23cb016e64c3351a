// The cards of a list drawn by key (see followRecordKeys): a card keeps its element while its
// record is replaced, so a click or a drag begun on it completes, and it acts on the record it
// shows now.

import { createMemo, type Accessor } from 'solid-js';
import { latestElement } from '../store/successors';
import { followRecordKeys, type RecordKeys } from './recordKeys';

/**
 * Follows the keys of the records `list` gives (the document's own elements; every record of the
 * list, not only those shown: a key stays with its record while a search or a folder hides it),
 * each through the replacements that name the element they replaced.
 */
export function keyedRecords<T extends { id: string }>(list: Accessor<readonly T[]>): Accessor<RecordKeys<T>> {
  const follow = followRecordKeys<T>(latestElement);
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
