// What the library panel shows of its records, as plain functions.

import { shownName } from '../model/shownName';
import type { LibraryClip, MediaAsset } from '../model/types';
import { formatMMSS } from '../panels/timeFormat';
import { findAssetIn } from '../timeline/lookups';

/**
 * Thumbnails come from the shared document, which other people write: only a JPEG or PNG data
 * URL is shown, anything else gets the placeholder.
 */
export const isShownThumbnail = (url: unknown): url is string =>
  typeof url === 'string' &&
  (url.startsWith('data:image/jpeg;base64,') || url.startsWith('data:image/png;base64,'));

export interface ClipView {
  clip: LibraryClip;
  sourceName: string;
  /** The image to show: the clip's own or its asset's, when it is one that may be shown. */
  thumbnail: string | undefined;
  offline: boolean;
}

export function clipView(clip: LibraryClip, assets: readonly MediaAsset[]): ClipView {
  const asset = findAssetIn(assets, clip.assetId);
  const own = clip.thumbnail || asset?.thumbnail;
  return {
    clip,
    sourceName: asset ? asset.name : 'Unknown source',
    thumbnail: asset && isShownThumbnail(own) ? own : undefined,
    offline: !asset,
  };
}

/** The name card's title: the name, then an empty line and the description when there is one. */
export const clipTitle = (clip: Pick<LibraryClip, 'name' | 'description'>): string =>
  clip.description ? `${clip.name}\n\n${clip.description}` : clip.name;

export const clipMetaLine = (v: ClipView): string =>
  `${shownName(v.sourceName)} · ${formatMMSS(v.clip.inSeconds)}–${formatMMSS(v.clip.outSeconds)}`;

export const emptyLibraryText = (search: string): string =>
  search.trim() === '' ? 'This folder is empty' : `No clips match "${search}"`;

// The questions name what they delete as the cards show it.
export const folderRemoveQuestion = (name: string): string => `Delete folder "${shownName(name)}" and everything inside it?`;

export const timelineRemoveQuestion = (name: string): string => `Delete timeline "${shownName(name)}"? This can't be undone.`;

/** The question before deleting a selection that holds folders. */
export function selectionRemoveQuestion(folderNames: readonly string[]): string {
  return folderNames.length === 1
    ? folderRemoveQuestion(folderNames[0]!)
    : `Delete ${folderNames.length} folders and everything inside them?`;
}
