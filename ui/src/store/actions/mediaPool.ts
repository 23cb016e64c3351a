// The `mediaPool` action group: every change of the media pool, written to the local document
// (one transaction with the origin "local" per action; a record is replaced at its own index).

import { removalPlaces } from '../../library/removalPlaces';
import type { MediaAsset, MediaFolder } from '../../model/types';
import { noteReplaced, placeOfRecord, placesOfRecords, pushElements, replaceById, transactLocal, type RecordRef } from '../docWrites';
import { replaceElement } from '../successors';
import { currentDocs } from '../projectDocs';
import { isRecord } from '../storage';

const hasPath = (r: unknown): r is { path: string } => isRecord(r) && typeof r.path === 'string';

/** Drops records whose path a record already in the pool has (records without a path stay). */
function newByPath<T extends { path?: string }>(incoming: readonly T[], existing: readonly unknown[]): T[] {
  const known = new Set(existing.filter(hasPath).map((r) => r.path));
  return incoming.filter((r) => !hasPath(r) || !known.has(r.path));
}

function addFolders(folders: readonly MediaFolder[]): void {
  const docs = currentDocs();
  pushElements(docs.local, docs.mediaFolders, newByPath(folders, docs.mediaFolders.toArray()));
}

function addAsset(asset: MediaAsset): void {
  const docs = currentDocs();
  pushElements(docs.local, docs.mediaAssets, [asset]);
}

function addAssets(assets: readonly MediaAsset[]): void {
  const docs = currentDocs();
  pushElements(docs.local, docs.mediaAssets, newByPath(assets, docs.mediaAssets.toArray()));
}

/** Removes the asset named: the record its card shows, or the first of an id (see RecordRef). */
function removeAsset(asset: RecordRef<MediaAsset>): void {
  const docs = currentDocs();
  const index = placeOfRecord(docs.mediaAssets, asset);
  if (index >= 0) transactLocal(docs.local, () => docs.mediaAssets.delete(index, 1));
}

function setThumbnail(assetId: string, thumbnail: string): void {
  const docs = currentDocs();
  replaceById(docs.local, docs.mediaAssets, assetId, (a) => ({ ...a, thumbnail }));
}

/**
 * Several thumbnails in one transaction (the thumbnail pass gathers those that arrive close
 * together, so a large import does not push the whole pool once per file). Unknown ids are skipped.
 */
function setThumbnails(entries: ReadonlyArray<readonly [assetId: string, thumbnail: string]>): void {
  const docs = currentDocs();
  const indexOf = new Map<string, number>();
  docs.mediaAssets.toArray().forEach((a, i) => {
    if (isRecord(a) && typeof a.id === 'string' && !indexOf.has(a.id)) indexOf.set(a.id, i);
  });
  const found = entries.filter(([id]) => indexOf.has(id));
  if (found.length === 0) return;
  transactLocal(docs.local, () => {
    for (const [id, thumbnail] of found) {
      const i = indexOf.get(id)!;
      const current = docs.mediaAssets.get(i);
      noteReplaced(current, replaceElement(docs.mediaAssets, i, { ...current, thumbnail }));
    }
  });
}

/**
 * Deletes the folder named (see RecordRef), the folders below it and every asset they hold, as
 * `removalPlaces` takes them; files stay on disk.
 */
function removeFolder(folder: RecordRef<MediaFolder>): void {
  const docs = currentDocs();
  const folders = docs.mediaFolders.toArray();
  const chosen = placesOfRecords(folders, [folder]);
  if (chosen.length === 0) return;
  const assets = docs.mediaAssets.toArray();
  const places = removalPlaces(folders, assets, chosen, []);
  transactLocal(docs.local, () => {
    for (let i = places.clips.length - 1; i >= 0; i--) docs.mediaAssets.delete(places.clips[i]!, 1);
    for (let i = places.folders.length - 1; i >= 0; i--) docs.mediaFolders.delete(places.folders[i]!, 1);
  });
}

export const mediaPoolActions = { addFolders, addAsset, addAssets, removeAsset, setThumbnail, setThumbnails, removeFolder };
