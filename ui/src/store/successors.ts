// Which element of an array of whole records took the place of another. Every change of a record
// (a track, a library clip or folder, a timeline entry, a media asset or folder, a node graph)
// replaces its element, and two collaborators who change one record at once leave two elements
// with its id. Whoever holds on to one of them (a card's key, the lane a clip was picked on, a drag)
// follows its replacements here, so it keeps to that element even while others are inserted or
// removed in front of it.
//
// Elements are named by the document's own identity of them: the id (client and clock) the CRDT
// library gave the element when it was inserted. A writer records which element it replaced when
// it writes the replacement: the new record names the old one's id in `replaces` (a field the
// readers of tracks leave out, and every writer sets afresh), and a single replacement
// (`replaceElement`) goes in right after the old element, so that the old one is the new one's
// origin. The origin travels with the element even once it is removed again and its record dropped
// (a reconnect merges a writer's separate edits, and an element inserted and removed within one
// update arrives without its record); the field names the element replaced wherever the record is
// there to read (a move of many records writes their replacements together, see moveRuns.ts).
//
// A hold follows its element's chain of replacements: it stands for the one element of that chain
// still in the document. Where two writers replaced one element, and both copies are there, it
// stands for none; so it does where the element was replaced without that record (a writer from
// before these records) or removed. It never passes to an element outside the chain.

import * as Y from 'yjs';
import { REPLACES } from './docShapes';
import { isRecord } from './storage';

const keyOf = (client: number, clock: number) => `${client}:${clock}`;
const idKey = (id: Y.ID) => keyOf(id.client, id.clock);

/** An element inserted right after another, as its replacement (`sure`), or arrived without its record. */
interface Kid {
  id: Y.ID;
  sure: boolean;
}
/** Per document: the elements inserted as each element's replacements (or of unknown kind), by its id. */
interface Lineage {
  kids: Map<string, Kid[]>;
  /**
   * The writers (client ids) seen recording what they replaced. Of an element that arrived without
   * its record only such a writer's is taken as a replacement: a writer from before these records
   * inserted its replacement after the live element in front of the one it replaced, which may be
   * another record of the same id.
   */
  recorders: Set<number>;
}
const lineages = new WeakMap<Y.Doc, Lineage>();
/**
 * How many replaced elements the lineage keeps the replacements of: those replaced last. A hold
 * taken before that many further replacements (of any record) stands for nothing.
 */
const KEPT_REPLACED = 1 << 16;

/** Each element seen inserted into a followed array: its document and id. */
const ids = new WeakMap<object, { doc: Y.Doc; id: Y.ID }>();
/** The arrays whose elements from before the first transaction followed here were noted. */
const arraysSeen = new WeakSet<object>();

/** Notes the id of every element an array holds: once, when a transaction first touches it here. */
function noteHeld(doc: Y.Doc, type: Y.AbstractType<Y.YEvent<any>>): void {
  if (arraysSeen.has(type)) return;
  arraysSeen.add(type);
  for (let item = type._start; item !== null; item = item.right) {
    const records = recordsOf(item);
    if (!records) continue;
    records.forEach((record, at) => {
      walked++;
      if (typeof record === 'object' && record !== null) ids.set(record, { doc, id: Y.createID(item.id.client, item.id.clock + at) });
    });
  }
}

/** How many elements the follower has visited (for tests: the work an update or a look-up costs). */
let walked = 0;
export const placesWalked = (): number => walked;

/** The item holding the element with `id`, and its place in it; null when the document has none. */
function placeOf(doc: Y.Doc, id: Y.ID): { item: Y.Item; at: number } | null {
  const structs = doc.store.clients.get(id.client);
  if (!structs || structs.length === 0) return null;
  const last = structs[structs.length - 1]!;
  if (id.clock >= last.id.clock + last.length) return null;
  const struct = structs[Y.findIndexSS(structs, id.clock)];
  return struct instanceof Y.Item ? { item: struct, at: id.clock - struct.id.clock } : null;
}

/** The records an item holds, while it holds them (a removed item's until its transaction ends). */
function recordsOf(item: Y.Item): readonly unknown[] | null {
  const c = item.content;
  return c instanceof Y.ContentAny || c instanceof Y.ContentJSON ? (c.getContent() as unknown[]) : null;
}

const recordId = (e: unknown): string | undefined => (isRecord(e) && typeof e.id === 'string' ? e.id : undefined);

/** The element an id key (`client:clock`) names, as an id; undefined for a key of another form. */
function idOfKey(key: unknown): Y.ID | undefined {
  if (typeof key !== 'string') return undefined;
  const m = /^(\d+):(\d+)$/.exec(key);
  return m ? Y.createID(Number(m[1]), Number(m[2])) : undefined;
}

/** `record` as the replacement of the element whose id key is `replaced`. */
export const replacementOf = <T extends object>(record: T, replaced: string): T => ({ ...record, [REPLACES]: replaced });

/** `record` without the name of an element it replaced (a record written anew, not as a replacement). */
export function withoutReplaces<T>(record: T): T {
  if (!isRecord(record) || !(REPLACES in record)) return record;
  const { [REPLACES]: _replaced, ...fields } = record as Record<string, unknown>;
  return fields as T;
}

/** The id keys of the elements at `places` (ascending) of `list`, in order: one walk over the array. */
export function elementKeys(list: Y.Array<unknown>, places: readonly number[]): string[] {
  const out: string[] = [];
  let at = 0;
  let p = 0;
  for (let item = list._start; item !== null && p < places.length; item = item.right) {
    if (!item.countable || item.deleted) continue;
    for (; p < places.length && places[p]! < at + item.length; p++) out.push(keyOf(item.id.client, item.id.clock + places[p]! - at));
    at += item.length;
  }
  if (p < places.length) throw new RangeError(`no element at ${places[p]}`);
  return out;
}

/**
 * Replaces the element at `index` of an array of whole records by `next`, recording which element
 * it replaced: `next` goes in right after it (its origin) with that element's id in `replaces`, and
 * the old element is removed. Run inside the writer's transaction; gives the record written.
 */
export function replaceElement<T extends object>(list: Y.Array<T>, index: number, next: T): T {
  const old = Y.createRelativePositionFromTypeIndex(list, index).item;
  if (!old) throw new RangeError(`no element at ${index}`);
  const written = replacementOf(next, idKey(old));
  list.insert(index + 1, [written]);
  list.delete(index, 1);
  return written;
}

/** The elements each transaction inserted into top-level arrays, by array: one pass per transaction. */
const insertedByTransaction = new WeakMap<Y.Transaction, Map<unknown, Y.Item[]>>();

function insertedOf(tr: Y.Transaction): Map<unknown, Y.Item[]> {
  const known = insertedByTransaction.get(tr);
  if (known) return known;
  const out = new Map<unknown, Y.Item[]>();
  tr.afterState.forEach((after, client) => {
    const from = tr.beforeState.get(client) ?? 0;
    const structs = tr.doc.store.clients.get(client);
    if (after <= from || !structs) return;
    for (let i = Y.findIndexSS(structs, from); i < structs.length; i++) {
      const s = structs[i];
      if (!(s instanceof Y.Item) || s.parentSub !== null) continue;
      const list = out.get(s.parent);
      if (list) list.push(s);
      else out.set(s.parent, [s]);
    }
  });
  insertedByTransaction.set(tr, out);
  return out;
}

/**
 * Notes what a transaction inserted into one array of whole records: each element's id, and under
 * each element the elements that may be its replacements. One whose record is there is one where
 * the record names an element of the same array in `replaces`; one that arrived without its record
 * (inserted and removed again within the update) may be the replacement of the element right
 * before it (its origin), and a look-up judges it by its writer (`latestElement`). One pass over
 * the elements inserted. Runs before the transaction's observers (which copy the records to the
 * page), while its removed elements' records are still there.
 */
export function followReplaces(tr: Y.Transaction, type: Y.AbstractType<Y.YEvent<any>>): void {
  noteHeld(tr.doc, type);
  const items = insertedOf(tr).get(type);
  if (!items) return;
  let lineage = lineages.get(tr.doc);
  if (!lineage) lineages.set(tr.doc, (lineage = { kids: new Map(), recorders: new Set() }));
  const { kids, recorders } = lineage;
  for (const item of items) {
    const records = recordsOf(item);
    const first = Math.max(0, (tr.beforeState.get(item.id.client) ?? 0) - item.id.clock);
    for (let at = first; at < item.length; at++) {
      walked++;
      const id = Y.createID(item.id.client, item.id.clock + at);
      const record = records?.[at];
      if (typeof record === 'object' && record !== null) ids.set(record, { doc: tr.doc, id });
      let replaced: string;
      if (records) {
        const named = isRecord(record) ? idOfKey(record[REPLACES]) : undefined;
        const p = named && placeOf(tr.doc, named);
        if (!p || p.item.parent !== item.parent) continue;
        replaced = idKey(named);
        recorders.add(item.id.client);
      } else {
        const origin = at > 0 ? Y.createID(item.id.client, item.id.clock + at - 1) : item.origin;
        if (!origin) continue;
        replaced = idKey(origin);
      }
      const kid = { id, sure: records !== null };
      const list = kids.get(replaced);
      if (list) list.push(kid);
      else kids.set(replaced, [kid]);
    }
  }
  if (kids.size > KEPT_REPLACED) {
    for (const key of kids.keys()) {
      kids.delete(key);
      if (kids.size <= KEPT_REPLACED) break;
    }
  }
}

/**
 * An element of a held chain that a later look-up goes on from: one still there or removed without
 * a replacement yet, or one removed with only elements of unknown kind after it (`seen` of them
 * looked at already), whose replacement may still come. An element with a recorded replacement is
 * passed for good: a replacement of it that comes later was made by another writer at the same time.
 */
interface End {
  id: Y.ID;
  seen: number;
  /** An element of unknown kind from a writer not yet seen recording what it replaced: taken once it is. */
  doubtful?: boolean;
}
/** Per held element, where its chain stood at the last look-up. */
const ends = new WeakMap<object, End[]>();

/**
 * The element that now stands for `element`: itself while it is there, else the one element of
 * its chain of recorded replacements that is still in the document, with its record's id. Where
 * there is none, or more than one (two writers replaced one element), `element` itself, which is
 * then no longer in the document.
 */
export function latestElement(element: object): object {
  const known = ids.get(element);
  if (!known) return element;
  const { doc } = known;
  const last = ends.get(element) ?? [{ id: known.id, seen: 0 }];
  // Most look-ups find the chain where the last one left it: at one element, still there.
  if (last.length === 1 && !last[0]!.doubtful) {
    const p = placeOf(doc, last[0]!.id);
    const record = p && !p.item.deleted ? recordsOf(p.item)?.[p.at] : undefined;
    if (typeof record === 'object' && record !== null) {
      walked++;
      return recordId(record) === recordId(element) ? record : element;
    }
  }
  const lineage = lineages.get(doc);
  const wanted = recordId(element);
  const trusted = (id: Y.ID) => lineage?.recorders.has(id.client) === true;
  const next: End[] = [];
  const live: object[] = [];
  /** The removed elements walked, each with the one it was reached from, and whether it leads to an element of that id there now. */
  const walkedBy: Array<{ up: number; leads: boolean }> = [];
  /** Removed elements with only elements of unknown kind after them: gone on from unless one of those leads to that id. */
  const watched: Array<{ at: number; end: End }> = [];
  const todo = last.map((end) => ({ end, up: -1 }));
  for (let step = todo.pop(); step !== undefined; step = todo.pop()) {
    walked++;
    const { end, up } = step;
    if (end.doubtful && !trusted(end.id)) {
      next.push(end);
      continue;
    }
    const p = placeOf(doc, end.id);
    if (!p) continue;
    if (!p.item.deleted) {
      // Another record inserted after an element of the chain (an element of unknown kind) is no part of it.
      const record = recordsOf(p.item)?.[p.at];
      if (typeof record !== 'object' || record === null || recordId(record) !== wanted) continue;
      live.push(record);
      next.push({ id: end.id, seen: 0 });
      for (let i = up; i >= 0 && !walkedBy[i]!.leads; i = walkedBy[i]!.up) walkedBy[i]!.leads = true;
      continue;
    }
    const at = walkedBy.push({ up, leads: false }) - 1;
    const more = lineage?.kids.get(idKey(end.id)) ?? [];
    let replaced = false;
    for (let k = end.seen; k < more.length; k++) {
      const kid = more[k]!;
      replaced ||= kid.sure;
      if (kid.sure || trusted(kid.id)) todo.push({ end: { id: kid.id, seen: 0 }, up: at });
      else next.push({ id: kid.id, seen: 0, doubtful: true });
    }
    if (!replaced) watched.push({ at, end: { id: end.id, seen: more.length } });
  }
  for (const { at, end } of watched) if (!walkedBy[at]!.leads) next.push(end);
  ends.set(element, next);
  return live.length === 1 ? live[0]! : element;
}

/** The element a hold on `element` stands for now (`latestElement`), while it is there (`present`); else none. */
export function heldElement(element: object, present: (e: object) => boolean): object | undefined {
  const latest = latestElement(element);
  return present(latest) ? latest : undefined;
}
