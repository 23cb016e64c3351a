// The `library` action group: every change of library clips and folders, written to the shared
// document (one transaction with the origin "local" per action; a record is replaced at its own
// index). Each action reads the arrays when called, so a record a collaborator removed meanwhile
// makes it do nothing.

import type * as Y from 'yjs';
import { folderAndDescendants, liesInside } from '../../library/folderTree';
import type { LibraryClip, LibraryFolder } from '../../model/types';
import { indexById, pushElements, replaceById, transactLocal } from '../docWrites';
import { clipsShownWithTarget, runsOf, writeMoves } from '../moveRuns';
import { currentDocs } from '../projectDocs';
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

/** What a removal of library items takes: folders (with everything below them), clips, timelines. */
export interface LibraryRemoval {
  folderIds?: readonly string[];
  clipIds?: readonly string[];
  timelineIds?: readonly string[];
}

/**
 * Deletes, in one transaction, the folders with every folder below them and every clip any of
 * them holds, the clips, and the timelines (the timeline action's rules: never the main one).
 * Each array is read once and its elements deleted from the last to the first, so a removal of
 * many items costs one pass over the library, one document update and one change of the mirror.
 */
function removeItems({ folderIds = [], clipIds = [], timelineIds = [] }: LibraryRemoval): void {
  const docs = currentDocs();
  const folders = docs.libraryFolders.toArray();
  const tree = records(folders);
  const known = new Set(tree.map((f) => f.id));
  const collected = new Set<string>();
  for (const id of folderIds) {
    if (known.has(id) && !collected.has(id)) for (const f of folderAndDescendants(tree, id)) collected.add(f);
  }
  // The clips inside the collected folders, and the first clip of each id given.
  const wanted = new Set(clipIds);
  const clipPlaces: number[] = [];
  if (collected.size > 0 || wanted.size > 0) {
    docs.libraryClips.toArray().forEach((c, i) => {
      const p = c?.parentId;
      const id = c?.id;
      if (typeof id === 'string' && wanted.delete(id)) clipPlaces.push(i);
      else if (typeof p === 'string' && collected.has(p)) clipPlaces.push(i);
    });
  }
  const folderPlaces: number[] = [];
  folders.forEach((f, i) => {
    if (typeof f?.id === 'string' && collected.has(f.id)) folderPlaces.push(i);
  });
  if (clipPlaces.length === 0 && folderPlaces.length === 0 && timelineIds.length === 0) return;
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, clipPlaces);
    deletePlaces(docs.libraryFolders, folderPlaces);
    for (const id of timelineIds) timelineActions.removeTimeline(id);
  });
}

/** Deletes the elements at `places` (ascending), from the last to the first, a run of neighbours at once. */
function deletePlaces<T>(array: Y.Array<T>, places: readonly number[]): void {
  for (const [at, length] of runsOf(places).reverse()) array.delete(at, length);
}

/** Deletes the folder, every folder below it and every clip any of them holds. */
function removeFolder(folderId: string): void {
  removeItems({ folderIds: [folderId] });
}

function addClip(fields: Omit<LibraryClip, 'id'>): LibraryClip {
  const docs = currentDocs();
  const clip: LibraryClip = { ...fields, id: newId() };
  pushElements(docs.remote, docs.libraryClips, [clip]);
  return clip;
}

function removeClip(clipId: string): void {
  const docs = currentDocs();
  const index = indexById(docs.libraryClips, clipId);
  if (index >= 0) transactLocal(docs.remote, () => docs.libraryClips.delete(index, 1));
}

/** Lays `partial` over the clip; a key given as undefined makes it absent. */
function updateClip(clipId: string, partial: Partial<Omit<LibraryClip, 'id'>>): void {
  const docs = currentDocs();
  replaceById(docs.remote, docs.libraryClips, clipId, (c) => {
    const next: Record<string, unknown> = { ...c, ...partial };
    for (const [k, v] of Object.entries(partial)) if (v === undefined) delete next[k];
    return next as unknown as LibraryClip;
  });
}

function setClipThumbnail(clipId: string, thumbnail: string): void {
  const docs = currentDocs();
  replaceById(docs.remote, docs.libraryClips, clipId, (c) => ({ ...c, thumbnail }));
}

function moveClip(clipId: string, folderId: string | null): void {
  const docs = currentDocs();
  const clip = docs.libraryClips.toArray().find((c) => isRecord(c) && c.id === clipId);
  if (!clip || clip.parentId === folderId) return;
  replaceById(docs.remote, docs.libraryClips, clipId, (c) => ({ ...c, parentId: folderId }));
}

/**
 * Moves clips, then folders, to a folder (null: the top level) in one transaction, each as
 * `moveClip` and `moveFolder` would: each clip that moves is replaced whole, neighbours that move
 * together written as one run and runs in groups (`writeMoves`) that keep the order every view shows.
 */
function moveItems(clipIds: readonly string[], folderIds: readonly string[], targetId: string | null): void {
  const docs = currentDocs();
  const wanted = new Set(clipIds);
  const places: number[] = [];
  const moved: LibraryClip[] = [];
  docs.libraryClips.toArray().forEach((c, i) => {
    if (!isRecord(c) || !wanted.delete(c.id)) return;
    if (c.parentId === targetId) return;
    places.push(i);
    moved.push({ ...c, parentId: targetId });
  });
  if (places.length === 0 && folderIds.length === 0) return;
  transactLocal(docs.remote, () => {
    const fixed = clipsShownWithTarget(docs.libraryClips.toArray(), docs.libraryFolders.toArray(), targetId, places);
    writeMoves(docs.libraryClips, places, moved, fixed);
    for (const id of folderIds) moveFolder(id, targetId);
  });
}

/** Refused when nothing would change or when the target lies inside the folder itself. */
function moveFolder(folderId: string, targetId: string | null): void {
  if (folderId === targetId) return;
  const docs = currentDocs();
  const folders = records(docs.libraryFolders.toArray());
  const folder = folders.find((f) => f.id === folderId);
  if (!folder || folder.parentId === targetId) return;
  if (liesInside(folders, targetId, folderId)) return;
  replaceById(docs.remote, docs.libraryFolders, folderId, (f) => ({ ...f, parentId: targetId }));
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
