// What a drag out of the library carries: the data types on the drag itself (written by the
// library panel, read by its folders and crumbs and by the timeline's lanes), and the page-wide
// payload the timeline reads while a drag is under way to preview the drop.

import { createSignal } from 'solid-js';
import type { LibraryClip, MediaAsset, Timeline, TimelineEntry } from '../model/types';
import { isRecord } from '../store/storage';
import { timelineDuration } from '../timeline/clipMeasures';
import { findAssetIn } from '../timeline/lookups';

export const DRAG_CLIP = 'application/x-velto-clip';
export const DRAG_TIMELINE = 'application/x-velto-timeline';
export const DRAG_FOLDER = 'application/x-velto-library-folder';
export const DRAG_MULTI = 'application/x-velto-library-multi';

/**
 * The one effect each data type allows. One, never a choice such as 'copyMove': the program's web
 * view finishes a drop with every effect the drag allows, which the toolkit refuses unless it is
 * exactly one, and a drop left unfinished swallows the next pointer press in the window. A clip
 * or timeline is copied onto the timeline; moving it into a library folder is the folder's doing.
 */
export const ALLOWED_EFFECT: Readonly<Record<string, 'copy' | 'move'>> = {
  [DRAG_CLIP]: 'copy',
  [DRAG_TIMELINE]: 'copy',
  [DRAG_FOLDER]: 'move',
  [DRAG_MULTI]: 'move',
};

/** The effect a drop target answers a drag of `types` with: the drag's own, so the drop is allowed. */
export function dropEffectOf(types: readonly string[]): 'copy' | 'move' {
  for (const t of types) {
    const effect = ALLOWED_EFFECT[t];
    if (effect) return effect;
  }
  return 'move';
}

export interface ClipDragPayload {
  kind: 'clip';
  clipId: string;
  /** The record the card dragged shows: a drop makes its clip of this one, not of another of its id. */
  clip: LibraryClip;
  name: string;
  durationFrames: number;
  isAudio: boolean;
  isLinkable: boolean;
}

export interface TimelineDragPayload {
  kind: 'timeline';
  timelineId: string;
  name: string;
  durationFrames: number;
  hasVideo: boolean;
  hasAudio: boolean;
}

export type LibraryDragPayload = ClipDragPayload | TimelineDragPayload;

/** Several library items dragged at once (only folders and crumbs take them). */
export interface MultiDrag {
  clipIds: string[];
  folderIds: string[];
}

const [libraryDrag, setLibraryDrag] = createSignal<LibraryDragPayload | null>(null);
/** The payload of the library drag under way, or null; one value for the whole page. */
export { libraryDrag, setLibraryDrag };

/** A library clip's payload: its length in frames at `fps`, and what its asset can go on. */
export function clipDragPayload(clip: LibraryClip, assets: readonly MediaAsset[], fps: number): ClipDragPayload {
  const asset = findAssetIn(assets, clip.assetId);
  return {
    kind: 'clip',
    clipId: clip.id,
    clip,
    name: clip.name,
    durationFrames: Math.round((clip.outSeconds - clip.inSeconds) * fps),
    isAudio: asset?.type === 'audio',
    isLinkable: asset?.type === 'video' && asset.hasAudio === true,
  };
}

/**
 * A timeline's payload: named by `entry`, the entry a card shows (two entries of one id, renamed by
 * two members at once, share the timeline's tracks but not its name), or by an id, its first entry.
 */
export function timelineDragPayload(entry: TimelineEntry | string, timelines: readonly Timeline[]): TimelineDragPayload {
  const timelineId = typeof entry === 'string' ? entry : entry.id;
  const t = timelines.find((x) => x.id === timelineId);
  return {
    kind: 'timeline',
    timelineId,
    name: typeof entry !== 'string' ? entry.name : t ? t.name : 'Timeline',
    durationFrames: t ? timelineDuration(t) : 0,
    hasVideo: (t?.videoTrack.length ?? 0) > 0,
    hasAudio: (t?.audioTrack.length ?? 0) > 0,
  };
}

export const multiDragText = (drag: MultiDrag): string =>
  JSON.stringify({ clipIds: drag.clipIds, folderIds: drag.folderIds });

/** Reads a multi payload; text that is not one (another page's drag, bad JSON) gives none. */
export function readMultiDrag(text: string): MultiDrag | undefined {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isRecord(v)) return undefined;
  const ids = (x: unknown) => (Array.isArray(x) ? x.filter((i): i is string => typeof i === 'string') : []);
  return { clipIds: ids(v.clipIds), folderIds: ids(v.folderIds) };
}

/** Puts one item, or several, on a drag with its allowed effect. */
export function writeDrag(data: DataTransfer, type: string, text: string): void {
  data.setData(type, text);
  data.effectAllowed = ALLOWED_EFFECT[type] ?? 'move';
}

/** The one library clip or timeline a drag carries, for the timeline's lanes. */
export function libraryItemOf(data: Pick<DataTransfer, 'types' | 'getData'>): { kind: 'clip' | 'timeline'; id: string } | undefined {
  if (data.types.includes(DRAG_TIMELINE)) return { kind: 'timeline', id: data.getData(DRAG_TIMELINE) };
  if (data.types.includes(DRAG_CLIP)) return { kind: 'clip', id: data.getData(DRAG_CLIP) };
  return undefined;
}
