// ProjectMirror: the open project in the JSON form the engine reads, filled from the project
// documents by their observers. Views read it; writes go to the documents.

import { batch, createSignal } from 'solid-js';
import { createStore, produce, reconcile, unwrap, type SetStoreFunction } from 'solid-js/store';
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

/**
 * Every write of the mirror. The pushes made from the mirror as it stood are sent first, so the
 * engine receives each state's pushes as one ordered group, never mixed with the next state's.
 */
export const setMirror = ((...args: unknown[]) => {
  flushPushes();
  (writeMirror as (...a: unknown[]) => void)(...args);
}) as SetStoreFunction<ProjectMirror>;

// Raised by every write of the timelines (all of them go through the functions of this file). A
// reader that needs every timeline whole tracks this one signal rather than each field of each
// clip, which on a long timeline costs far more than copying it.
const [timelinesRevision, setTimelinesRevision] = createSignal(0);
const timelinesChanged = () => setTimelinesRevision((n) => n + 1);

/** A plain copy of every timeline; an effect that reads it runs again after each timeline write. */
export function plainTimelines(): Timeline[] {
  timelinesRevision();
  return JSON.parse(JSON.stringify(unwrap(mirror.timelines))) as Timeline[];
}

export function resetMirror(): void {
  batch(() => {
    setMirror(reconcile(emptyMirror()));
    timelinesChanged();
  });
}

/**
 * Merges the document's project map into the mirror's record (an empty map changes nothing);
 * `bitdepth` and `samplerate` keep their values. Every timeline follows the project's rate and size.
 */
export function copyProject(map: { size: number; get(key: string): unknown }): void {
  if (map.size === 0) return;
  const text = (k: 'id' | 'name' | 'createdAt' | 'updatedAt') => String(map.get(k));
  const num = (k: 'fps' | 'width' | 'height') => Number(map.get(k));
  batch(() => {
    setMirror('project', {
      id: text('id'),
      name: text('name'),
      createdAt: text('createdAt'),
      updatedAt: text('updatedAt'),
      fps: num('fps'),
      width: num('width'),
      height: num('height'),
    });
    setMirror(
      'timelines',
      produce((list) => {
        for (const t of list) {
          t.fps = mirror.project.fps;
          t.width = mirror.project.width;
          t.height = mirror.project.height;
        }
      }),
    );
    timelinesChanged();
  });
}

/**
 * Rebuilds the timeline list from the document's entries, keeping the mirrored tracks of the
 * timelines still listed and giving new ones empty track lists.
 */
export function setTimelineEntries(entries: readonly TimelineEntry[]): void {
  const kept = new Map(mirror.timelines.map((t) => [t.id, t]));
  const { fps, width, height } = mirror.project;
  const next: Timeline[] = entries.map((e) => {
    const old = kept.get(e.id);
    return {
      id: e.id,
      name: e.name,
      videoTrack: old ? plainTracks(old.videoTrack) : [],
      audioTrack: old ? plainTracks(old.audioTrack) : [],
      fps,
      width,
      height,
    };
  });
  batch(() => {
    setMirror('timelines', next);
    timelinesChanged();
  });
}

function plainTracks(tracks: TimelineTrack[]): TimelineTrack[] {
  return JSON.parse(JSON.stringify(tracks)) as TimelineTrack[];
}

export function setTimelineTracks(
  timelineId: string,
  videoTrack: TimelineTrack[],
  audioTrack: TimelineTrack[],
): void {
  batch(() => {
    setTracks(timelineId, 'videoTrack', videoTrack);
    setTracks(timelineId, 'audioTrack', audioTrack);
    timelinesChanged();
  });
}

/**
 * Reconciled by id, and only the tracks whose content changed: a clip left as it was keeps its
 * store object, so a view of a long timeline redraws only what an edit changed (an edit replaces
 * one or two tracks of the document, yet every track arrives here anew).
 *
 * The store is given copies, never the elements the document holds: reconciling changes the
 * store's objects in place, and were they the document's own, a later reconcile would rewrite
 * the document's content behind its back (no update is made, so nothing is stored or synced, and
 * this page's document quietly differs from everyone else's). Elements share objects easily: an
 * edited track keeps the clip objects it did not change, and two collaborators who change one
 * track at once leave two elements with the same id.
 */
function setTracks(timelineId: string, key: 'videoTrack' | 'audioTrack', next: TimelineTrack[]): void {
  const current = unwrap(mirror.timelines).find((t) => t.id === timelineId)?.[key];
  const sameTracks = current && current.length === next.length && current.every((t, i) => t.id === next[i]!.id);
  if (!sameTracks) {
    setMirror('timelines', (t) => t.id === timelineId, key, reconcile(plainTracks(next), { key: 'id' }));
    return;
  }
  next.forEach((track, i) => {
    const text = JSON.stringify(track);
    if (JSON.stringify(current[i]) === text) return;
    setMirror('timelines', (t) => t.id === timelineId, key, i, reconcile(JSON.parse(text) as TimelineTrack, { key: 'id' }));
  });
}
