// Connects a pair of project documents to ProjectMirror: observers copy every change into the
// mirror; once both documents have loaded, empty parts are initialised and thumbnails that are
// missing are made.

import { batch } from 'solid-js';
import type * as Y from 'yjs';
import { makeThumbnail, type ThumbnailMaker } from '../media/thumbnailMaker';
import type { LibraryClip, LibraryFolder, MediaAsset, TimelineEntry } from '../model/types';
import { followRemovals, takenByRemoval, writeClipThumbnail } from './actions/library';
import { leaveRemovedTimeline } from './actions/timeline';
import { addBackgroundTask, runBackgroundTask } from './backgroundTasks';
import { followArray } from './followedArray';
import {
  readLibraryClips,
  readLibraryFolders,
  readMediaAssets,
  readMediaFolders,
  readNodeGraphs,
  readTimelineEntries,
  readTracks,
} from './docShapes';
import { replaceById, setMapKeys, transactLocal } from './docWrites';
import { defaultEditorState, editorState } from './editorState';
import {
  copyProject,
  defaultProjectRecord,
  followLibraryList,
  mirror,
  setLibraryList,
  setMediaPoolList,
  setNodeGraphList,
  setTimelineEntries,
  setTimelineTracks,
} from './mirror';
import { takePendingProjectName } from './pendingName';
import { isRecord } from './storage';
import { timelineOfTracksName, tracksName, type ProjectDocs } from './projectDocs';
import { followReplaces } from './successors';

export const LOADING_LABEL = 'Loading project…';
export const THUMBNAILS_LABEL = 'Generating thumbnails…';
export const MAIN_TIMELINE: TimelineEntry = { id: 'main', name: 'Main' };

/** Whether the timeline list holds an entry of the main timeline (one the readers take). */
const listsMain = (docs: ProjectDocs): boolean =>
  docs.timelines.toArray().some((e) => isRecord(e) && e.id === MAIN_TIMELINE.id && typeof e.name === 'string');

/**
 * Writes the main timeline's entry when the list holds none (a new project, or a collaborator's
 * update removed it): the main timeline's tracks are there whatever the list says, and every edit
 * of them goes through its entry.
 */
export function restoreMainTimeline(docs: ProjectDocs): void {
  if (!listsMain(docs)) transactLocal(docs.remote, () => docs.timelines.push([{ ...MAIN_TIMELINE }]));
}

/** Fills whatever is still empty: the project record, the main timeline, the editor defaults. */
export function initialiseDocs(docs: ProjectDocs): void {
  if (docs.project.size === 0) {
    const pending = takePendingProjectName();
    const record = defaultProjectRecord(pending ?? undefined);
    setMapKeys(docs.remote, docs.project, { ...record });
  }
  restoreMainTimeline(docs);
  if (docs.editor.size === 0) {
    const d = defaultEditorState();
    setMapKeys(docs.local, docs.editor, { activePage: d.activePage, timeline: d.timeline, media: d.media });
  }
}

/**
 * Runs `then` once the loaded documents may be initialised: at once, except for an online
 * project's shared document that loaded without a project record from this machine's storage (the
 * project is opened here for the first time). That one waits until the cloud service has sent what
 * it holds: filling it before would add a second main timeline and, for whichever client id wins,
 * replace the project record the collaborators made by this page's defaults. A document with a
 * project record was synced or filled here before, so it opens at once, the service reachable or
 * not, whatever its timeline list now holds. (The page writes other records of its own, such as
 * its page record, before the first sync: they do not count.)
 */
export function whenSettled(docs: ProjectDocs, then: () => void): void {
  const empty = docs.project.size === 0;
  if (empty && docs.isOnline()) void docs.firstSync.then(then);
  else then();
}

/**
 * Makes the thumbnails that are missing, one file at a time: media assets with a path from the
 * file alone, library clips from their source range of the asset whose hash they name. Each
 * result is written into the record it was made for, as it is at that moment (after this page's
 * own replacements of it); nothing is written into another record of its id, into a clip record a
 * folder removal takes (see writeClipThumbnail), nor once the documents are detached.
 */
export async function backfillThumbnails(
  docs: ProjectDocs,
  isDetached: () => boolean,
  make: ThumbnailMaker = makeThumbnail,
): Promise<void> {
  // Elements of the wrong shape are left out here as in the mirror (which reports them).
  const assets = docs.mediaAssets.toArray().filter((a): a is MediaAsset => isRecord(a));
  for (const asset of assets) {
    if (isDetached()) return;
    if (asset.thumbnail || !asset.path) continue;
    const thumbnail = await make(asset.path, null, null);
    if (thumbnail && !isDetached()) {
      replaceById(docs.local, docs.mediaAssets, asset, (cur) => ({ ...cur, thumbnail }));
    }
  }
  const clips = docs.libraryClips.toArray().filter((c): c is LibraryClip => isRecord(c));
  for (const clip of clips) {
    if (isDetached()) return;
    if (clip.thumbnail || takenByRemoval(docs, clip)) continue;
    const asset = assets.find((a) => a.hash === clip.assetId);
    if (!asset || !asset.path) continue;
    const thumbnail = await make(asset.path, clip.inSeconds, clip.outSeconds - clip.inSeconds);
    if (thumbnail && !isDetached()) writeClipThumbnail(docs, clip, thumbnail);
  }
}

export interface AttachOptions {
  makeThumbnail?: ThumbnailMaker;
}

/** Attaches `docs` to the mirror; the returned function detaches and destroys them. */
export function attachDocs(docs: ProjectDocs, options: AttachOptions = {}): () => void {
  let detached = false;
  const stops: Array<() => void> = [];

  // The library's arrays are followed by their changes: an edit of one clip of a large library
  // reads and writes that clip only. A whole copy reads the array afresh.
  const libraryClips = followArray(readLibraryClips);
  const libraryFolders = followArray(readLibraryFolders);
  libraryClips.reset(docs.libraryClips.toArray());
  libraryFolders.reset(docs.libraryFolders.toArray());
  const copyLibraryClips = () => setLibraryList('clips', libraryClips.reset(docs.libraryClips.toArray()));
  const copyLibraryFolders = () => setLibraryList('folders', libraryFolders.reset(docs.libraryFolders.toArray()));
  const followLibraryClips = (e: Y.YEvent<Y.Array<LibraryClip>>) => followLibraryList('clips', libraryClips.apply(e.changes.delta));
  const followLibraryFolders = (e: Y.YEvent<Y.Array<LibraryFolder>>) => followLibraryList('folders', libraryFolders.apply(e.changes.delta));
  const copyNodeGraphs = () => setNodeGraphList(readNodeGraphs(docs.nodeGraphs.toJSON()));
  const copyAssets = () => setMediaPoolList('assets', readMediaAssets(docs.mediaAssets.toJSON()));
  const copyFolders = () => setMediaPoolList('folders', readMediaFolders(docs.mediaFolders.toJSON()));
  const copyProjectMap = () => copyProject(docs.project);

  // Timelines and their tracks. The track arrays are read without being created (storedTracks),
  // and followed through the document's transactions rather than observers of their own: a
  // timeline's arrays may not exist yet, and creating them inside an observer is what must not be.
  const mirrored = new Set<string>();
  const copyTracks = (id: string) =>
    setTimelineTracks(
      id,
      readTracks(tracksName(id, 'video'), docs.storedTracks(id, 'video')),
      readTracks(tracksName(id, 'audio'), docs.storedTracks(id, 'audio')),
    );
  /** Rebuilds the list; copies the tracks of every timeline (`all`) or of those new to it. */
  const rebuildTimelines = (all: boolean) =>
    batch(() => {
      const entries = readTimelineEntries(docs.timelines.toJSON());
      setTimelineEntries(entries);
      const ids = new Set(entries.map((e) => e.id));
      for (const id of ids) {
        if (!all && mirrored.has(id)) continue;
        mirrored.add(id);
        copyTracks(id);
      }
      for (const id of mirrored) if (!ids.has(id)) mirrored.delete(id);
    });
  const trackNames = new WeakMap<object, string>();
  /** The timeline whose track array `type` is, if it is one. */
  const timelineOfType = (type: object): string | undefined => {
    if (!trackNames.has(type)) for (const [name, t] of docs.remote.share) trackNames.set(t, name);
    const name = trackNames.get(type);
    return name === undefined ? undefined : timelineOfTracksName(name);
  };
  const followTimelines = (tr: Y.Transaction) => {
    const changed = new Set<string>();
    for (const type of tr.changed.keys()) {
      if (type._item !== null) continue;
      const id = timelineOfType(type);
      if (id === undefined) continue;
      changed.add(id);
    }
    const listChanged = (tr.changed as Map<unknown, unknown>).has(docs.timelines);
    if (!listChanged && changed.size === 0) return;
    const shown = editorState.timeline.activeTimelineId;
    const shownName = listChanged ? mirror.timelines.find((t) => t.id === shown)?.name : undefined;
    batch(() => {
      const known = new Set(mirrored);
      if (listChanged) rebuildTimelines(false);
      for (const id of changed) if (known.has(id) && mirrored.has(id)) copyTracks(id);
    });
    // The timeline shown may have left the list. The page's own removal opens the main one
    // itself; a collaborator's update that removed the main entry has it written again. Looked at
    // once the change is done, not inside its observer.
    if (listChanged && settled) {
      const byCollaborator = tr.origin !== 'local';
      queueMicrotask(() => {
        if (detached) return;
        restoreMainTimeline(docs);
        leaveRemovedTimeline(shownName, byCollaborator);
      });
    }
  };

  /** Whether the documents have loaded and been initialised: the timeline list is whole. */
  let settled = false;
  const copyAll = () =>
    batch(() => {
      copyProjectMap();
      copyLibraryClips();
      copyLibraryFolders();
      copyNodeGraphs();
      copyAssets();
      copyFolders();
      rebuildTimelines(true);
    });

  // A copy that fails (whatever the documents hold) must not reach the library: an observer that
  // throws leaves its transaction unfinished, and the document then runs no observer and stores no
  // update again. The failure is reported, and the next change of either document copies
  // everything afresh.
  let stale = false;
  const guarded =
    <A extends unknown[]>(copy: (...args: A) => void) =>
    (...args: A) => {
      try {
        if (!stale) copy(...args);
        else {
          copyAll();
          stale = false;
        }
      } catch (e) {
        stale = true;
        console.error('project document: the mirror could not follow a change; it is copied afresh at the next one:', e);
      }
    };
  const observe = <E>(type: { observe(f: (e: E) => void): void; unobserve(f: (e: E) => void): void }, copy: (e: E) => void) => {
    const f = guarded(copy);
    type.observe(f);
    stops.push(() => type.unobserve(f));
  };

  // Every replacement of a record names the element it replaced (see successors.ts): noted before
  // the observers copy the change, so whatever follows a record finds its replacement there.
  const recordArrays = new Set<unknown>([docs.libraryClips, docs.libraryFolders, docs.timelines, docs.nodeGraphs, docs.mediaAssets, docs.mediaFolders]);
  const followRecords = (tr: Y.Transaction) => {
    // Nothing may throw out of a transaction's clean-up (see `guarded` below).
    try {
      for (const type of tr.changed.keys()) {
        if (type._item === null && (recordArrays.has(type) || timelineOfType(type) !== undefined)) followReplaces(tr, type);
      }
    } catch (e) {
      console.error('project document: replacements could not be followed:', e);
    }
  };
  for (const doc of [docs.remote, docs.local]) {
    doc.on('beforeObserverCalls', followRecords);
    stops.push(() => doc.off('beforeObserverCalls', followRecords));
  }
  observe(docs.project, copyProjectMap);
  observe(docs.libraryClips, followLibraryClips);
  observe(docs.libraryFolders, followLibraryFolders);
  observe(docs.nodeGraphs, copyNodeGraphs);
  observe(docs.mediaAssets, copyAssets);
  observe(docs.mediaFolders, copyFolders);
  // Folder removals: what they take is hidden, and deleted once settled.
  stops.push(followRemovals(docs));
  const onRemote = guarded(followTimelines);
  docs.remote.on('afterTransaction', onRemote);
  stops.push(() => docs.remote.off('afterTransaction', onRemote));
  guarded(() => rebuildTimelines(true))();

  const removeLoading = addBackgroundTask(LOADING_LABEL);
  void docs.ready.then(() =>
    whenSettled(docs, () => {
      removeLoading();
      if (detached) return;
      initialiseDocs(docs);
      guarded(copyAll)();
      settled = true;
      // A timeline removed while this page was closed.
      leaveRemovedTimeline(undefined, true);
      runBackgroundTask(THUMBNAILS_LABEL, () =>
        backfillThumbnails(docs, () => detached, options.makeThumbnail),
      ).catch((e: unknown) => console.error('thumbnail backfill failed:', e));
    }),
  );

  return () => {
    detached = true;
    removeLoading();
    for (const stop of stops) stop();
    mirrored.clear();
    docs.destroy();
  };
}
