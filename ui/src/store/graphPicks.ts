// The record of each node graph the page shows, where collaborators left several of its id: the
// one the user picked on the node page, kept, or last edited (graphRecords.ts). The node page,
// the properties panel, the edits and the engine all take that record. The pick is part of the
// editor state (`shownGraphElements`, by graph id), so it outlives a reload; it names the element
// by the document's own identity of it, which the loaded document gives again.

import { getListener, untrack } from 'solid-js';
import { unwrap } from 'solid-js/store';
import type * as Y from 'yjs';
import type { NodeGraph } from '../model/types';
import { isRecordPick, onePerId, pickedPlace, pickOf, recordsOf, type RecordPick } from '../nodeEditor/graphRecords';
import { editorActions } from './actions/editor';
import { editorState } from './editorState';
import { plainNodeGraphs } from './mirror';
import { openDocsSignal } from './projectDocs';

/** The identity of each element of the node graphs seen, by the record it holds (elements are never changed in place). */
const elementIds = new WeakMap<object, string>();

/** Notes the identity of every element of `array`: its writer's client id and clock. */
function learnElements<T>(array: Y.Array<T>): void {
  for (let item = array._start; item !== null; item = item.right) {
    if (item.deleted || !item.countable) continue;
    item.content.getContent().forEach((element, i) => {
      if (typeof element === 'object' && element !== null) elementIds.set(element, `${item.id.client}:${item.id.clock + i}`);
    });
  }
}

/** The document's identity of the element holding `record`, or undefined when it holds none. */
export function elementIdOf(record: object): string | undefined {
  let id = elementIds.get(record);
  if (id === undefined) {
    const docs = openDocsSignal();
    if (docs) learnElements(docs.nodeGraphs);
    id = elementIds.get(record);
  }
  return id;
}

/** The pick stored for graph `id`, if one of the right shape is. */
const storedPick = (id: string): RecordPick | undefined => pickOf(unwrap(editorState.shownGraphElements), id);

interface Resolved {
  /** The place of the record shown (-1: none). */
  at: number;
  pick: RecordPick | undefined;
  /** The identity of the element shown, where known. */
  element: string | undefined;
}

/** Which of `records` (the records of graph `id`) the page shows. */
function resolve(id: string, records: readonly NodeGraph[]): Resolved {
  const pick = storedPick(id);
  const elements = records.map(elementIdOf);
  const at = pickedPlace(elements, pick);
  return { at, pick, element: elements[at] };
}

/**
 * Whether the pick of a graph is to name the element it stands for now, with its place and the
 * count of records: among several records, when that is another element than the one it names,
 * or the same one at another place or among another count (collaborators' records came or went
 * since it was picked: should a collaborator then replace it, its place among the records as they
 * are finds it); of one record left, when it was made among several (see followLonePicks).
 */
const drifted = (r: Resolved, count: number) =>
  r.pick !== undefined &&
  r.element !== undefined &&
  (count > 1 ? r.element !== r.pick.element || r.at !== r.pick.place || count !== r.pick.count : r.pick.count > 1);

/** Names, in the pick of graph `id`, the element it stands for now, its place and the count, where any changed. */
function settlePick(id: string): void {
  const records = recordsOf(plainNodeGraphs(), id);
  const r = resolve(id, records);
  if (drifted(r, records.length)) editorActions.setShownGraphElement(id, { element: r.element!, place: r.at, count: records.length });
}

const following = new Set<string>();

/**
 * A pick that came to stand for another element than the one it names (a collaborator replaced
 * that one) names the element it stands for from now on, so it keeps to it as records are added
 * or removed; one whose element now stands at another place or among another count of records
 * names that place and count. Found by a reader (the engine's push, a view), it is written once
 * that reader is done; found outside one, at once.
 */
function follow(id: string): void {
  if (!getListener()) {
    settlePick(id);
    return;
  }
  if (following.has(id)) return;
  following.add(id);
  queueMicrotask(() => {
    following.delete(id);
    untrack(() => settlePick(id));
  });
}

/** The place among `records` (the records of one id) of the one the page shows. */
function shownPlace(records: readonly NodeGraph[]): number {
  if (records.length === 0) return -1;
  const id = records[0]!.id;
  const r = resolve(id, records);
  if (drifted(r, records.length)) follow(id);
  return r.at;
}

/** The records of graph `id`, in document order, and the place of the one the page shows (-1: none). */
export function graphRecordsOf(id: string): { records: NodeGraph[]; shown: number } {
  const records = recordsOf(plainNodeGraphs(), id);
  return { records, shown: shownPlace(records) };
}

/** The record of graph `id` the page shows and edits, or none. */
export function shownGraph(id: string | undefined): NodeGraph | undefined {
  if (id === undefined) return undefined;
  const { records, shown } = graphRecordsOf(id);
  return records[shown];
}

/** Every graph once, as the record the page shows: what lists offer and what the engine gets. */
export function shownGraphs(): NodeGraph[] {
  const list = plainNodeGraphs();
  followLonePicks(list);
  return onePerId(list, shownPlace);
}

/**
 * A pick made among several records of a graph that has one record left (a member kept one
 * version) names that record from then on: should collaborators leave several records of it
 * again, this page reads them as every page that never picked one does, until its user picks or
 * edits one.
 */
function followLonePicks(list: readonly NodeGraph[]): void {
  const picks = unwrap(editorState.shownGraphElements);
  if (typeof picks !== 'object' || picks === null) return;
  let counts: Map<string, number> | undefined;
  for (const [id, pick] of Object.entries(picks)) {
    if (!isRecordPick(pick) || pick.count < 2) continue;
    if (!counts) {
      counts = new Map();
      for (const g of list) counts.set(g.id, (counts.get(g.id) ?? 0) + 1);
    }
    if (counts.get(id) === 1) follow(id);
  }
}

/** Picks a record of a graph: the page shows it, and writes into it, from now on (also after a reload). */
export function pickGraphRecord(record: NodeGraph): void {
  const element = elementIdOf(record);
  if (element === undefined) return;
  const records = recordsOf(plainNodeGraphs(), record.id);
  editorActions.setShownGraphElement(record.id, { element, place: Math.max(0, records.indexOf(record)), count: records.length });
}
