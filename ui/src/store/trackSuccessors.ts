// Which element of a timeline's track array took the place of another. Every change of a track
// replaces its element (a delete and an insert of the new whole element at its place), and two
// collaborators who change one track at once leave two elements with its id. Whoever holds on to
// one of them (the lane a clip was picked on, a drag) follows its replacements here, so it keeps to
// that element even while others are inserted or removed in front of it.
//
// A writer that replaces the element at index i inserts the new element right after the live
// element before it: the new element's origin is that left neighbour and its right origin the
// element next to it then, so the element it replaced is the first one, from its right origin on,
// that was live for the writer. Inserts of one writer with one right origin (one after the other)
// replaced the live elements from there in turn. What was live for a writer is read from what the
// transaction deleted and, for elements deleted before it, from whether the writer had seen the
// transaction that deleted them. Where that cannot be told, no successor is noted: a hold on the
// element then resolves to an element no longer in the document, that is, to nothing.

import * as Y from 'yjs';
import { isRecord } from './storage';

/** What every element of one line of replacements resolves to: the element that stands for them now. */
interface Hold {
  latest: object;
}

/**
 * Each element that was replaced, and the latest one, to the hold of its line. A look-up is one
 * step, and an element between the first held one and the latest is kept by nothing here.
 */
const holds = new WeakMap<object, Hold>();

/** The element that now stands for `element`: itself, or the latest of its replacements. */
export function latestElement(element: object): object {
  return holds.get(element)?.latest ?? element;
}

/** The elements a look-up of `element` passes before it gives its answer (for tests: at most one). */
export function lookupPath(element: object): object[] {
  const hold = holds.get(element);
  return hold && hold.latest !== element ? [hold.latest] : [];
}

function follow(old: object, next: object): void {
  let hold = holds.get(old);
  if (hold) hold.latest = next;
  else {
    hold = { latest: next };
    holds.set(old, hold);
  }
  holds.set(next, hold);
}

// Elements of a track array: one place in an item (an item may hold several elements in a row).

interface Place {
  item: Y.Item;
  at: number;
}

const clockOf = (p: Place) => p.item.id.clock + p.at;
const keyOf = (client: number, clock: number) => `${client}:${clock}`;
const placeKey = (p: Place) => keyOf(p.item.id.client, clockOf(p));
const idKey = (id: Y.ID) => keyOf(id.client, id.clock);

function nextPlace(p: Place): Place | null {
  if (p.at + 1 < p.item.length) return { item: p.item, at: p.at + 1 };
  return p.item.right ? { item: p.item.right, at: 0 } : null;
}

function prevPlace(p: Place): Place | null {
  if (p.at > 0) return { item: p.item, at: p.at - 1 };
  return p.item.left ? { item: p.item.left, at: p.item.left.length - 1 } : null;
}

/** The origin of the element at `p`: the element before it within its item, else the item's. */
const originOf = (p: Place): Y.ID | null => (p.at > 0 ? Y.createID(p.item.id.client, clockOf(p) - 1) : p.item.origin);

function placeOf(store: Y.Doc['store'], id: Y.ID): Place | null {
  const structs = store.clients.get(id.client);
  if (!structs || structs.length === 0) return null;
  const last = structs[structs.length - 1]!;
  if (id.clock >= last.id.clock + last.length) return null;
  const struct = structs[Y.findIndexSS(structs, id.clock)];
  return struct instanceof Y.Item ? { item: struct, at: id.clock - struct.id.clock } : null;
}

/** The element at `p` while its content is still there (a removed element's until its transaction ends). */
function elementAt(p: Place): object | undefined {
  const content = p.item.content;
  if (!(content instanceof Y.ContentAny) && !(content instanceof Y.ContentJSON)) return undefined;
  const e: unknown = content.getContent()[p.at];
  return typeof e === 'object' && e !== null ? e : undefined;
}

const recordId = (e: object | undefined): string | undefined =>
  isRecord(e) && typeof e.id === 'string' ? e.id : undefined;

/**
 * Per document, the transactions that deleted elements of track arrays lately: each deleted
 * element to its record's id and the elements its transaction inserted there. It tells whether a
 * writer had seen a deletion, and which track an element that is gone was.
 */
interface Deleted {
  recordId: string | undefined;
  inserted: Y.ID[];
}
interface Deletions {
  by: Map<string, Deleted>;
  order: string[];
}
const deletions = new WeakMap<Y.Doc, Deletions>();
/** How many deleted elements the record keeps: those of the latest transactions. */
const KEPT_DELETIONS = 4096;

function noteDeletions(doc: Y.Doc, deleted: readonly Place[], inserted: Y.ID[]): void {
  let d = deletions.get(doc);
  if (!d) {
    d = { by: new Map(), order: [] };
    deletions.set(doc, d);
  }
  for (const p of deleted) {
    const key = placeKey(p);
    if (!d.by.has(key)) d.order.push(key);
    d.by.set(key, { recordId: recordId(elementAt(p)), inserted });
  }
  if (d.order.length > KEPT_DELETIONS) {
    for (const key of d.order.splice(0, d.order.length - KEPT_DELETIONS)) d.by.delete(key);
  }
}

/** What one writer of a transaction knew when it inserted its elements. */
interface Knowledge {
  /** The highest clock of each client among the elements its inserts name as neighbours. */
  known: Map<number, number>;
  /** Elements of other clients that lie between the neighbours an insert named: unseen by it. */
  unseen: Set<string>;
}

function knowledgeOf(inserted: readonly Place[], writer: number): Knowledge {
  const known = new Map<number, number>();
  const unseen = new Set<string>();
  const see = (id: Y.ID | null) => {
    if (id && (known.get(id.client) ?? -1) < id.clock) known.set(id.client, id.clock);
  };
  for (const p of inserted) {
    const origin = originOf(p);
    const right = p.item.rightOrigin;
    see(origin);
    see(right);
    for (let q = prevPlace(p); q && !(origin && q.item.id.client === origin.client && clockOf(q) === origin.clock); q = prevPlace(q)) {
      if (q.item.id.client !== writer) unseen.add(placeKey(q));
    }
    for (let q = nextPlace(p); q && !(right && q.item.id.client === right.client && clockOf(q) === right.clock); q = nextPlace(q)) {
      if (q.item.id.client !== writer) unseen.add(placeKey(q));
    }
  }
  return { known, unseen };
}

/** The elements a transaction inserted (clock order per client) and the older ones it removed, by array. */
interface Changes {
  inserted: Place[];
  removed: Place[];
}
const changesByTransaction = new WeakMap<Y.Transaction, Map<unknown, Changes>>();

/** `Changes` of every array a transaction touched, gathered in one pass over what it wrote. */
function changesOf(tr: Y.Transaction): Map<unknown, Changes> {
  const known = changesByTransaction.get(tr);
  if (known) return known;
  const out = new Map<unknown, Changes>();
  const of = (item: Y.Item) => {
    let c = out.get(item.parent);
    if (!c) {
      c = { inserted: [], removed: [] };
      out.set(item.parent, c);
    }
    return c;
  };
  const store = tr.doc.store;
  const before = (client: number) => tr.beforeState.get(client) ?? 0;
  tr.afterState.forEach((after, client) => {
    const from = before(client);
    const structs = store.clients.get(client);
    if (after <= from || !structs) return;
    for (let i = Y.findIndexSS(structs, from); i < structs.length; i++) {
      const s = structs[i];
      if (!(s instanceof Y.Item) || s.parentSub !== null) continue;
      const list = of(s).inserted;
      for (let at = Math.max(0, from - s.id.clock); at < s.length; at++) list.push({ item: s, at });
    }
  });
  tr.deleteSet.clients.forEach((ranges, client) => {
    const structs = store.clients.get(client);
    if (!structs) return;
    for (const r of ranges) {
      const end = Math.min(r.clock + r.len, before(client));
      if (r.clock >= end) continue;
      for (let i = Y.findIndexSS(structs, r.clock); i < structs.length && structs[i]!.id.clock < end; i++) {
        const s = structs[i];
        if (!(s instanceof Y.Item) || s.parentSub !== null) continue;
        const list = of(s).removed;
        for (let at = Math.max(0, r.clock - s.id.clock); at < s.length && s.id.clock + at < end; at++) list.push({ item: s, at });
      }
    }
  });
  changesByTransaction.set(tr, out);
  return out;
}

/**
 * Notes the replacements a transaction made in one track array: for each element it removed, the
 * element inserted in its place, where that can be told. Runs after the transaction's observers,
 * before its removed elements' content is dropped.
 */
export function followTrackReplaces(tr: Y.Transaction, type: Y.AbstractType<Y.YEvent<any>>): void {
  const store = tr.doc.store;
  const before = (client: number) => tr.beforeState.get(client) ?? 0;
  const isNew = (p: Place) => clockOf(p) >= before(p.item.id.client);

  const changes = changesOf(tr).get(type);
  if (!changes || changes.removed.length === 0) return;
  const { inserted, removed } = changes;

  // The inserts of each writer with one right origin, in the order they were made.
  const runs = new Map<string, Place[]>();
  for (const p of inserted) {
    const right = p.item.rightOrigin;
    if (!right) continue; // inserted at the end: it replaced nothing
    const key = `${p.item.id.client}/${idKey(right)}`;
    const run = runs.get(key);
    if (run) run.push(p);
    else runs.set(key, [p]);
  }

  const record = deletions.get(tr.doc)?.by;
  const knowledge = new Map<number, Knowledge>();
  const knowledgeOfWriter = (writer: number) => {
    let k = knowledge.get(writer);
    if (!k) {
      k = knowledgeOf(inserted.filter((p) => p.item.id.client === writer), writer);
      knowledge.set(writer, k);
    }
    return k;
  };
  /**
   * For an element deleted before this transaction, found where a writer's inserts replaced
   * elements: whether it was live for the writer ('replaced'), already gone for it ('skip'), or
   * cannot be told ('unknown').
   */
  const seenDeleted = (p: Place, writer: number, rightOrigin: Y.ID): 'replaced' | 'skip' | 'unknown' => {
    if (writer === tr.doc.clientID) return 'skip'; // the page's own write: it had seen every deletion it applied
    const by = record?.get(placeKey(p))?.inserted;
    if (!by) return 'skip'; // deleted long ago, before the writer's time
    if (by.length === 0) return 'unknown';
    const k = knowledgeOfWriter(writer);
    const seen = (id: Y.ID) => id.client === writer || (k.known.get(id.client) ?? -1) >= id.clock;
    if (by.some((id) => k.unseen.has(idKey(id)))) {
      // The writer had not seen that deletion: the element was live for it if it knew the element.
      const client = p.item.id.client;
      const clock = clockOf(p);
      const knewIt = (client === rightOrigin.client && clock === rightOrigin.clock) || client === writer || (k.known.get(client) ?? -1) >= clock;
      return knewIt ? 'replaced' : 'unknown';
    }
    return by.some(seen) ? 'skip' : 'unknown';
  };

  // Each run replaced the elements live for its writer from its right origin on, one each, and
  // each the element with its own record's id (a replacement keeps the id): an element with
  // another id was not one of them, whether it was deleted before or after.
  const claims = new Map<string, { by: Place; count: number }>();
  for (const run of runs.values()) {
    const writer = run[0]!.item.id.client;
    const rightOrigin = run[0]!.item.rightOrigin!;
    let p = placeOf(store, rightOrigin);
    let i = 0;
    while (p && i < run.length) {
      const mine = run[i]!;
      if (p.item.deleted) {
        const now = isNew(p) || Y.isDeleted(tr.deleteSet, Y.createID(p.item.id.client, clockOf(p)));
        const was = now ? recordId(elementAt(p)) : record?.get(placeKey(p))?.recordId;
        const wanted = recordId(elementAt(mine));
        if (was === undefined || wanted === undefined || was === wanted) {
          const seen = now ? 'replaced' : seenDeleted(p, writer, rightOrigin);
          if (seen === 'unknown') break;
          if (seen === 'replaced') {
            const key = placeKey(p);
            const claim = claims.get(key);
            if (claim) claim.count++;
            else claims.set(key, { by: mine, count: 1 });
            i++;
          }
        }
      }
      p = nextPlace(p);
    }
  }

  // A removed element's successor, through any element inserted and replaced again meanwhile.
  const successor = (p: Place): Place | undefined => {
    let at: Place | undefined = p;
    for (let steps = 0; at && steps <= inserted.length; steps++) {
      const claim = claims.get(placeKey(at));
      if (!claim || claim.count !== 1) return undefined;
      at = claim.by;
      if (!at.item.deleted) return at;
    }
    return undefined;
  };
  for (const p of removed) {
    const old = elementAt(p);
    const next = successor(p);
    const element = next && elementAt(next);
    if (old && element) follow(old, element);
  }
  noteDeletions(
    tr.doc,
    [...removed, ...inserted.filter((p) => p.item.deleted)],
    inserted.map((p) => Y.createID(p.item.id.client, clockOf(p))),
  );
}
