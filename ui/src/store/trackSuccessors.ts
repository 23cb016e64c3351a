// Which element of a timeline's track array took the place of another. Every change of a track
// replaces its element (a delete and an insert of the new whole element in one transaction), and
// two collaborators who change one track at once leave two elements with its id. Whoever holds on
// to one of them (the lane a clip was picked on, a drag) follows its replacements here, so it keeps
// to that element even while others are inserted or removed in front of it.

import * as Y from 'yjs';
import { isRecord } from './storage';

/** Each replaced element to the one that took its place. */
const successors = new WeakMap<object, object>();

/**
 * Notes the replacements a transaction made in one track array: the elements it removed and those
 * it added, paired in list order among the elements of each track id. Runs after the transaction's
 * observers, before its removed elements' content is dropped.
 */
export function followTrackReplaces(tr: Y.Transaction, type: Y.AbstractType<Y.YEvent<any>>): void {
  const removed = new Map<string, object[]>();
  const added = new Map<string, object[]>();
  const note = (into: Map<string, object[]>, element: unknown) => {
    if (!isRecord(element) || typeof element.id !== 'string') return;
    const list = into.get(element.id);
    if (list) list.push(element);
    else into.set(element.id, [element]);
  };
  for (let item = type._start; item !== null; item = item.right) {
    if (!item.countable) continue;
    const isNew = item.id.clock >= (tr.beforeState.get(item.id.client) ?? 0);
    const gone = item.deleted && Y.isDeleted(tr.deleteSet, item.id);
    if (isNew === gone) continue; // untouched, or added and removed within the transaction
    for (const element of item.content.getContent()) note(isNew ? added : removed, element);
  }
  for (const [id, olds] of removed) {
    const news = added.get(id) ?? [];
    olds.forEach((old, i) => {
      const next = news[i];
      if (next) successors.set(old, next);
    });
  }
}

/** The element that now stands for `element`: itself, or the last of its replacements. */
export function latestElement(element: object): object {
  let e = element;
  for (let next = successors.get(e); next; next = successors.get(e)) e = next;
  return e;
}
