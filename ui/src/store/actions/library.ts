// The `library` action group: every change of library clips and folders, written to the shared
// document (one transaction with the origin "local" per action; a record is replaced at its own
// index). Each action reads the arrays when called, so a record a collaborator removed meanwhile
// makes it do nothing.

import type * as Y from 'yjs';
import { liesInside } from '../../library/folderTree';
import { placesBelow, removalPlaces, type RemovalPlaces } from '../../library/removalPlaces';
import type { LibraryClip, LibraryFolder, TimelineEntry } from '../../model/types';
import { noteReplaced, placesOfRecords, pushElements, replaceById, transactLocal, type RecordRef } from '../docWrites';
import { clipsShownWithTarget, runsOf, writeMoves } from '../moveRuns';
import { currentDocs, type ProjectDocs } from '../projectDocs';
import { isRecord } from '../storage';
import { timelineActions } from './timeline';

const newId = () => crypto.randomUUID();

const records = <T>(list: readonly T[]): T[] => list.filter((x) => isRecord(x));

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

/**
 * Deletes, in one transaction, the folders with every folder below them and every clip any of
 * them holds, the clips, and the timelines (the timeline action's rules: never the main one):
 * the records named, never another record of their ids (`removalPlaces`). Each array is read
 * once and its elements deleted from the last to the first, so a removal of many items costs one
 * pass over the library, one document update and one change of the mirror.
 */
function removeItems({ folderIds = [], clipIds = [], timelineIds = [] }: LibraryRemoval): void {
  const docs = currentDocs();
  const folders = docs.libraryFolders.toArray();
  const clips = docs.libraryClips.toArray();
  const chosenFolders = folderIds.length > 0 ? placesOfRecords(folders, folderIds) : [];
  const chosenClips = clipIds.length > 0 ? placesOfRecords(clips, clipIds) : [];
  const places = removalPlaces(folders, clips, chosenFolders, chosenClips);
  if (places.clips.length === 0 && places.folders.length === 0 && timelineIds.length === 0) return;
  rememberHeld(docs.remote, folders, clips, places);
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, places.clips);
    deletePlaces(docs.libraryFolders, places.folders);
    for (const t of timelineIds) timelineActions.removeTimeline(t);
  });
}

/**
 * What this page left in folders of which it removed a record while another record remained (two
 * collaborators' replacements of a folder leave two records of it, and the other still shows
 * what the folder holds), by folder id: the records as they were then. When a collaborator removes
 * the other record at the same time, no record of the folder is left once the two removals meet;
 * what it held then goes too (`removeWhatLostFoldersHeld`). What a collaborator put there since
 * is not among these records, and stays.
 */
const heldByRemoved = new WeakMap<Y.Doc, Map<string, unknown[]>>();

const idOfRecord = (e: unknown): string | undefined => (isRecord(e) && typeof e.id === 'string' ? e.id : undefined);

function rememberHeld(doc: Y.Doc, folders: readonly unknown[], clips: readonly unknown[], places: RemovalPlaces): void {
  const removed = new Set(places.folders);
  const removedIds = new Set<string>();
  for (const at of places.folders) {
    const id = idOfRecord(folders[at]);
    if (id !== undefined) removedIds.add(id);
  }
  const kept = new Set<string>();
  folders.forEach((f, i) => {
    const id = idOfRecord(f);
    if (id !== undefined && !removed.has(i) && removedIds.has(id)) kept.add(id);
  });
  if (kept.size === 0) return;
  let held = heldByRemoved.get(doc);
  if (!held) heldByRemoved.set(doc, (held = new Map()));
  const note = (list: readonly unknown[], gone: ReadonlySet<number>) =>
    list.forEach((e, i) => {
      const parent = isRecord(e) && typeof e.parentId === 'string' ? e.parentId : undefined;
      if (parent === undefined || !kept.has(parent) || gone.has(i)) return;
      const records = held!.get(parent);
      if (records) records.push(e);
      else held!.set(parent, [e]);
    });
  note(folders, removed);
  note(clips, new Set(places.clips));
}

/**
 * Once no record is left of a folder of which this page removed a record while another remained
 * (see heldByRemoved), deletes what the folder held then and is still there as it was, with
 * everything below it, as removing the folder's last record would have. Several pages doing it at
 * once delete the same records. Runs after every change of the library's folders.
 */
export function removeWhatLostFoldersHeld(docs: ProjectDocs): void {
  const held = heldByRemoved.get(docs.remote);
  if (!held || held.size === 0) return;
  const folders = docs.libraryFolders.toArray();
  const ids = new Set(folders.map(idOfRecord));
  const records = new Set<unknown>();
  for (const [id, list] of held) {
    if (ids.has(id)) continue;
    for (const r of list) records.add(r);
    held.delete(id);
  }
  if (records.size === 0) return;
  const clips = docs.libraryClips.toArray();
  const placesOf = (list: readonly unknown[]) => list.flatMap((e, i) => (records.has(e) ? [i] : []));
  const places = removalPlaces(folders, clips, placesOf(folders), placesOf(clips));
  if (places.clips.length === 0 && places.folders.length === 0) return;
  rememberHeld(docs.remote, folders, clips, places);
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, places.clips);
    deletePlaces(docs.libraryFolders, places.folders);
  });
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
  const written = next as unknown as LibraryClip;
  transactLocal(docs.remote, () => {
    docs.libraryClips.delete(place, 1);
    docs.libraryClips.insert(place, [written]);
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
  transactLocal(docs.remote, () => {
    const fixed = clipsShownWithTarget(docs.libraryClips.toArray(), docs.libraryFolders.toArray(), targetId, places);
    writeMoves(docs.libraryClips, places, moved, fixed);
    for (const f of folderIds) moveFolder(f, targetId);
  });
  current.forEach((c, i) => noteReplaced(c, moved[i]));
}

/**
 * Moves the folder named (see RecordRef); refused when nothing would change, when the target
 * lies inside the folder itself, or when that record is gone.
 *
 * Everything the folder holds, at any depth, is written anew with it (each record replaced by
 * itself in its place), as a moved clip is: a collaborator who removes a folder the moved one was
 * in, before this move reaches them, deletes the records they knew, and what this move wrote
 * outlives that removal, the folder with all it holds.
 */
function moveFolder(folder: RecordRef<LibraryFolder>, targetId: string | null): void {
  const docs = currentDocs();
  const list = docs.libraryFolders.toArray();
  const place = placesOfRecords(list, [folder])[0];
  if (place === undefined) return;
  const current = list[place]!;
  if (!isRecord(current) || current.id === targetId || current.parentId === targetId) return;
  if (liesInside(records(list), targetId, current.id)) return;
  const moved = { ...current, parentId: targetId } as LibraryFolder;
  const clips = docs.libraryClips.toArray();
  const below = placesBelow(list, clips, current.id);
  const folderPlaces = below.folders.filter((at) => at !== place);
  transactLocal(docs.remote, () => {
    writeMoves(docs.libraryClips, below.clips, below.clips.map((at) => clips[at]!), []);
    writeMoves(docs.libraryFolders, folderPlaces, folderPlaces.map((at) => list[at]!), [place]);
    docs.libraryFolders.delete(place, 1);
    docs.libraryFolders.insert(place, [moved]);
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
