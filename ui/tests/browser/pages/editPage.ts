// The whole page, as ui/index.html loads it, plus a handle for the browser tests and the
// benchmark: the stores, the actions, the open documents and the library drag source, so a test
// can lay out a timeline and start a library drag without the library panel; seeded random
// editing, the documents as plain values and their storage and sync for the crash and convergence
// tests.

import * as Y from 'yjs';
import '../../../src/main';
import {
  clipDragPayload,
  DRAG_CLIP,
  DRAG_TIMELINE,
  setLibraryDrag,
  timelineDragPayload,
  writeDrag,
} from '../../../src/library/dragPayload';
import type { Clip, LibraryClip, MediaAsset } from '../../../src/model/types';
import { actions } from '../../../src/store/actions';
import { pushElements, transactLocal } from '../../../src/store/docWrites';
import { editorState } from '../../../src/store/editorState';
import { mirror, setMirror } from '../../../src/store/mirror';
import { playbackStore } from '../../../src/store/playback';
import { currentDocs } from '../../../src/store/projectDocs';
import { readableUpdate } from '../../../src/sync/readableUpdate';
import { randomEditor } from './randomEdits';

const MAP_NAMES = new Set(['project', 'editor', 'page']);

/**
 * Every non-empty top-level value of a document as plain JSON, by name in sorted order: a copy,
 * since the arrays give the very objects they hold.
 */
function plainDoc(doc: Y.Doc): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const name of [...doc.share.keys()].sort()) {
    const value = MAP_NAMES.has(name) ? doc.getMap(name).toJSON() : doc.getArray(name).toJSON();
    if (Array.isArray(value) ? value.length > 0 : Object.keys(value).length > 0) out[name] = value;
  }
  return JSON.parse(JSON.stringify(out)) as Record<string, unknown>;
}

/** Puts a draggable stand-in for a library item on the page: its drag carries what the library's does. */
function addDragSource(kind: 'clip' | 'timeline', id: string): void {
  const el = document.createElement('div');
  el.className = 'test-drag-source';
  el.draggable = true;
  el.textContent = `drag ${kind} ${id}`;
  Object.assign(el.style, { position: 'fixed', left: '8px', top: '46px', zIndex: '5000', padding: '6px', background: '#555', color: '#fff' });
  el.addEventListener('dragstart', (e) => {
    const fps = mirror.project.fps || 30;
    if (kind === 'clip') {
      const clip = mirror.library.clips.find((c) => c.id === id)!;
      writeDrag(e.dataTransfer!, DRAG_CLIP, id);
      setLibraryDrag(clipDragPayload(clip, mirror.mediaPool.assets, fps));
    } else {
      writeDrag(e.dataTransfer!, DRAG_TIMELINE, id);
      setLibraryDrag(timelineDragPayload(id, mirror.timelines));
    }
  });
  el.addEventListener('dragend', () => setLibraryDrag(null));
  document.body.append(el);
}

const test = {
  actions,
  mirror,
  editorState,
  playbackStore,
  addAsset: (asset: MediaAsset) => pushElements(currentDocs().local, currentDocs().mediaAssets, [asset]),
  addLibraryClip: (clip: LibraryClip) => pushElements(currentDocs().remote, currentDocs().libraryClips, [clip]),
  /** Appends library clips to the shared document in one transaction. */
  addLibraryClips: (clips: LibraryClip[]) => pushElements(currentDocs().remote, currentDocs().libraryClips, clips),
  addDragSource,
  /** Lays clips on the active timeline's tracks in one transaction: one list of clips per track. */
  fillTracks(kind: 'video' | 'audio', clipsPerTrack: Clip[][]) {
    const docs = currentDocs();
    const list = docs.tracksFor(editorState.timeline.activeTimelineId, kind);
    const tracks = clipsPerTrack.map((clips, i) => ({ id: `${kind}-${i}`, name: `${kind === 'video' ? 'V' : 'A'}${i + 1}`, clips }));
    transactLocal(docs.remote, () => list.push(tracks));
  },
  ready: () => currentDocs().ready,
  /** Applies a collaborator's update to the shared document, as the sync connection would. */
  applyRemoteUpdate: (bytes: number[]) => Y.applyUpdate(currentDocs().remote, readableUpdate(new Uint8Array(bytes)), 'peer'),
  /** The shared document's whole state as one update, for a collaborator to start from. */
  remoteState: () => [...Y.encodeStateAsUpdate(currentDocs().remote)],
  /** How much of a client's content the shared document holds (its clock), read without encoding any. */
  remoteClock: (client: number) => Y.decodeStateVector(Y.encodeStateVector(currentDocs().remote)).get(client) ?? 0,
  /** Writes the mirror directly, past the document readers: to make a view fail to draw. */
  setMirror,
  randomEditor,
  /** The open documents as plain values: the shared one and the local one. */
  documents: () => ({ remote: plainDoc(currentDocs().remote), local: plainDoc(currentDocs().local) }),
  /** Resolves once everything the documents hold is committed to IndexedDB. */
  whenStored: () => currentDocs().whenStored(),
  /** Rows of the shared document's "updates" store (compaction runs from 500). */
  storedRows: () =>
    new Promise<number>((resolve, reject) => {
      const open = indexedDB.open(currentDocs().docName);
      open.onsuccess = () => {
        const db = open.result;
        const count = db.transaction('updates', 'readonly').objectStore('updates').count();
        count.onsuccess = () => {
          db.close();
          resolve(count.result);
        };
        count.onerror = () => reject(count.error);
      };
      open.onerror = () => reject(open.error);
    }),
  /** Cuts the sync connection as a lost network would (no reconnection until restored). */
  cutSync: () => currentDocs().socket.disconnect(),
  /** Lets the sync connection come back, as when the network returns. */
  restoreSync: () => currentDocs().refreshConnection(),
  syncStatus: () => currentDocs().status(),
  /**
   * Sets the client id the shared document writes under from now on: of two elements inserted at
   * one place at once, the one of the lower client id comes first.
   */
  setClientId: (id: number) => {
    currentDocs().remote.clientID = id;
  },
};

declare global {
  interface Window {
    __veltoTest: typeof test;
  }
}
window.__veltoTest = test;
