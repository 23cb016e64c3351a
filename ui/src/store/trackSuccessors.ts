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
//
// One update may carry several transactions of several writers (a reconnect, a relay): each
// writer's inserts are followed one by one in the order it made them, a writer's after those of
// the others it had seen, and an element one of them replaced was gone for every later one that
// had seen that replacement. An element inserted and removed again within the update arrives
// without its record; it takes the id of the element it replaced or of the one that replaced it.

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

/**
 * The element a hold on `element` stands for now: the latest of its replacements while that is
 * there (`present`). When its successor could not be told and the hold was taken while its track
 * had one element (`sole`), the one element with the track's id among `elements` (the track
 * arrays' now), when there is exactly one: every element with that id then stands for the one held.
 * Else none.
 */
export function heldElement(
  element: object,
  sole: boolean,
  present: (e: object) => boolean,
  elements: () => readonly unknown[],
): object | undefined {
  const latest = latestElement(element);
  if (present(latest)) return latest;
  const id = recordId(element);
  if (!sole || id === undefined) return undefined;
  const same = elements().filter((e) => recordId(e as object) === id);
  return same.length === 1 && present(same[0] as object) ? (same[0] as object) : undefined;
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

/** How many steps from one element to a neighbour the searches here have taken (for tests: the work an update costs). */
let walked = 0;
export const placesWalked = (): number => walked;

function nextPlace(p: Place): Place | null {
  walked++;
  if (p.at + 1 < p.item.length) return { item: p.item, at: p.at + 1 };
  return p.item.right ? { item: p.item.right, at: 0 } : null;
}

function prevPlace(p: Place): Place | null {
  walked++;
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
 * Per document, the elements of track arrays deleted lately: each to its record's id, the elements
 * that replaced it, and the elements its update inserted there. It tells whether a writer had seen
 * a deletion, and which track an element that is gone was.
 */
interface Deleted {
  recordId: string | undefined;
  /**
   * The elements taken to have been inserted in its place: one, or several where writers replaced
   * it at once (each had it live and removed it). Whoever had seen one of them had seen it removed.
   */
  by: Y.ID[];
  inserted: Y.ID[];
}
interface Deletions {
  by: Map<string, Deleted>;
  order: string[];
}
const deletions = new WeakMap<Y.Doc, Deletions>();
/** How many deleted elements the record keeps: those of the latest transactions. */
const KEPT_DELETIONS = 4096;
/** How many recorded replacements a check of what a writer knew follows from one element. */
const REPLACEMENT_STEPS = 16;
/** How many elements on each side of an insert, up to the neighbours it named, are marked unseen by its writer. */
const MARKED_STEPS = 64;

function noteDeletions(doc: Y.Doc, deleted: ReadonlyArray<{ p: Place; recordId: string | undefined; by: Y.ID[] }>, inserted: Y.ID[]): void {
  let d = deletions.get(doc);
  if (!d) {
    d = { by: new Map(), order: [] };
    deletions.set(doc, d);
  }
  for (const { p, recordId, by } of deleted) {
    const key = placeKey(p);
    if (!d.by.has(key)) d.order.push(key);
    d.by.set(key, { recordId, by, inserted });
  }
  if (d.order.length > KEPT_DELETIONS) {
    for (const key of d.order.splice(0, d.order.length - KEPT_DELETIONS)) d.by.delete(key);
  }
}

/**
 * Per document, the clock ranges of its own client's transactions that wrote to a track array, in
 * the order made. The page sends each of its transactions whole, so a peer that had one element of
 * such a transaction had the elements after it in that transaction too, as far as none of them
 * waited for an element of another client (which a relay may have held back, splitting it).
 */
interface OwnWrites {
  client: number;
  starts: number[];
  ends: number[];
}
const ownWrites = new WeakMap<Y.Doc, OwnWrites>();
/** How many of the page's own transactions are kept: the latest. */
const KEPT_WRITES = 4096;

function noteOwnWrite(tr: Y.Transaction): void {
  const client = tr.doc.clientID;
  const start = tr.beforeState.get(client) ?? 0;
  const end = tr.afterState.get(client) ?? 0;
  if (end <= start) return;
  let w = ownWrites.get(tr.doc);
  if (!w || w.client !== client) ownWrites.set(tr.doc, (w = { client, starts: [], ends: [] }));
  // Noted once for each array the transaction wrote to.
  if (w.ends.length > 0 && w.ends[w.ends.length - 1]! >= end) return;
  w.starts.push(start);
  w.ends.push(end);
  if (w.starts.length > 2 * KEPT_WRITES) {
    w.starts.splice(0, KEPT_WRITES);
    w.ends.splice(0, KEPT_WRITES);
  }
}

/**
 * Whether a peer that had every element of `id`'s client up to clock `known` had `id` too: `id` is
 * of one of the page's own transactions that began at or before `known`, and every element of that
 * client after `known` up to `id` rests only on earlier elements of that client (its neighbours
 * then), so nothing can have held it back while those before it arrived.
 */
function hadWithOwnWrite(doc: Y.Doc, id: Y.ID, known: number): boolean {
  const w = ownWrites.get(doc);
  if (!w || id.client !== w.client || known < 0 || known >= id.clock) return false;
  let lo = 0;
  let hi = w.starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (w.starts[mid]! <= id.clock) lo = mid + 1;
    else hi = mid;
  }
  const t = lo - 1;
  if (t < 0 || id.clock >= w.ends[t]! || w.starts[t]! > known) return false;
  const structs = doc.store.clients.get(id.client);
  if (!structs) return false;
  const own = (o: Y.ID | null, clock: number) => o === null || (o.client === id.client && o.clock < clock);
  for (let i = Y.findIndexSS(structs, known + 1), steps = 0; i < structs.length && structs[i]!.id.clock <= id.clock; i++, steps++) {
    const s = structs[i];
    if (steps >= MARKED_STEPS || !(s instanceof Y.Item)) return false;
    const parent = s.parent as Y.AbstractType<unknown> | null;
    if (!parent || parent._item !== null || !own(s.origin, s.id.clock) || !own(s.rightOrigin, s.id.clock)) return false;
  }
  return true;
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

/** What a writer knew when it made one insert: lower bounds read from the neighbours its inserts named. */
interface Insert {
  p: Place;
  writer: number;
  clock: number;
  /** The highest clock of each client among the neighbours named by this writer's inserts up to this one. */
  known: Map<number, number>;
  /** Set when not every element between the neighbours it named was marked unseen by it (`MARKED_STEPS`). */
  unseenPartly?: boolean;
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

  if (tr.local) noteOwnWrite(tr);
  const changes = changesOf(tr).get(type);
  // An update that removed nothing older may still carry elements inserted and removed within it:
  // they are noted as deleted like any other, or a writer that later replaces one of them, not
  // having seen its removal, would be taken to have replaced an element after it.
  if (!changes || (changes.removed.length === 0 && !changes.inserted.some((p) => p.item.deleted))) return;
  const { inserted, removed } = changes;
  const record = deletions.get(tr.doc)?.by;
  /** Whether a deleted element was deleted by this transaction (else before it). */
  const deletedNow = (p: Place) => isNew(p) || Y.isDeleted(tr.deleteSet, Y.createID(p.item.id.client, clockOf(p)));

  // Record ids: from the element's content, from the record of deletions, or taken over from the
  // element it replaced or that replaced it (an element inserted and removed within the update
  // arrives without its content).
  const inferred = new Map<string, string>();
  const idOf = (p: Place): string | undefined =>
    recordId(elementAt(p)) ?? inferred.get(placeKey(p)) ?? (p.item.deleted && !deletedNow(p) ? record?.get(placeKey(p))?.recordId : undefined);

  const idOfPlace = (p: Place) => Y.createID(p.item.id.client, clockOf(p));
  const claims = tr.local ? ownClaims() : updateClaims();

  /**
   * The page's own transaction: each insert, in the order made, replaced the first element from
   * its right origin on that the transaction had removed and no earlier insert replaced, of its
   * own id; an element still live before that ends the search.
   */
  function ownClaims(): Map<string, Place[]> {
    const out = new Map<string, Place[]>();
    for (const m of [...inserted].sort((x, y) => clockOf(x) - clockOf(y))) {
      const right = m.item.rightOrigin;
      if (!right) continue;
      const wanted = idOf(m);
      for (let p = placeOf(store, right); p; p = nextPlace(p)) {
        if (!p.item.deleted) {
          if (!isNew(p) || clockOf(p) < clockOf(m)) break;
          continue;
        }
        const key = placeKey(p);
        if (!deletedNow(p) || out.has(key)) continue;
        const was = idOf(p);
        if (was !== undefined && wanted !== undefined && was !== wanted) continue;
        out.set(key, [m]);
        break;
      }
    }
    return out;
  }

  /** A received update's: which inserts replaced which elements, where that can be told. */
  function updateClaims(): Map<string, Place[]> {
    // Each writer's inserts in the order it made them, with what it knew at each.
    const writers = new Map<number, Insert[]>();
    for (const p of inserted) {
      const writer = p.item.id.client;
      let list = writers.get(writer);
      if (!list) writers.set(writer, (list = []));
      list.push({ p, writer, clock: clockOf(p), known: new Map() });
    }
    /** Per writer, the elements of others lying between the neighbours one of its inserts named: unseen by it up to that insert's clock. */
    const unseenUntil = new Map<number, Map<string, number>>();
    for (const [writer, list] of writers) {
      list.sort((a, b) => a.clock - b.clock);
      const known = new Map<number, number>();
      const unseen = new Map<string, number>();
      unseenUntil.set(writer, unseen);
      // A writer that knew an element knew the elements it was inserted between, and every earlier
      // element of its client: what it knew is closed over those, within this array. Of an element
      // here before the update, the neighbours it names are followed at once (a walk that stops at
      // what is known already); this update's elements are scanned by client below.
      const scanned = new Map<number, number>();
      const raised: number[] = [];
      const walk: Array<Y.ID | null> = [];
      const see = (first: Y.ID | null) => {
        walk.push(first);
        for (let id = walk.pop(); id !== undefined; id = walk.pop()) {
          if (!id || (known.get(id.client) ?? -1) >= id.clock) continue;
          known.set(id.client, id.clock);
          raised.push(id.client);
          if (id.clock >= before(id.client)) continue;
          const p = placeOf(store, id);
          if (p && p.item.parent === type) walk.push(originOf(p), p.item.rightOrigin);
        }
      };
      const close = () => {
        for (let client = raised.pop(); client !== undefined; client = raised.pop()) {
          const structs = store.clients.get(client);
          if (!structs) continue;
          const upTo = Y.findIndexSS(structs, Math.min(known.get(client)!, structs[structs.length - 1]!.id.clock));
          // Only this update's elements: those already here were read when they came.
          const from = before(client) >= structs[structs.length - 1]!.id.clock + structs[structs.length - 1]!.length ? structs.length : Y.findIndexSS(structs, before(client));
          for (let i = Math.max(scanned.get(client) ?? 0, from); i <= upTo; i++) {
            const st = structs[i];
            if (!(st instanceof Y.Item) || st.parent !== type) continue;
            see(st.origin);
            see(st.rightOrigin);
          }
          scanned.set(client, Math.max(scanned.get(client) ?? 0, upTo + 1));
        }
      };
      for (const ins of list) {
        const origin = originOf(ins.p);
        const right = ins.p.item.rightOrigin;
        see(origin);
        see(right);
        if (ins.clock > 0) see(Y.createID(writer, ins.clock - 1));
        close();
        ins.known = new Map(known);
        const mark = (q: Place) => {
          if (q.item.id.client !== writer) unseen.set(placeKey(q), Math.max(unseen.get(placeKey(q)) ?? -1, ins.clock));
        };
        // Each side is walked a bounded number of steps, so that a long update's inserts piled at one
        // place cost no more than their number; past that, what the writer had not seen is not known.
        const isOrigin = (q: Place) => origin !== null && q.item.id.client === origin.client && clockOf(q) === origin.clock;
        const isRight = (q: Place) => right !== null && q.item.id.client === right.client && clockOf(q) === right.clock;
        let steps = 0;
        let q = prevPlace(ins.p);
        for (; q && !isOrigin(q) && steps < MARKED_STEPS; q = prevPlace(q), steps++) mark(q);
        if (q && !isOrigin(q)) ins.unseenPartly = true;
        steps = 0;
        q = nextPlace(ins.p);
        for (; q && !isRight(q) && steps < MARKED_STEPS; q = nextPlace(q), steps++) mark(q);
        if (q && !isRight(q)) ins.unseenPartly = true;
      }
    }

    /** Elements replaced within this update: by which inserts. */
    const claims = new Map<string, Place[]>();
    // The page's own transaction was made with everything the document held before it.
    const knewDirectly = (ins: Insert, id: Y.ID) =>
      (id.client === ins.writer && id.clock < ins.clock) ||
      (ins.known.get(id.client) ?? -1) >= id.clock ||
      (tr.local && ins.writer === tr.doc.clientID && id.clock < before(id.client));
    // A writer that knew an element which replaced another knew that one too (it was removed in the
    // transaction that inserted its replacement): the replacements recorded for elements removed
    // before this update, each of them where several writers replaced one at once, are followed a
    // few steps.
    const knewOf = (ins: Insert, id: Y.ID) => {
      const ahead = [id];
      for (let steps = 0; steps < REPLACEMENT_STEPS && steps < ahead.length; steps++) {
        const at = ahead[steps]!;
        if (knewDirectly(ins, at)) return true;
        const key = idKey(at);
        if (!claims.has(key) && record?.has(key)) ahead.push(...record.get(key)!.by);
      }
      return false;
    };
    const unseenBy = (ins: Insert, key: string) => (unseenUntil.get(ins.writer)?.get(key) ?? -1) >= ins.clock;

    /** Elements whose replacement cannot be told: no insert is taken to have replaced them. */
    const contested = new Set<string>();
    /**
     * Whether the element at `p` was live for the writer when it made `ins` ('live'), gone for it or
     * never seen by it ('gone'), or that cannot be told ('unknown').
     */
    const liveFor = (p: Place, ins: Insert): 'live' | 'gone' | 'unknown' => {
      const key = placeKey(p);
      if (contested.has(key)) return 'unknown';
      if (unseenBy(ins, key)) return 'gone';
      const seenInsert = knewOf(ins, idOfPlace(p)) || (ins.p.item.rightOrigin !== null && Y.compareIDs(ins.p.item.rightOrigin, idOfPlace(p)));
      if (!p.item.deleted) return seenInsert ? 'live' : 'gone';
      if (!deletedNow(p) && ins.writer === tr.doc.clientID) return 'gone'; // the page's own write: it had seen every deletion it applied
      // Replaced, within this update or before it (by one writer, or by several at once): gone for
      // the writer once it had seen one of its replacements. That holds too for an element that
      // reached the page already replaced by its own writer: one update may merge that writer's
      // separate edits (a reconnect), so another writer may have had it live meanwhile.
      const by = claims.get(key) ?? [];
      const earlier = record?.get(key);
      const replacers = by.map(idOfPlace);
      if (replacers.length === 0 && earlier && !deletedNow(p)) replacers.push(...earlier.by);
      if (replacers.length > 0) {
        if (replacers.some((id) => knewOf(ins, id))) return 'gone';
        if (replacers.every((id) => unseenBy(ins, idKey(id)))) return seenInsert ? 'live' : 'unknown';
        return 'unknown';
      }
      // Removed by this update and by no insert seen yet: by the writer's own replacement, where it
      // had seen it. Of an element of a client whose earlier elements the writer is known to have
      // had, while this one is not known to it, nothing is certain: it may have come after the
      // insert, and the writer have removed it later in the update (or another writer have). Unless
      // it came whole with one of those, in one of the page's own transactions.
      if (deletedNow(p)) {
        const known = ins.known.get(p.item.id.client) ?? -1;
        if (seenInsert || hadWithOwnWrite(tr.doc, idOfPlace(p), known)) return 'live';
        return !ins.unseenPartly && known < 0 ? 'live' : 'unknown';
      }
      if (!earlier) return 'gone'; // deleted long ago, before the writer's time
      if (earlier.inserted.length === 0) return 'unknown';
      if (earlier.inserted.some((id) => unseenBy(ins, idKey(id)))) return seenInsert ? 'live' : 'unknown';
      return earlier.inserted.some((id) => knewOf(ins, id)) ? 'gone' : 'unknown';
    };

    /** The element `ins` replaced: the first one from its right origin on that was live for its writer, with its own id. */
    const replacedBy = (ins: Insert): Place | undefined => {
      const right = ins.p.item.rightOrigin;
      if (!right) return undefined; // inserted at the end: it replaced nothing
      const wanted = idOf(ins.p);
      for (let p = placeOf(store, right); p; p = nextPlace(p)) {
        // A removed element of another track was not the one, whether it was live for the writer or not.
        const was = p.item.deleted ? idOf(p) : undefined;
        if (was !== undefined && wanted !== undefined && was !== wanted) continue;
        const live = liveFor(p, ins);
        if (live === 'unknown') return undefined;
        if (live === 'gone') continue;
        // Live for the writer and not deleted: the writer would have replaced an element before it.
        if (!p.item.deleted) return undefined;
        return p;
      }
      return undefined;
    };

    /** Which element each insert was taken to have replaced, and whether only because this update removed it. */
    const taken = new Map<Insert, { p: Place; assumed: boolean }>();
    // The writers' inserts, each writer's in its order and after the inserts of others it had seen.
    const claimAll = () => {
      claims.clear();
      inferred.clear();
      taken.clear();
      const lists = [...writers.values()];
      /** Per writer (as in `lists`), the place of its next insert. */
      const next = lists.map(() => 0);
      for (let left = inserted.length; left > 0; left--) {
        let chosen = -1;
        let fallback = -1;
        for (let w = 0; w < lists.length && chosen < 0; w++) {
          const head = lists[w]![next[w]!];
          if (!head) continue;
          if (fallback < 0) fallback = w;
          let waits = false;
          for (let v = 0; v < lists.length && !waits; v++) {
            const h = v === w ? undefined : lists[v]![next[v]!];
            waits = h !== undefined && knewOf(head, idOfPlace(h.p));
          }
          if (!waits) chosen = w;
        }
        const w = chosen >= 0 ? chosen : fallback;
        const ins = lists[w]![next[w]!]!;
        next[w]!++;
        const p = replacedBy(ins);
        if (!p) continue;
        const key = placeKey(p);
        const assumed = deletedNow(p) && !claims.has(key) && ins.writer !== tr.doc.clientID;
        taken.set(ins, { p, assumed });
        claims.set(key, [...(claims.get(key) ?? []), ins.p]);
        // An id is taken over only along a replacement that is more than assumed: an element the
        // writer had removed outright before would otherwise lend its track's id onwards. So would
        // an element removed before this update (by another), which the writer may have removed
        // outright too: that removal is not new to the page, and the update does not show it.
        if (assumed || !deletedNow(p)) continue;
        const was = idOf(p);
        const now = idOf(ins.p);
        if (was === undefined && now !== undefined) inferred.set(key, now);
        if (now === undefined && was !== undefined) inferred.set(placeKey(ins.p), was);
      }
    };

    // An element this update removed, taken as live for the writer for that reason alone, may have
    // been removed outright (by the writer earlier, or by another): where another element with the
    // track's id that may have been live for the writer lies after it before any element still live
    // for the writer, the writer may as well have replaced that one. That holds too for an element
    // another writer's insert took the place of, where this writer may not have seen that insert
    // (two who replaced one element at once). The document cannot tell, so neither is taken, and the
    // claims are made again.
    //
    // The search passes over removed elements that were gone for the writer for certain: those an
    // insert it had seen took the place of, and those removed before this update that the record of
    // deletions no longer holds (gone for every writer). What a writer had seen only grows from one
    // of its inserts to the next, so, with each writer's inserts searched in their order, a run of
    // such elements is walked once a round for each writer, and later searches jump over it.
    const passedTo = new Map<number, Map<string, Place | null>>();
    const passable = (q: Place, ins: Insert) => {
      if (!q.item.deleted) return false;
      const key = placeKey(q);
      const by = claims.get(key);
      if (!by) return !deletedNow(q) && !record?.has(key);
      return !contested.has(key) && by.some((r) => knewOf(ins, idOfPlace(r)));
    };
    /** The first element after `p` that the search for `ins` does not pass over. */
    const nextToJudge = (p: Place, ins: Insert): Place | null => {
      let jumps = passedTo.get(ins.writer);
      if (!jumps) passedTo.set(ins.writer, (jumps = new Map()));
      const path: string[] = [];
      let q = nextPlace(p);
      while (q && passable(q, ins)) {
        const key = placeKey(q);
        const to = jumps.get(key);
        if (to !== undefined) {
          q = to;
          break;
        }
        path.push(key);
        q = nextPlace(q);
      }
      for (const key of path) jumps.set(key, q);
      return q;
    };
    const open = (ins: Insert, p: Place): boolean => {
      const wanted = idOf(ins.p) ?? idOf(p);
      for (let q = nextToJudge(p, ins); q; q = nextToJudge(q, ins)) {
        if (!q.item.deleted) {
          if (liveFor(q, ins) === 'live') return false;
          continue;
        }
        const id = idOf(q);
        if (id !== undefined && wanted !== undefined && id !== wanted) continue;
        if (liveFor(q, ins) !== 'gone') return true;
      }
      return false;
    };
    for (let round = 0; round <= inserted.length; round++) {
      claimAll();
      passedTo.clear();
      let more = false;
      const inOrder = [...taken].sort(([a], [b]) => a.writer - b.writer || a.clock - b.clock);
      for (const [ins, { p, assumed }] of inOrder) {
        if (assumed && open(ins, p)) {
          contested.add(placeKey(p));
          more = true;
        }
      }
      if (!more) break;
    }
    return claims;
  }

  // A removed element's successor, through any element inserted and replaced again meanwhile.
  const successor = (p: Place): Place | undefined => {
    let at: Place | undefined = p;
    for (let steps = 0; at && steps <= inserted.length; steps++) {
      const by = claims.get(placeKey(at));
      if (!by || by.length !== 1) return undefined;
      at = by[0]!;
      if (!at.item.deleted) return at;
    }
    return undefined;
  };
  for (const p of removed) {
    const old = elementAt(p);
    const next = successor(p);
    const element = next && elementAt(next);
    // A replacement keeps the track's id: never followed onto another track.
    if (old && element && recordId(old) === recordId(element)) follow(old, element);
  }
  noteDeletions(
    tr.doc,
    [...removed, ...inserted.filter((p) => p.item.deleted)].map((p) => ({ p, recordId: idOf(p), by: (claims.get(placeKey(p)) ?? []).map(idOfPlace) })),
    // The page's own transaction removed its elements itself: whoever saw one of its inserts saw
    // those removals. A received update may carry several transactions, and a removal in it says
    // nothing of who saw it.
    tr.local ? inserted.map(idOfPlace) : [],
  );
}
