// The record of each node graph the page shows, where collaborators left several of its id: the
// one the user picked on the node page or last edited (graphRecords.ts). The node page, the
// properties panel, the edits and the engine all take that record.

import { createSignal } from 'solid-js';
import type { NodeGraph } from '../model/types';
import { onePerId, pickedPlace, recordsOf, type RecordPick } from '../nodeEditor/graphRecords';
import { plainNodeGraphs } from './mirror';

const [picks, setPicks] = createSignal<ReadonlyMap<string, RecordPick<NodeGraph>>>(new Map());

/**
 * The place among `records` (the records of one id) of the one the page shows. A pick that came
 * to stand for another record than the one it holds (a collaborator replaced that one) holds the
 * record it stands for from now on, so it keeps to it as records are added or removed.
 */
function shownPlace(records: readonly NodeGraph[]): number {
  const pick = records.length > 0 ? picks().get(records[0]!.id) : undefined;
  const at = pickedPlace(records, pick);
  if (pick && at >= 0 && records[at] !== pick.record) {
    pick.record = records[at]!;
    pick.place = at;
    pick.count = records.length;
  }
  return at;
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
  return onePerId(plainNodeGraphs(), shownPlace);
}

/** Picks a record of a graph: the page shows it, and writes into it, from now on. */
export function pickGraphRecord(record: NodeGraph): void {
  const records = recordsOf(plainNodeGraphs(), record.id);
  const place = records.indexOf(record);
  const next = new Map(picks());
  next.set(record.id, { record, place: Math.max(0, place), count: records.length });
  setPicks(next);
}
