// The pages of a project and the removal marks each has seen (see concurrentEdits.md beside this
// file). Every page that opens a project keeps an id of its own for it (stored with the project on
// its machine) and writes one record into the shared document's array "libraryPages": its id and
// the marks it has seen. A page writes its record when it first opens the project and again each
// time it sees a mark its record does not name yet, in the transaction that sees it or right after.
// An edit a page made before it saw a mark is written before that record (the document's updates
// from one page arrive in the order written), so once every page's record names a mark, no edit
// made without seeing it is still to come, and what it takes may be deleted.
//
// A page that never comes back keeps the marks it has not seen unsettled for good: what they take
// stays in the document, hidden. No page is ever let go: one that came back after being dropped
// could bring a move out of a removed folder whose contents had been deleted meanwhile.

/** A page's record as the shared document stores it. */
export interface PageRecord {
  page: string;
  /** The ids of the removal marks the page has seen (of those still there when it wrote). */
  seen: string[];
}

const isPageRecord = (v: unknown): v is PageRecord =>
  typeof v === 'object' &&
  v !== null &&
  typeof (v as PageRecord).page === 'string' &&
  Array.isArray((v as PageRecord).seen) &&
  (v as PageRecord).seen.every((s) => typeof s === 'string');

/**
 * The pages recorded, each with the marks it has seen (a page written twice, by two of its
 * sessions that had not synced between, has seen what either record names), and the places of
 * each page's records. Elements that do not read as records are left alone.
 */
export function readPages(items: readonly unknown[]): { seen: Map<string, Set<string>>; places: Map<string, number[]> } {
  const seen = new Map<string, Set<string>>();
  const places = new Map<string, number[]>();
  items.forEach((v, at) => {
    if (!isPageRecord(v)) return;
    const s = seen.get(v.page);
    if (s) for (const id of v.seen) s.add(id);
    else seen.set(v.page, new Set(v.seen));
    const p = places.get(v.page);
    if (p) p.push(at);
    else places.set(v.page, [at]);
  });
  return { seen, places };
}

/** The marks (by id) that every page recorded has seen; `me` has seen every mark it holds. */
export function seenByAll<M extends { id: string }>(marks: readonly M[], pages: ReadonlyMap<string, ReadonlySet<string>>, me: string): Set<M> {
  const others = [...pages].filter(([page]) => page !== me).map(([, seen]) => seen);
  return new Set(marks.filter((m) => others.every((seen) => seen.has(m.id))));
}

/**
 * The record `me` should hold, naming every mark of `markIds` (the marks it holds now), or null
 * when its record names them all already.
 */
export function recordDue(pages: ReadonlyMap<string, ReadonlySet<string>>, placesOfMe: readonly number[], me: string, markIds: readonly string[]): PageRecord | null {
  const mine = pages.get(me);
  if (mine && placesOfMe.length === 1 && markIds.every((id) => mine.has(id))) return null;
  return { page: me, seen: [...markIds] };
}
