// Readers of the project documents' arrays. The documents come from IndexedDB and from
// collaborators, so their content is read as defensively as the stored settings: an element of
// the wrong shape is left out (with one console line per read naming the array), never thrown on.
//
// An element is of the right shape when the engine's readers take every field of it that the
// page pushes: each field of the type and in the range the engine reads (whole numbers as signed
// 64-bit integers, or unsigned 32-bit for sizes, once the push has rounded them; other numbers as
// finite 64-bit floats), each word from the engine's list, every required key present. Only an
// element's own fields count: the documents' decoder builds records by assignment, so a key
// "__proto__" gives a record whose fields come from elsewhere and which JSON leaves empty. The
// engine would refuse the whole push for one element it cannot read, and every later push with
// it, so what it cannot read is not pushed.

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
import { isNodeKindRecord } from './nodeKindShapes';
import { isNum, isPlainRecord, isText, isU32, isWholeNumber } from './valueShapes';

type Rec = Record<string, unknown>;

const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
/** Absent or null: what the engine takes as none for an optional field. */
const isNone = (v: unknown) => v === undefined || v === null;
const optional = (v: unknown, test: (v: unknown) => boolean) => v === undefined || test(v);
const nullable = (v: unknown, test: (v: unknown) => boolean) => isNone(v) || test(v);
const isParent = (v: unknown) => nullable(v, isText);

/**
 * Deepest nesting below an element that a push may carry. A request nests its elements a few
 * levels down (a clip eight), and the engine refuses JSON nested deeper than 128 levels.
 */
const MAX_ELEMENT_DEPTH = 64;

/**
 * Whether JSON takes the value as it is, at every depth: plain records and lists of strings,
 * numbers, booleans and null. A big integer, a byte array or a record made from another record
 * (see above), anywhere in an element, makes it no element of the page's making; JSON cannot write
 * a big integer at all, and the push that met one would fail.
 */
function isJsonData(v: unknown, depth: number, skip?: string): boolean {
  switch (typeof v) {
    case 'string':
    case 'number':
    case 'boolean':
    case 'undefined':
      return true;
    case 'object': {
      if (v === null) return true;
      if (depth >= MAX_ELEMENT_DEPTH) return false;
      if (Array.isArray(v)) return v.every((e) => isJsonData(e, depth + 1));
      if (!isPlainRecord(v)) return false;
      for (const key in v) if (key !== skip && !isJsonData(v[key], depth + 1)) return false;
      return true;
    }
    default:
      return false;
  }
}

const CLIP_TYPES: ReadonlySet<unknown> = new Set(['video', 'audio', 'image', 'timelineVideo', 'timelineAudio']);
const ASSET_TYPES: ReadonlySet<unknown> = new Set(['video', 'audio', 'image']);
const INTERPOLATIONS: ReadonlySet<unknown> = new Set(['hold', 'linear', 'easeIn', 'easeOut', 'easeInOut']);
const TRANSFORM_KEYS = ['x', 'y', 'scaleX', 'scaleY', 'rotation', 'opacity'] as const;

const named = (v: Rec) => isText(v.id) && isText(v.name);

const isKeyframe = (k: unknown) =>
  isPlainRecord(k) && isWholeNumber(k.frame) && isNum(k.value) && INTERPOLATIONS.has(k.interpolation);

const isKeyframeMap = (v: unknown) =>
  isPlainRecord(v) && Object.values(v).every((list) => Array.isArray(list) && list.every(isKeyframe));

const isTransform = (v: unknown) => isPlainRecord(v) && TRANSFORM_KEYS.every((k) => isNum(v[k]));

/** The fields of a clip as the engine reads them for its type. */
function isClipFields(v: Rec): boolean {
  if (!named(v) || !CLIP_TYPES.has(v.type) || !isText(v.assetId)) return false;
  if (!isNum(v.inPoint) || !isNum(v.outPoint) || !isWholeNumber(v.groupId)) return false;
  if (!optional(v.keyframes, isKeyframeMap)) return false;
  const pictured = v.type === 'video' || v.type === 'timelineVideo' || v.type === 'image';
  if (pictured && !(nullable(v.transform, isTransform) && nullable(v.nodeGraphId, isText))) return false;
  if (v.type === 'image') return optional(v.startFrame, isWholeNumber) && optional(v.speed, isNum);
  if (!isWholeNumber(v.startFrame)) return false;
  // Only video clips carry a speed the engine reads; the page's rules read any clip's.
  return v.type === 'video' || v.type === 'timelineVideo' ? isNum(v.speed) : optional(v.speed, isNum);
}

/**
 * What a reader made of one element (null: left out), kept as long as the element lives: an edit
 * replaces an element, never changes it, so the long walk over a large array is made once per
 * element. The key `readsItself` is left to `read`, which takes what it can of it (a track's clips).
 */
function cachedRead<T>(
  cache: WeakMap<object, T | null>,
  v: unknown,
  read: (v: Rec) => T | null,
  readsItself?: string,
): T | null {
  if (!isPlainRecord(v)) return null;
  if (cache.has(v)) return cache.get(v)!;
  const value = isJsonData(v, 0, readsItself) ? read(v) : null;
  cache.set(v, value);
  return value;
}

const clipReads = new WeakMap<object, Clip | null>();

export function isClip(v: unknown): v is Clip {
  return cachedRead(clipReads, v, (c) => (isClipFields(c) ? (c as unknown as Clip) : null)) !== null;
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

/** A reader of elements that `test` takes as they are, each read once per element. */
function when<T>(test: (v: Rec) => boolean): (v: unknown) => T | null {
  const cache = new WeakMap<object, T | null>();
  return (v) => cachedRead(cache, v, (r) => (test(r) ? (r as T) : null));
}

export const readTimelineEntries = (items: readonly unknown[]) =>
  readList<TimelineEntry>('timelines', items, when(named));

/** The field of a record that names the element it replaced (written by `replaceElement`, see store/successors). */
export const REPLACES = 'replaces';

interface TrackRead {
  track: TimelineTrack;
  skipped: number;
}
const trackReads = new WeakMap<object, TrackRead | null>();

const readTrackOnce = (v: unknown): TrackRead | null =>
  cachedRead(trackReads, v, (t) => {
    if (!named(t) || !Array.isArray(t.clips)) return null;
    const clips = t.clips.filter(isClip);
    // The element a replacement replaced (see store/successors) is the document's own record,
    // not a part of the track.
    const { [REPLACES]: replaced, ...fields } = t;
    const kept = replaced === undefined ? t : fields;
    const track = clips.length === t.clips.length && kept === t ? (t as unknown as TimelineTrack) : ({ ...kept, clips } as TimelineTrack);
    return { track, skipped: t.clips.length - clips.length };
  }, 'clips');

/**
 * One track with its well-formed clips, or null when the track itself is of the wrong shape; read
 * once per element, and shared with every reader of it: nothing may change it.
 */
export const readTrack = (v: unknown): TimelineTrack | null => readTrackOnce(v)?.track ?? null;

/** Tracks with their well-formed clips; a clip of the wrong shape is left out of its track. */
export const readTracks = (label: string, items: readonly unknown[]) =>
  readList<TimelineTrack>(label, items, (v, skips) => {
    const read = readTrackOnce(v);
    if (!read) return null;
    skips.count += read.skipped;
    return read.track;
  });

export const readLibraryClips = (items: readonly unknown[]) =>
  readList<LibraryClip>(
    'libraryClips',
    items,
    when((v) => isText(v.id) && isText(v.assetId) && isText(v.name) && isNum(v.inSeconds) && isNum(v.outSeconds) && isParent(v.parentId)),
  );

export const readLibraryFolders = (items: readonly unknown[]) =>
  readList<LibraryFolder>('libraryFolders', items, when((v) => named(v) && isParent(v.parentId)));

const isPosition = (v: unknown) => isPlainRecord(v) && isNum(v.x) && isNum(v.y);

const isGraphNode = (n: unknown) => isPlainRecord(n) && isText(n.id) && isPosition(n.position) && isNodeKindRecord(n);

const isEdge = (e: unknown) =>
  isPlainRecord(e) && ['id', 'fromNode', 'fromSocket', 'toNode', 'toSocket'].every((k) => isText(e[k]));

export const readNodeGraphs = (items: readonly unknown[]) =>
  readList<NodeGraph>(
    'nodeGraphs',
    items,
    when((v) => named(v) && Array.isArray(v.nodes) && v.nodes.every(isGraphNode) && Array.isArray(v.edges) && v.edges.every(isEdge)),
  );

export const readMediaAssets = (items: readonly unknown[]) =>
  readList<MediaAsset>(
    'mediaAssets',
    items,
    when(
      (v) =>
        named(v) &&
        ASSET_TYPES.has(v.type) &&
        isNum(v.duration) &&
        nullable(v.fps, isNum) &&
        nullable(v.width, isU32) &&
        nullable(v.height, isU32) &&
        nullable(v.hasAudio, isBool) &&
        ['path', 'parentId', 'hash', 'thumbnail'].every((k) => nullable(v[k], isText)),
    ),
  );

export const readMediaFolders = (items: readonly unknown[]) =>
  readList<MediaFolder>('mediaFolders', items, when((v) => named(v) && isParent(v.parentId) && nullable(v.path, isText)));
