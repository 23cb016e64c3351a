// Pure rules of media import: a probe result as a pool asset, the folders that mirror an imported
// directory, and the meta line of an asset card.

import type { MediaAsset, MediaFolder, ProbedMedia } from '../model/types';
import { toHundredths } from '../panels/shownNumber';

/** The extensions the import dialog offers, in the order it lists them. */
export const MEDIA_EXTENSIONS = [
  'mp4', 'mov', 'mkv', 'avi', 'webm', 'm4v',
  'mp3', 'wav', 'aac', 'flac', 'm4a', 'ogg',
  'jpg', 'jpeg', 'png', 'gif', 'bmp', 'webp',
] as const;

export type NewId = () => string;
const randomId: NewId = () => crypto.randomUUID();

/** One probe result as a pool asset; null probe values and an empty hash are left out. */
export function assetFromProbe(p: ProbedMedia, parentId: string | null, newId: NewId = randomId): MediaAsset {
  const asset: MediaAsset = { id: newId(), name: p.name, type: p.kind, duration: p.duration };
  if (p.fps !== null && p.fps !== undefined) asset.fps = p.fps;
  if (p.width !== null && p.width !== undefined) asset.width = p.width;
  if (p.height !== null && p.height !== undefined) asset.height = p.height;
  asset.path = p.path;
  asset.hasAudio = p.hasAudio;
  if (p.hash) asset.hash = p.hash;
  asset.parentId = parentId;
  return asset;
}

/** Backslashes become forward slashes, then trailing slashes go. */
export const normalizePath = (path: string): string => path.replace(/\\/g, '/').replace(/\/+$/, '');

export interface FolderMirror {
  folders: MediaFolder[];
  assets: MediaAsset[];
}

/**
 * The pool folders for an imported directory and the assets of its probe results, each asset
 * in the folder of its subdirectory. Folders the pool already holds (by normalised path) are
 * reused; only the folders made here are returned. A result outside the directory goes into the
 * directory's own folder.
 */
export function folderMirror(
  directory: string,
  results: readonly ProbedMedia[],
  existing: readonly MediaFolder[],
  newId: NewId = randomId,
): FolderMirror {
  const root = normalizePath(directory);
  const index = new Map<string, string>();
  for (const f of existing) {
    if (typeof f.path === 'string' && !index.has(normalizePath(f.path))) index.set(normalizePath(f.path), f.id);
  }
  const folders: MediaFolder[] = [];
  const folderFor = (path: string, name: string, parentId: string | null): string => {
    const known = index.get(path);
    if (known !== undefined) return known;
    const folder: MediaFolder = { id: newId(), name, parentId, path };
    index.set(path, folder.id);
    folders.push(folder);
    return folder.id;
  };
  const lastSegment = root.slice(root.lastIndexOf('/') + 1);
  const rootId = folderFor(root, lastSegment === '' ? root : lastSegment, null);

  const assets = results.map((result) => {
    const path = normalizePath(result.path);
    let parentId = rootId;
    if (path.startsWith(root + '/')) {
      const pieces = path.slice(root.length + 1).split('/');
      pieces.pop();
      let current = root;
      for (const piece of pieces) {
        current = `${current}/${piece}`;
        parentId = folderFor(current, piece, parentId);
      }
    }
    return assetFromProbe(result, parentId, newId);
  });
  return { folders, assets };
}

/**
 * "video · 29.97fps · 1920x1080": the rate to two decimals at most; absent or zero values (a rate
 * that rounds to 0 too) leave their part out.
 */
export function assetMetaLine(a: Pick<MediaAsset, 'type' | 'fps' | 'width' | 'height'>): string {
  let line: string = a.type;
  const fps = a.fps ? toHundredths(a.fps) : 0;
  if (fps) line += ` · ${fps}fps`;
  if (a.width) line += ` · ${a.width}x${a.height ?? 0}`;
  return line;
}

/** "No media matches "x"" for a search with text, else "This folder is empty". */
export const emptyMediaText = (search: string): string =>
  search.trim() === '' ? 'This folder is empty' : `No media matches "${search}"`;
