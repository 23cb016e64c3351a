// Readers of the project documents' arrays. The documents come from IndexedDB and from
// collaborators, so their content is read as defensively as the stored settings: an element of
// the wrong shape is left out (with one console line per read naming the array), never thrown on.

import type {
  Clip,
  LibraryClip,
  LibraryFolder,
  MediaAsset,
  MediaFolder,
  NodeGraph,
  TimelineEntry,
  TimelineTrack,
} from '../model/types';
import { isRecord } from './storage';

type Rec = Record<string, unknown>;

const isText = (v: unknown): v is string => typeof v === 'string';
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
/**
 * A frame count, or a clip's group id: a number that stays exact in a double, so within the safe
 * integers (a fraction is rounded on the way to the engine). Anything larger cannot name one frame,
 * and the engine reads these fields as 64-bit integers that such values may not fit.
 */
export const isFrameNumber = (v: unknown): v is number => isNum(v) && Math.abs(v) <= Number.MAX_SAFE_INTEGER;
const optional = (v: unknown, test: (v: unknown) => boolean) => v === undefined || test(v);
const isParent = (v: unknown) => v === undefined || v === null || isText(v);

const CLIP_TYPES: ReadonlySet<unknown> = new Set(['video', 'audio', 'image', 'timelineVideo', 'timelineAudio']);
const ASSET_TYPES: ReadonlySet<unknown> = new Set(['video', 'audio', 'image']);

const named = (v: Rec) => isText(v.id) && isText(v.name);

function isKeyframeList(v: unknown): boolean {
  return Array.isArray(v) && v.every((k) => isRecord(k) && isFrameNumber(k.frame) && isNum(k.value));
}

export function isClip(v: unknown): v is Clip {
  return (
    isRecord(v) &&
    named(v) &&
    CLIP_TYPES.has(v.type) &&
    isText(v.assetId) &&
    isFrameNumber(v.inPoint) &&
    isFrameNumber(v.outPoint) &&
    optional(v.startFrame, isFrameNumber) &&
    optional(v.speed, isNum) &&
    optional(v.groupId, isFrameNumber) &&
    optional(v.transform, isRecord) &&
    optional(v.keyframes, (k) => isRecord(k) && Object.values(k).every(isKeyframeList))
  );
}

/** Counts what a read left out; `report` writes one line when anything was. */
class Skips {
  count = 0;
  report(label: string): void {
    if (this.count === 0) return;
    const what = this.count === 1 ? 'element' : 'elements';
    console.error(`project document: skipped ${this.count} malformed ${what} of "${label}"`);
  }
}

function readList<T>(label: string, items: readonly unknown[], read: (v: unknown, skips: Skips) => T | null): T[] {
  const skips = new Skips();
  const out: T[] = [];
  for (const item of items) {
    const value = read(item, skips);
    if (value === null) skips.count++;
    else out.push(value);
  }
  skips.report(label);
  return out;
}

const when =
  <T>(test: (v: Rec) => boolean) =>
  (v: unknown): T | null =>
    isRecord(v) && test(v) ? (v as T) : null;

export const readTimelineEntries = (items: readonly unknown[]) =>
  readList<TimelineEntry>('timelines', items, when(named));

/** Tracks with their well-formed clips; a clip of the wrong shape is left out of its track. */
export const readTracks = (label: string, items: readonly unknown[]) =>
  readList<TimelineTrack>(label, items, (v, skips) => {
    if (!isRecord(v) || !named(v) || !Array.isArray(v.clips)) return null;
    const clips = v.clips.filter(isClip);
    skips.count += v.clips.length - clips.length;
    return clips.length === v.clips.length ? (v as unknown as TimelineTrack) : ({ ...v, clips } as TimelineTrack);
  });

export const readLibraryClips = (items: readonly unknown[]) =>
  readList<LibraryClip>(
    'libraryClips',
    items,
    when((v) => isText(v.id) && isText(v.assetId) && isText(v.name) && isNum(v.inSeconds) && isNum(v.outSeconds) && isParent(v.parentId)),
  );

export const readLibraryFolders = (items: readonly unknown[]) =>
  readList<LibraryFolder>('libraryFolders', items, when((v) => named(v) && isParent(v.parentId)));

export const readNodeGraphs = (items: readonly unknown[]) =>
  readList<NodeGraph>(
    'nodeGraphs',
    items,
    when(
      (v) =>
        named(v) &&
        Array.isArray(v.nodes) &&
        v.nodes.every((n) => isRecord(n) && isText(n.id) && isText(n.kind) && isRecord(n.position)) &&
        Array.isArray(v.edges) &&
        v.edges.every((e) => isRecord(e) && isText(e.id) && isText(e.fromNode) && isText(e.toNode)),
    ),
  );

export const readMediaAssets = (items: readonly unknown[]) =>
  readList<MediaAsset>('mediaAssets', items, when((v) => named(v) && ASSET_TYPES.has(v.type) && isParent(v.parentId)));

export const readMediaFolders = (items: readonly unknown[]) =>
  readList<MediaFolder>('mediaFolders', items, when((v) => named(v) && isParent(v.parentId)));
