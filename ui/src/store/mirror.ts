// ProjectMirror: the open project in the JSON form the engine reads, filled from the project
// documents by their observers. Views read it; writes go to the documents.

import { batch, createSignal } from 'solid-js';
import { $RAW, createStore, produce, reconcile, unwrap, type SetStoreFunction } from 'solid-js/store';
import { MAX_PUSHED_TEXT } from '../engine/pushLimit';
import { flushPushes } from '../engine/pushQueue';
import type {
  Library,
  MediaPool,
  NodeGraph,
  ProjectRecord,
  Timeline,
  TimelineEntry,
  TimelineTrack,
} from '../model/types';
import { tracksEnd } from '../timeline/clipMeasures';
import type { ArrayChange } from './followedArray';
import { forgetTrackCopies, storeTrack } from './storeTracks';
import { isNum, isU32 } from './valueShapes';
import { DEFAULT_PROJECT_NAME } from './projectList';

export interface ProjectMirror {
  project: ProjectRecord;
  library: Library;
  timelines: Timeline[];
  nodeGraphs: NodeGraph[];
  mediaPool: MediaPool;
}

export function defaultProjectRecord(name: string = DEFAULT_PROJECT_NAME): ProjectRecord {
  const now = new Date().toISOString();
  return {
    id: crypto.randomUUID(),
    name,
    fps: 24,
    width: 1920,
    height: 1080,
    bitdepth: 24,
    samplerate: 44.1,
    createdAt: now,
    updatedAt: now,
  };
}

export const emptyMirror = (): ProjectMirror => ({
  project: defaultProjectRecord(),
  library: { clips: [], folders: [] },
  timelines: [],
  nodeGraphs: [],
  mediaPool: { assets: [], folders: [] },
});

const [mirror, writeMirror] = createStore<ProjectMirror>(emptyMirror());
export { mirror };

// Plain forms of the parts that readers need whole (the engine pushes, a timeline's length):
// the media pool, the node graphs and the timelines' tracks, with their elements as the documents
// gave them. An element is never changed in place (an edit replaces it), so a reader may keep
// what it made of one for as long as it sees the same object. The store keeps its own copies of
// the tracks (storeTracks.ts).
//
// Each of the three has a revision signal raised by every write of it: a reader tracks that one
// signal instead of every field of every element, which on a large project costs far more than
// the rest of the work. A write through the general `setMirror` drops the part's plain form, which
// is then copied afresh from the store when it is next read.

type PlainPart = 'mediaPool' | 'nodeGraphs' | 'timelines';

interface TracksOfTimeline {
  videoTrack: TimelineTrack[];
  audioTrack: TimelineTrack[];
}

const plain = {
  mediaPool: null as MediaPool | null,
  nodeGraphs: null as NodeGraph[] | null,
  /** The tracks of each timeline as the document gave them (a timeline missing here is copied). */
  tracks: new Map<string, TracksOfTimeline>(),
  /** The timelines as last put together from the store's entries and the tracks above. */
  timelines: null as Timeline[] | null,
};

const revisions: Record<PlainPart, ReturnType<typeof createSignal<number>>> = {
  mediaPool: createSignal(0),
  nodeGraphs: createSignal(0),
  timelines: createSignal(0),
};

/** Raises the part's revision; with `drop`, its plain form is copied from the store when next read. */
function changed(part: PlainPart, drop = false): void {
  if (drop) {
    if (part === 'mediaPool') plain.mediaPool = null;
    else if (part === 'nodeGraphs') plain.nodeGraphs = null;
    else {
      plain.tracks.clear();
      forgetTrackCopies();
    }
  }
  if (part === 'timelines') plain.timelines = null;
  revisions[part][1]((n) => n + 1);
}

const PLAIN_PARTS: readonly PlainPart[] = ['mediaPool', 'nodeGraphs', 'timelines'];

/** The plain parts a general write of the store may change: the one its path starts at, or all. */
export function partsWritten(args: readonly unknown[]): readonly PlainPart[] {
  const first = args[0];
  if (typeof first !== 'string') return PLAIN_PARTS;
  return PLAIN_PARTS.filter((p) => p === first);
}

/** Writes the store, after sending the pushes made from the mirror as it stood. */
const write = ((...args: unknown[]) => {
  flushPushes();
  (writeMirror as (...a: unknown[]) => void)(...args);
}) as SetStoreFunction<ProjectMirror>;

/**
 * Every write of the mirror. The pushes made from the mirror as it stood are sent first, so the
 * engine receives each state's pushes as one ordered group, never mixed with the next state's.
 */
export const setMirror = ((...args: unknown[]) => {
  batch(() => {
    (write as (...a: unknown[]) => void)(...args);
    for (const part of partsWritten(args)) changed(part, true);
    if (typeof args[0] !== 'string' || args[0] === 'library') libraryChanged();
  });
}) as SetStoreFunction<ProjectMirror>;

// The library, read whole by its panel: a revision raised by every write of it, and copies of the
// store's lists (whose elements are the documents' records, replaced whole by every edit), so a
// reader of tens of thousands of clips tracks one signal instead of every field of every clip.

const libraryRevision = createSignal(0);
let libraryCopy: Library | null = null;
const libraryChanged = () => {
  libraryCopy = null;
  libraryRevision[1]((n) => n + 1);
};

/**
 * The library's lists as the store holds them, new lists after each write (the store's own keep
 * their identity when records are replaced in their places); a reader runs again after each
 * write. What it gives is shared with later calls: nothing may change it.
 */
export function plainLibrary(): Library {
  libraryRevision[0]();
  const hidden = libraryHidden[0]();
  if (!libraryCopy) {
    const { clips, folders } = unwrap(mirror.library);
    libraryCopy =
      hidden.size === 0
        ? { clips: clips.slice(), folders: folders.slice() }
        : { clips: clips.filter((c) => !hidden.has(c)), folders: folders.filter((f) => !hidden.has(f)) };
  }
  return libraryCopy;
}

/** The library records no reader is shown: those a folder removal takes, until they are deleted. */
const libraryHidden = createSignal<ReadonlySet<unknown>>(new Set());

/** Sets the records `plainLibrary` leaves out (the documents' own records). */
export function setLibraryHidden(records: ReadonlySet<unknown>): void {
  const now = libraryHidden[0]();
  if (now.size === records.size && [...records].every((r) => now.has(r))) return;
  libraryCopy = null;
  libraryHidden[1](records);
}

/**
 * Replaces one list of the library by the elements given (the documents' records, which nothing
 * changes afterwards). The store takes the list as it is: its elements are plain records, never
 * values of a store, so the walk through them for store values to unwrap is skipped (on a large
 * library that walk cost far more than the rest of an edit).
 */
export function setLibraryList<K extends keyof Library>(key: K, list: Library[K]): void {
  batch(() => {
    Object.defineProperty(list, $RAW, { value: list, configurable: true });
    write('library', key, list);
    libraryChanged();
  });
}

/**
 * Follows one change of a library list: records replaced in their places are written one by one
 * (a reader of one record runs again only when that one changed); any other change, or one that
 * does not meet the store's list as it stands, writes the whole list.
 */
export function followLibraryList<K extends keyof Library>(key: K, change: ArrayChange<Library[K][number]>): void {
  const current = unwrap(mirror.library)[key] as ReadonlyArray<Library[K][number]>;
  const { replaced } = change;
  if (!replaced || !replaced.every((r) => current[r.index] === r.before)) {
    setLibraryList(key, change.list() as Library[K]);
    return;
  }
  if (replaced.length === 0) return;
  batch(() => {
    // Set in the list (a write at the record's own path would merge the new record into the old).
    (write as (...a: unknown[]) => void)(
      'library',
      key,
      produce((list: unknown[]) => {
        for (const r of replaced) list[r.index] = r.after;
      }),
    );
    libraryChanged();
  });
}

const plainCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function plainMediaPoolUntracked(): MediaPool {
  plain.mediaPool ??= plainCopy(unwrap(mirror.mediaPool));
  return plain.mediaPool;
}

/** Replaces one list of the media pool by the elements given, which nothing changes afterwards. */
export function setMediaPoolList<K extends keyof MediaPool>(key: K, list: MediaPool[K]): void {
  batch(() => {
    const pool = plainMediaPoolUntracked();
    write('mediaPool', key, list);
    plain.mediaPool = { ...pool, [key]: list };
    changed('mediaPool');
  });
}

/** Replaces the node graphs by the elements given, which nothing changes afterwards. */
export function setNodeGraphList(list: NodeGraph[]): void {
  batch(() => {
    write('nodeGraphs', list);
    plain.nodeGraphs = list;
    changed('nodeGraphs');
  });
}

/** The media pool in its plain form; a reader runs again after each write of the pool. */
export function plainMediaPool(): MediaPool {
  revisions.mediaPool[0]();
  return plainMediaPoolUntracked();
}

/** The node graphs in their plain form; a reader runs again after each write of them. */
export function plainNodeGraphs(): NodeGraph[] {
  revisions.nodeGraphs[0]();
  plain.nodeGraphs ??= plainCopy(unwrap(mirror.nodeGraphs));
  return plain.nodeGraphs;
}

/** The plain tracks of a timeline of the store, copied from the store when none are known. */
function plainTracksOf(t: Timeline): TracksOfTimeline {
  let tracks = plain.tracks.get(t.id);
  if (!tracks) {
    tracks = plainCopy({ videoTrack: t.videoTrack, audioTrack: t.audioTrack });
    plain.tracks.set(t.id, tracks);
  }
  return tracks;
}

/**
 * Every timeline in its plain form, as the mirror holds it; a reader runs again after each
 * timeline write. What it gives is shared with later calls: nothing may change it.
 */
export function plainTimelines(): Timeline[] {
  revisions.timelines[0]();
  plain.timelines ??= unwrap(mirror.timelines).map((t) => {
    const { videoTrack, audioTrack } = plainTracksOf(t);
    return { id: t.id, name: t.name, videoTrack, audioTrack, fps: t.fps, width: t.width, height: t.height };
  });
  return plain.timelines;
}

const trackEnds = new WeakMap<TimelineTrack, number>();

function trackEnd(track: TimelineTrack): number {
  let end = trackEnds.get(track);
  if (end === undefined) {
    end = tracksEnd([track]);
    trackEnds.set(track, end);
  }
  return end;
}

/**
 * The length in frames of the timeline with `id` (0 without clips or when it is not listed); a
 * reader runs again after each timeline write. Only the tracks an edit replaced are measured anew.
 */
export function timelineFrames(id: string): number {
  const t = plainTimelines().find((x) => x.id === id);
  if (!t) return 0;
  let end = 0;
  for (const track of t.videoTrack) end = Math.max(end, trackEnd(track));
  for (const track of t.audioTrack) end = Math.max(end, trackEnd(track));
  return end;
}

export function resetMirror(): void {
  batch(() => {
    const empty = emptyMirror();
    write(reconcile(emptyMirror()));
    plain.mediaPool = empty.mediaPool;
    plain.nodeGraphs = empty.nodeGraphs;
    plain.tracks.clear();
    forgetTrackCopies();
    for (const part of PLAIN_PARTS) changed(part);
    libraryChanged();
  });
}

/** `convert` of a map value, or undefined when it throws (a record without a usable text form). */
function converted<T>(value: unknown, convert: (v: unknown) => T): T | undefined {
  try {
    return convert(value);
  } catch {
    return undefined;
  }
}

/** The longest text of the project record taken (that of every push): the four stay far within a push's limit. */
const MAX_PROJECT_TEXT = MAX_PUSHED_TEXT;

/**
 * Merges the document's project map into the mirror's record (an empty map changes nothing);
 * `bitdepth` and `samplerate` keep their values. Every timeline follows the project's rate and size.
 * A value the engine could not read (a rate that is no finite number, a size that is no unsigned
 * 32-bit whole number, a text that alone would fill a push) leaves the mirror's value as it was,
 * with a line on the console: the engine would refuse every push of the project and of the
 * timelines that carry it.
 */
export function copyProject(map: { size: number; get(key: string): unknown }): void {
  if (map.size === 0) return;
  const current = unwrap(mirror.project);
  const bad: string[] = [];
  const text = (k: 'id' | 'name' | 'createdAt' | 'updatedAt') => {
    const v = converted(map.get(k), String);
    if (v !== undefined && v.length <= MAX_PROJECT_TEXT) return v;
    bad.push(k);
    return current[k];
  };
  const num = (k: 'fps' | 'width' | 'height', valid: (n: unknown) => boolean) => {
    const v = converted(map.get(k), Number);
    if (v === undefined || !valid(v)) {
      bad.push(k);
      return current[k];
    }
    return v;
  };
  const project = {
    id: text('id'),
    name: text('name'),
    createdAt: text('createdAt'),
    updatedAt: text('updatedAt'),
    fps: num('fps', isNum),
    width: num('width', isU32),
    height: num('height', isU32),
  };
  if (bad.length > 0) console.error(`project document: kept the current ${bad.join(', ')} of the project, unreadable in the document`);
  batch(() => {
    write('project', project);
    write(
      'timelines',
      produce((list) => {
        for (const t of list) {
          t.fps = mirror.project.fps;
          t.width = mirror.project.width;
          t.height = mirror.project.height;
        }
      }),
    );
    changed('timelines');
  });
}

/** The document's entry (its element of the timeline list) each timeline of the store was made from. */
const timelineEntries = new WeakMap<object, TimelineEntry>();

/** The entry `timeline` was made from: what its card names when it acts on it. */
export const entryOfTimeline = (timeline: Timeline): TimelineEntry => timelineEntries.get(unwrap(timeline)) ?? timeline;

/**
 * Rebuilds the timeline list from the document's entries, keeping the mirrored tracks of the
 * timelines still listed and giving new ones empty track lists.
 */
export function setTimelineEntries(entries: readonly TimelineEntry[]): void {
  const kept = new Map(unwrap(mirror.timelines).map((t) => [t.id, t]));
  const { fps, width, height } = mirror.project;
  const next: Timeline[] = entries.map((e) => {
    const old = kept.get(e.id);
    const timeline = {
      id: e.id,
      name: e.name,
      videoTrack: old ? [...old.videoTrack] : [],
      audioTrack: old ? [...old.audioTrack] : [],
      fps,
      width,
      height,
    };
    timelineEntries.set(timeline, e);
    return timeline;
  });
  const listed = new Set(entries.map((e) => e.id));
  batch(() => {
    write('timelines', next);
    for (const id of plain.tracks.keys()) if (!listed.has(id)) plain.tracks.delete(id);
    changed('timelines');
  });
}

/**
 * The place of each timeline id in the store's list (the first, for an id listed twice), made
 * again when the list is no longer the one it was made from: taking the tracks of every timeline
 * of a long list looks each one up in constant time.
 */
let places: { list: readonly Timeline[]; byId: Map<string, number> } | undefined;

function placeOfTimeline(timelineId: string): number {
  const list = unwrap(mirror.timelines);
  if (places?.list !== list) {
    const byId = new Map<string, number>();
    list.forEach((t, i) => {
      if (!byId.has(t.id)) byId.set(t.id, i);
    });
    places = { list, byId };
  }
  const i = places.byId.get(timelineId);
  // A write in place (a general write of the store) may have moved the timelines since.
  if (i !== undefined && list[i]?.id === timelineId) return i;
  places = undefined;
  return list.findIndex((t) => t.id === timelineId);
}

/** Replaces the tracks of one timeline by those the document holds, which nothing changes afterwards. */
export function setTimelineTracks(
  timelineId: string,
  videoTrack: TimelineTrack[],
  audioTrack: TimelineTrack[],
): void {
  const place = placeOfTimeline(timelineId);
  if (place < 0) return;
  batch(() => {
    setTracks(place, 'videoTrack', videoTrack);
    setTracks(place, 'audioTrack', audioTrack);
    plain.tracks.set(timelineId, { videoTrack, audioTrack });
    changed('timelines');
  });
}

/**
 * Writes the store's tracks of the timeline at `place` from the document's: a track that is the
 * very object the store's was copied from keeps the store's, any other is copied (`storeTrack`).
 * A list of the same tracks in the same places is written only where a track changed, so a reader
 * of one track runs again only when that one changed.
 */
function setTracks(place: number, key: 'videoTrack' | 'audioTrack', next: readonly TimelineTrack[]): void {
  const current = unwrap(mirror.timelines)[place]![key];
  // The store's tracks of each id in order: two collaborators who change one track at once leave
  // two tracks with the same id, each paired with one of the store's.
  const byId = new Map<string, TimelineTrack[]>();
  for (const t of current) {
    const list = byId.get(t.id);
    if (list) list.push(t);
    else byId.set(t.id, [t]);
  }
  const tracks = next.map((t) => storeTrack(t, byId.get(t.id)?.shift()));
  const samePlaces = current.length === tracks.length && current.every((t, i) => t.id === tracks[i]!.id);
  if (!samePlaces) {
    write('timelines', place, key, tracks);
    return;
  }
  tracks.forEach((track, i) => {
    if (current[i] !== track) write('timelines', place, key, i, track);
  });
}
