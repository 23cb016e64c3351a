// The `library` action group: every change of library clips and folders, written to the shared
// document (one transaction with the origin "local" per action; a record is replaced at its own
// index). Each action reads the arrays when called, so a record a collaborator removed meanwhile
// makes it do nothing.

import { folderAndDescendants, liesInside } from '../../library/folderTree';
import type { LibraryClip, LibraryFolder } from '../../model/types';
import { indexById, pushElements, replaceById, transactLocal } from '../docWrites';
import { currentDocs } from '../projectDocs';
import { isRecord } from '../storage';

const newId = () => crypto.randomUUID();

const records = <T>(list: readonly T[]): T[] => list.filter((x) => isRecord(x));

function addFolder(name: string, parentId: string | null): string {
  const docs = currentDocs();
  const id = newId();
  pushElements<LibraryFolder>(docs.remote, docs.libraryFolders, [{ id, name, parentId }]);
  return id;
}

/** Deletes the folder, every folder below it and every clip any of them holds. */
function removeFolder(folderId: string): void {
  const docs = currentDocs();
  if (indexById(docs.libraryFolders, folderId) < 0) return;
  const folders = docs.libraryFolders.toArray();
  const collected = folderAndDescendants(records(folders), folderId);
  transactLocal(docs.remote, () => {
    const clips = docs.libraryClips.toArray();
    for (let i = clips.length - 1; i >= 0; i--) {
      const p = clips[i]?.parentId;
      if (typeof p === 'string' && collected.has(p)) docs.libraryClips.delete(i, 1);
    }
    for (let i = folders.length - 1; i >= 0; i--) {
      const id = folders[i]?.id;
      if (typeof id === 'string' && collected.has(id)) docs.libraryFolders.delete(i, 1);
    }
  });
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
  addClip,
  removeClip,
  updateClip,
  setClipThumbnail,
  moveClip,
  moveFolder,
};
