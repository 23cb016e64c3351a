// How a move of many records writes an array of the project documents. Each moved record is
// replaced whole (its element deleted, a replacement inserted), and the cost must follow the
// records moved, on the writer and on every collaborator applying the update.
//
// The CRDT library keeps an array's elements as stored pieces, each writer's in a list ordered by
// when they were written; a write inside a piece splits it, copying the piece's elements and
// shifting every later piece of that list. A collaborator applies the update's insertions first,
// splitting the pieces where each one lands, then its deletions from the first place to the last,
// each split shifting all the pieces the insertions made after it. Replacing each run of a
// scattered selection in its place thus costs the collaborator the number of runs squared.
//
// So the runs are written in groups: the replacements of neighbouring runs are inserted together
// after the group's last run, so that only groups, not runs, split pieces before the deletions do.
// A group spans at most about the square root of the array's length, so that no split copies a
// long piece, and never passes over an element shown where the records move to, so the order
// every view shows is the order before the move: a moved record passes only over elements shown
// elsewhere; a group of one run is that run replaced in its place. Groups are written a few far
// apart first, then from the first to the last, so each split copies a short piece and shifts few
// pieces after it.

import type * as Y from 'yjs';
import { shownPlaces } from '../library/folderTree';
import { isRecord } from './storage';
import { elementKeys, replacementOf } from './successors';

/** The runs of neighbours among `places` (ascending), as [first place, length], from the first. */
export function runsOf(places: readonly number[]): Array<[number, number]> {
  const runs: Array<[number, number]> = [];
  for (let i = 0; i < places.length; ) {
    let end = i + 1;
    while (end < places.length && places[end] === places[end - 1]! + 1) end++;
    runs.push([places[i]!, end - i]);
    i = end;
  }
  return runs;
}

/** Runs of moved elements written together: their replacements go in at `at`, after the last run. */
export interface MoveGroup {
  /** The runs, ascending, as [first place, length]. */
  runs: Array<[number, number]>;
  /** Where the replacements go: the place right after the last run. */
  at: number;
  /** The first of the moved elements, counted over all groups, that this group replaces. */
  first: number;
  /** How many elements the group replaces. */
  count: number;
}

/** The most elements one group spans in an array of `length` elements. */
export const groupSpan = (length: number): number => Math.max(16, Math.ceil(Math.sqrt(length)));

/**
 * The groups of the runs of `places` (ascending): neighbouring runs together while the group
 * spans at most `span` elements and no place of `fixed` (ascending: elements that do not move
 * and are shown where the moved ones go) lies between them.
 */
export function moveGroups(places: readonly number[], fixed: readonly number[], span: number): MoveGroup[] {
  const groups: MoveGroup[] = [];
  let f = 0;
  let first = 0;
  for (const [start, length] of runsOf(places)) {
    const last = groups[groups.length - 1];
    while (f < fixed.length && fixed[f]! < start) f++;
    const end = start + length;
    const joins = last !== undefined && end - last.runs[0]![0] <= span && (f === 0 || fixed[f - 1]! < last.at);
    if (joins) {
      last.runs.push([start, length]);
      last.at = end;
      last.count += length;
    } else {
      groups.push({ runs: [[start, length]], at: end, first, count: length });
    }
    first += length;
  }
  return groups;
}

/**
 * The order the groups are written in: every k-th (k about the square root of their number) from
 * the first, then the others from the first to the last.
 */
export function writingOrder<T>(groups: readonly T[]): T[] {
  const k = Math.max(1, Math.ceil(Math.sqrt(groups.length)));
  const ahead = groups.filter((_, i) => i % k === 0);
  return ahead.length === groups.length ? ahead : [...ahead, ...groups.filter((_, i) => i % k !== 0)];
}

/**
 * Replaces the elements at `places` (ascending) by `next` (one for each place, in order) in
 * groups (see above), inside the caller's transaction; each record written names the element it
 * replaced (see successors.ts). `fixed` (ascending) are the places of the elements that stay and
 * are shown where the moved ones go: no replacement passes over one. Gives the records written.
 */
export function writeMoves<T extends object>(array: Y.Array<T>, places: readonly number[], next: readonly T[], fixed: readonly number[]): T[] {
  const groups = moveGroups(places, fixed, groupSpan(array.length));
  const replaced = elementKeys(array as Y.Array<unknown>, places);
  const written = next.map((r, i) => replacementOf(r, replaced[i]!));
  // A group replaces as many elements as it deletes, so the places of the others stay. A run alone
  // is thus replaced in its place, its replacements going in right after it.
  for (const group of writingOrder(groups)) {
    const records = written.slice(group.first, group.first + group.count);
    array.insert(group.at, records);
    let removed = 0;
    for (const [start, length] of group.runs) {
      array.delete(start - removed, length);
      removed += length;
    }
  }
  return written;
}

/**
 * The places (ascending) of the library clips, other than those at `moving` (ascending), that
 * show where clips moved to the folder `targetId` (null: the top level) show: the target's own
 * clips, and at the top level those whose folder is gone as well.
 */
export function clipsShownWithTarget(
  clips: readonly unknown[],
  folders: readonly unknown[],
  targetId: string | null,
  moving: readonly number[],
): number[] {
  const { placeOf } = shownPlaces(folders.filter((f): f is { id: string; parentId: string | null } => isRecord(f) && typeof f.id === 'string'));
  const there = placeOf(targetId);
  const out: number[] = [];
  let m = 0;
  clips.forEach((c, i) => {
    if (m < moving.length && moving[m] === i) m++;
    else if (isRecord(c) && placeOf(typeof c.parentId === 'string' ? c.parentId : null) === there) out.push(i);
  });
  return out;
}
