// Which record of a node graph the page shows and edits. Two collaborators who edit one graph at
// once leave two records of its id (versions); a clip names a graph by its id alone. Each record
// can be picked, as each entry of a doubled timeline has its own card: the page then shows that
// record, writes every edit into it, hands it to the engine and names the graph after it. A pick
// names its record by the document's own identity of the element holding it, which every page
// and every later load of the document give alike. Keeping one version removes the others, so
// that every page shows and pushes that one.

import { TrackStates, trackStateOf, withTrackState } from '../store/trackUiStates';

interface WithId {
  id: string;
}

/**
 * The record of a graph the page shows: the document's identity of the element holding it, with
 * its place among the records of its id and their count when it was picked or last found there.
 */
export interface RecordPick {
  /** The element's identity in the document (its writer's client id and clock, "client:clock"). */
  element: string;
  /** Its place among the records of its id (0 for the first), as last found. */
  place: number;
  /** How many records of its id there were, as last found. */
  count: number;
}

const isPlace = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;

/** Whether a stored value is a pick (anything else stored under its key is taken as none). */
export function isRecordPick(v: unknown): v is RecordPick {
  if (typeof v !== 'object' || v === null) return false;
  const p = v as Record<string, unknown>;
  return typeof p.element === 'string' && isPlace(p.place) && isPlace(p.count);
}

/**
 * The picks by graph id, as the editor state keeps them. A graph id is any text a collaborator
 * wrote ("__proto__" included), so they are a map of their own kind, as the track states are:
 * read and written through their own keys alone, a change making a new map.
 */
export type GraphPicks = TrackStates<RecordPick>;

const isObject = (v: unknown): v is object => typeof v === 'object' && v !== null;

/** The pick stored for graph `id` in `stored` (the map, or what a stored state holds instead), if one of the right shape is. */
export function pickOf(stored: unknown, id: string): RecordPick | undefined {
  const pick = isObject(stored) ? trackStateOf(stored as GraphPicks, id) : undefined;
  return isRecordPick(pick) ? pick : undefined;
}

/** The map `stored` with the pick of graph `id` set (a stored state holding no map gives one of that pick alone). */
export const withPick = (stored: unknown, id: string, pick: RecordPick): GraphPicks =>
  withTrackState(isObject(stored) ? (stored as GraphPicks) : new TrackStates<RecordPick>(), id, pick);

/** The records of `id` in `list`, in its order. */
export function recordsOf<T extends WithId>(list: readonly T[], id: string): T[] {
  return list.filter((g) => g.id === id);
}

/**
 * The place, among the records of one id (given by their elements' identities, in order; unknown
 * ones as undefined), of the record `pick` stands for:
 * 1. the element picked, while the document holds it;
 * 2. else, while as many records of the id are left as when it was last found, the record in
 *    its place: a collaborator who edited it replaced it where it stood;
 * 3. else, and without a pick, the first: every page without a pick shows the same record, and
 *    once one version is kept every page shows that one. -1 when the id has no record.
 */
export function pickedPlace(elements: readonly (string | undefined)[], pick: RecordPick | undefined): number {
  if (elements.length === 0) return -1;
  if (!pick) return 0;
  const at = elements.indexOf(pick.element);
  if (at >= 0) return at;
  if (elements.length === pick.count && pick.place < elements.length) return pick.place;
  return 0;
}

/**
 * The list with one record for each id, in the place of its first: the one `placeOf` gives for
 * a repeated id (the record the page shows), the record itself for the others.
 */
export function onePerId<T extends WithId>(list: readonly T[], placeOf: (records: readonly T[]) => number): T[] {
  const byId = new Map<string, T[]>();
  for (const g of list) {
    const same = byId.get(g.id);
    if (same) same.push(g);
    else byId.set(g.id, [g]);
  }
  if (byId.size === list.length) return list.slice();
  const out: T[] = [];
  for (const [, records] of byId) out.push(records.length === 1 ? records[0]! : (records[Math.max(0, placeOf(records))] ?? records[0]!));
  return out;
}

/**
 * The places in `list` to write when the record at `kept` is kept as the one version of its id:
 * every record of that id, from the last to the first. Each is removed; the kept one is replaced
 * by a record of the same values in its place, so that two members who keep different versions
 * at once leave both kept versions rather than none.
 */
export function placesToSettle(list: readonly unknown[], kept: number): number[] {
  const id = (list[kept] as Partial<WithId> | undefined)?.id;
  if (typeof id !== 'string') return [];
  const places: number[] = [];
  for (let i = list.length - 1; i >= 0; i--) if ((list[i] as Partial<WithId> | null)?.id === id) places.push(i);
  return places;
}
