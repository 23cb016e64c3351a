// The readable elements of one array of a project document, followed change by change: each
// transaction's delta (the elements it kept, deleted and inserted) is laid over the elements as
// last read, so only the inserted ones are read. An edit that replaces elements in their places
// (the writers' rule for changing a record) costs the elements it replaced, whatever the array's
// length; any other change a pass over references.

/** A transaction's change of an array, in the form of the CRDT library's array events. */
export type ArrayDelta = ReadonlyArray<{ insert?: readonly unknown[] | string | object; retain?: number; delete?: number }>;

/** One readable element replaced by another: its place among the readable elements. */
export interface Replacement<T> {
  index: number;
  before: T;
  after: T;
}

export interface ArrayChange<T> {
  /** The readable elements in order, after the change. */
  list(): T[];
  /** Set when the change only replaced readable elements by readable ones, in their places. */
  replaced?: ReadonlyArray<Replacement<T>>;
}

export interface FollowedArray<T> {
  /** Reads the whole array afresh; gives its readable elements in order. */
  reset(items: readonly unknown[]): T[];
  /** Applies one change. */
  apply(delta: ArrayDelta): ArrayChange<T>;
}

/**
 * Follows an array whose elements `read` takes as they are (it gives the readable ones of a list,
 * the very objects it was given) or leaves out.
 */
export function followArray<T>(read: (items: readonly unknown[]) => T[]): FollowedArray<T> {
  /** Every element of the array in order: the element, or null for one `read` leaves out. */
  let slots: Array<T | null> = [];
  /** The places in `slots` of the elements `read` leaves out, ascending. */
  let unreadableAt: number[] = [];

  const readSlots = (items: readonly unknown[]): Array<T | null> => {
    const readable = new Set<unknown>(read(items));
    return items.map((v) => (readable.has(v) ? (v as T) : null));
  };
  const readable = (): T[] => (unreadableAt.length === 0 ? (slots.slice() as T[]) : slots.filter((v): v is T => v !== null));
  const settle = (next: Array<T | null>): void => {
    slots = next;
    unreadableAt = [];
    for (let i = 0; i < next.length; i++) if (next[i] === null) unreadableAt.push(i);
  };
  /** The place among the readable elements of the element at `at` of the array. */
  const readablePlace = (at: number): number => {
    // The unreadable elements before `at`: a binary search over their places.
    let lo = 0;
    let hi = unreadableAt.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (unreadableAt[mid]! < at) lo = mid + 1;
      else hi = mid;
    }
    return at - lo;
  };

  /** The change as replacements in place, or undefined when it is anything else. */
  function replacements(delta: ArrayDelta): Array<{ at: number; after: T | null }> | undefined {
    const out: Array<{ at: number; after: T | null }> = [];
    let at = 0;
    for (let i = 0; i < delta.length; i++) {
      const op = delta[i]!;
      if (op.retain !== undefined) {
        at += op.retain;
        continue;
      }
      const pair = delta[i + 1];
      const deleted = op.delete ?? pair?.delete;
      const inserted = Array.isArray(op.insert) ? op.insert : Array.isArray(pair?.insert) ? pair.insert : undefined;
      if (deleted === undefined || inserted === undefined || inserted.length !== deleted) return undefined;
      if (at + deleted > slots.length) return undefined;
      readSlots(inserted).forEach((after, j) => out.push({ at: at + j, after }));
      at += deleted;
      i++;
    }
    return out;
  }

  return {
    reset(items) {
      settle(readSlots(items));
      return readable();
    },
    apply(delta) {
      const replaced = replacements(delta);
      if (replaced && replaced.every((r) => r.after !== null && slots[r.at] !== null)) {
        const out = replaced.map((r) => ({ index: readablePlace(r.at), before: slots[r.at]!, after: r.after! }));
        for (const r of replaced) slots[r.at] = r.after;
        return { list: readable, replaced: out };
      }
      const next: Array<T | null> = [];
      let at = 0;
      const keep = (n: number) => {
        const end = Math.min(slots.length, at + n);
        for (; at < end; at++) next.push(slots[at]!);
      };
      for (const op of delta) {
        if (op.retain !== undefined) keep(op.retain);
        else if (op.delete !== undefined) at = Math.min(slots.length, at + op.delete);
        else if (Array.isArray(op.insert)) for (const v of readSlots(op.insert)) next.push(v);
      }
      keep(slots.length - at);
      settle(next);
      return { list: readable };
    },
  };
}
