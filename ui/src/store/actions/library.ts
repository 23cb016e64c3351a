// The `library` action group: every change of library clips and folders, written to the shared
// document (one transaction with the origin "local" per action; a record is replaced at its own
// index). Each action reads the arrays when called, so a record a collaborator removed meanwhile
// makes it do nothing. What moves and removals made by two members at once come to is set out,
// pair by pair, in src/library/concurrentEdits.md.

import * as Y from 'yjs';
import { authUser } from '../../account/authStore';
import { liesInside, loopCuts, shownPlaces } from '../../library/folderTree';
import { doomed, readMarks, type Placed, type RemovalMark, type StoredRemovalMark } from '../../library/removalMarks';
import type { LibraryClip, LibraryFolder, TimelineEntry } from '../../model/types';
import { noteReplaced, placesOfRecords, pushElements, replaceById, transactLocal, type RecordRef } from '../docWrites';
import { clipsShownWithTarget, runsOf, writeMoves } from '../moveRuns';
import { currentDocs, type ProjectDocs } from '../projectDocs';
import { setLibraryHidden } from '../mirror';
import { replaceElement } from '../successors';
import { isRecord } from '../storage';
import { timelineActions } from './timeline';

const newId = () => crypto.randomUUID();

const records = <T>(list: readonly T[]): T[] => list.filter((x) => isRecord(x) && typeof x.id === 'string');

function addFolder(name: string, parentId: string | null): string {
  const docs = currentDocs();
  const id = newId();
  pushElements<LibraryFolder>(docs.remote, docs.libraryFolders, [{ id, name, parentId }]);
  return id;
}

/**
 * What a removal of library items takes: folders (with everything below them), clips, timelines.
 * Each is named by the record its card shows or by its id (see RecordRef).
 */
export interface LibraryRemoval {
  folderIds?: readonly RecordRef<LibraryFolder>[];
  clipIds?: readonly RecordRef<LibraryClip>[];
  timelineIds?: readonly RecordRef<TimelineEntry>[];
}

/** The shared document's array of folder removal marks (see library/removalMarks.ts). */
export const removalMarksOf = (doc: Y.Doc): Y.Array<unknown> => doc.getArray('libraryRemovals');

/** The live elements of an array with the ids the CRDT library gave them, in order. */
export function placedElements(array: Y.Array<unknown>): Placed[] {
  const out: Placed[] = [];
  // The array's items are the library's own: each holds a run of elements written together.
  for (let item = array._start; item !== null; item = item.right) {
    if (!item.countable || item.deleted) continue;
    const { client, clock } = item.id;
    item.content.getContent().forEach((value, j) => out.push({ value, client, clock: clock + j }));
  }
  return out;
}

/**
 * Who removes on this page, as its removal marks say: the member signed in to an online project
 * (other members' pages delete what the removal takes), or null where no collaborator can write
 * meanwhile (the page deletes it at once).
 */
function remover(docs: ProjectDocs): string | null {
  if (!docs.isOnline()) return null;
  const email = authUser()?.email;
  return typeof email === 'string' && email !== '' ? email : null;
}

/** Whether a page of the member `me` deletes what `mark` takes: marks of others, and unowned ones. */
const deletesFor = (me: string | null) => (mark: RemovalMark) => mark.by === null || mark.by !== me;

/** The lists a removal reads and writes. */
export interface LibraryArrays {
  remote: Y.Doc;
  libraryFolders: Y.Array<LibraryFolder>;
  libraryClips: Y.Array<LibraryClip>;
}

/**
 * Removes folders and clips, named by the records their cards show, from `docs` in one transaction
 * (with `also`, more writes of the same action): the clips' and the folders' records are deleted,
 * and a removal mark takes what the folders held (see library/removalMarks.ts). Without a remover
 * (`by` null) what the mark takes is deleted in the same transaction, and the mark is written only
 * while another record of a removed folder is left.
 */
export function removeFrom(
  docs: LibraryArrays,
  folderRefs: readonly RecordRef<LibraryFolder>[],
  clipRefs: readonly RecordRef<LibraryClip>[],
  by: string | null,
  also?: () => void,
): void {
  const folders = placedElements(docs.libraryFolders as Y.Array<unknown>);
  const clips = placedElements(docs.libraryClips as Y.Array<unknown>);
  const folderValues = folders.map((f) => f.value);
  const chosenFolders = folderRefs.length > 0 ? placesOfRecords(folderValues, folderRefs) : [];
  const chosenClips = clipRefs.length > 0 ? placesOfRecords(clips.map((c) => c.value), clipRefs) : [];
  if (chosenFolders.length === 0 && chosenClips.length === 0 && !also) return;
  const marksArray = removalMarksOf(docs.remote);
  const folderIds = [...new Set(chosenFolders.map((at) => (folderValues[at] as LibraryFolder).id))];
  let folderPlaces = chosenFolders;
  let clipPlaces = chosenClips;
  let mark: StoredRemovalMark | undefined;
  if (folderIds.length > 0) {
    const marks = readMarks(marksArray.toArray()).map((m) => m.mark);
    // The tree the page shows: without what earlier removals take, loops cut.
    const before = doomed(folders, clips, marks);
    const shown = records(folderValues.filter((_, i) => !before.folders.has(i))) as LibraryFolder[];
    mark = {
      id: newId(),
      folderIds,
      seen: [...Y.decodeStateVector(Y.encodeStateVector(docs.remote))],
      cut: [...loopCuts(shown)],
      by,
    };
    if (by === null) {
      const now = doomed(folders, clips, [...marks, readMarks([mark])[0]!.mark], {
        folders: new Set(chosenFolders),
        clips: new Set(chosenClips),
      });
      folderPlaces = [...new Set([...chosenFolders, ...now.folders.keys()])].sort((x, y) => x - y);
      clipPlaces = [...new Set([...chosenClips, ...now.clips.keys()])].sort((x, y) => x - y);
      if (folderIds.every((id) => now.gone.has(id))) mark = undefined;
    }
  }
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, clipPlaces);
    deletePlaces(docs.libraryFolders, folderPlaces);
    if (mark) marksArray.push([mark]);
    also?.();
  });
}

/**
 * Deletes, in one transaction, the folders (with what they hold, see removeFrom), the clips, and
 * the timelines (the timeline action's rules: never the main one), each named by the record its
 * card shows. Each array is read once and its elements deleted from the last to the first, so a
 * removal of many items costs one pass over the library, one document update and one change of
 * the mirror.
 */
function removeItems({ folderIds = [], clipIds = [], timelineIds = [] }: LibraryRemoval): void {
  const docs = currentDocs();
  const timelines = timelineIds.length > 0 ? () => timelineIds.forEach((t) => timelineActions.removeTimeline(t)) : undefined;
  removeFrom(docs, folderIds, clipIds, remover(docs), timelines);
}

/**
 * Settles the removal marks against the library as it now stands, for the member `me` (see
 * remover): deletes what marks of other members take, with those marks once nothing of theirs is
 * left. Every page deletes the same records, whatever it reloaded or in which order the members
 * synced, so the documents converge. Gives the records the marks take that are still there
 * (hidden from every panel until they are deleted).
 */
export function settleMarks(docs: LibraryArrays, me: string | null): Set<unknown> {
  const hidden = new Set<unknown>();
  const marksArray = removalMarksOf(docs.remote);
  if (marksArray.length === 0) return hidden;
  const folders = placedElements(docs.libraryFolders as Y.Array<unknown>);
  const clips = placedElements(docs.libraryClips as Y.Array<unknown>);
  const marks = readMarks(marksArray.toArray());
  const doom = doomed(folders, clips, marks.map((m) => m.mark));
  const deletes = deletesFor(me);
  const ours = (taken: Map<number, Set<RemovalMark>>, list: readonly Placed[]) => {
    const places: number[] = [];
    for (const [at, by] of taken) {
      if ([...by].some(deletes)) places.push(at);
      else hidden.add(list[at]!.value);
    }
    return places.sort((x, y) => x - y);
  };
  const folderPlaces = ours(doom.folders, folders);
  const clipPlaces = ours(doom.clips, clips);
  const done = marks.filter(({ mark }) => deletes(mark) && mark.folderIds.every((id) => doom.gone.has(id))).map(({ at }) => at);
  if (folderPlaces.length === 0 && clipPlaces.length === 0 && done.length === 0) return hidden;
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, clipPlaces);
    deletePlaces(docs.libraryFolders, folderPlaces);
    deletePlaces(marksArray, done);
  });
  return hidden;
}

/**
 * Follows the library and the removal marks of `docs`: after each change (once its transaction
 * is done) settles the marks. Gives the stop.
 */
export function followRemovals(docs: ProjectDocs): () => void {
  const marksArray = removalMarksOf(docs.remote);
  let queued = false;
  let stopped = false;
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (!stopped) setLibraryHidden(settleMarks(docs, remover(docs)));
    });
  };
  const arrays = [docs.libraryFolders, docs.libraryClips, marksArray] as Array<Y.Array<unknown>>;
  for (const a of arrays) a.observe(queue);
  queue();
  return () => {
    stopped = true;
    for (const a of arrays) a.unobserve(queue);
    setLibraryHidden(new Set());
  };
}

/** Deletes the elements at `places` (ascending), from the last to the first, a run of neighbours at once. */
function deletePlaces<T>(array: Y.Array<T>, places: readonly number[]): void {
  for (const [at, length] of runsOf(places).reverse()) array.delete(at, length);
}

/** Deletes the folder (the record named), every folder below it and every clip any of them holds. */
function removeFolder(folder: RecordRef<LibraryFolder>): void {
  removeItems({ folderIds: [folder] });
}

function addClip(fields: Omit<LibraryClip, 'id'>): LibraryClip {
  const docs = currentDocs();
  const clip: LibraryClip = { ...fields, id: newId() };
  pushElements(docs.remote, docs.libraryClips, [clip]);
  return clip;
}

function removeClip(clip: RecordRef<LibraryClip>): void {
  removeItems({ clipIds: [clip] });
}

/**
 * Lays `partial` over the clip named (a key given as undefined makes it absent); gives the record
 * written, or undefined when that record is gone.
 */
function updateClip(clip: RecordRef<LibraryClip>, partial: Partial<Omit<LibraryClip, 'id'>>): LibraryClip | undefined {
  const docs = currentDocs();
  const place = placesOfRecords(docs.libraryClips.toArray(), [clip])[0];
  if (place === undefined) return undefined;
  const current = docs.libraryClips.get(place);
  const next: Record<string, unknown> = { ...current, ...partial };
  for (const [k, v] of Object.entries(partial)) if (v === undefined) delete next[k];
  let written = next as unknown as LibraryClip;
  transactLocal(docs.remote, () => {
    written = replaceElement(docs.libraryClips, place, written);
  });
  noteReplaced(current, written);
  return written;
}

function setClipThumbnail(clip: RecordRef<LibraryClip>, thumbnail: string): void {
  const docs = currentDocs();
  replaceById(docs.remote, docs.libraryClips, clip, (c) => ({ ...c, thumbnail }));
}

function moveClip(clip: RecordRef<LibraryClip>, folderId: string | null): void {
  moveItems([clip], [], folderId);
}

/**
 * The places (ascending) of the clips named that are not in the target folder yet, each one's
 * record there, and the record with the target as its parent.
 */
function clipMoves(
  list: readonly unknown[],
  clips: readonly RecordRef<LibraryClip>[],
  targetId: string | null,
): { places: number[]; current: unknown[]; moved: LibraryClip[] } {
  const places: number[] = [];
  const current: unknown[] = [];
  const moved: LibraryClip[] = [];
  for (const i of placesOfRecords(list, clips)) {
    const c = list[i];
    if (!isRecord(c) || c.parentId === targetId) continue;
    places.push(i);
    current.push(c);
    moved.push({ ...(c as unknown as LibraryClip), parentId: targetId });
  }
  return { places, current, moved };
}

/**
 * Moves clips, then folders, to a folder (null: the top level) in one transaction, each named by
 * the record its card shows or by its id (see RecordRef), as `moveFolder` would: the clips array
 * is read once and each clip that moves is replaced whole, neighbours that move together written
 * as one run and runs in groups (`writeMoves`) that keep the order every view shows.
 */
function moveItems(
  clipIds: readonly RecordRef<LibraryClip>[],
  folderIds: readonly RecordRef<LibraryFolder>[],
  targetId: string | null,
): void {
  const docs = currentDocs();
  const { places, current, moved } =
    clipIds.length > 0 ? clipMoves(docs.libraryClips.toArray(), clipIds, targetId) : { places: [], current: [], moved: [] };
  if (places.length === 0 && folderIds.length === 0) return;
  let written: LibraryClip[] = [];
  transactLocal(docs.remote, () => {
    const fixed = clipsShownWithTarget(docs.libraryClips.toArray(), docs.libraryFolders.toArray(), targetId, places);
    written = writeMoves(docs.libraryClips, places, moved, fixed);
    for (const f of folderIds) moveFolder(f, targetId);
  });
  current.forEach((c, i) => noteReplaced(c, written[i]));
}

/**
 * Moves the folder named (see RecordRef): replaces its record alone, with the target as its
 * parent; what it holds names it by id and goes with it. Refused when nothing would change, when
 * the target lies inside the folder in the tree the panels show (loops cut, see shownPlaces), or
 * when that record is gone.
 */
function moveFolder(folder: RecordRef<LibraryFolder>, targetId: string | null): void {
  const docs = currentDocs();
  const list = docs.libraryFolders.toArray();
  const place = placesOfRecords(list, [folder])[0];
  if (place === undefined) return;
  const current = list[place]!;
  if (!isRecord(current) || current.id === targetId || current.parentId === targetId) return;
  if (liesInside(shownPlaces(records(list)).folders, targetId, current.id)) return;
  let moved = { ...current, parentId: targetId } as LibraryFolder;
  transactLocal(docs.remote, () => {
    moved = replaceElement(docs.libraryFolders, place, moved);
  });
  noteReplaced(current, moved);
}

export const libraryActions = {
  addFolder,
  removeFolder,
  removeItems,
  addClip,
  removeClip,
  updateClip,
  setClipThumbnail,
  moveClip,
  moveFolder,
  moveItems,
};
