// ProjectDocs: one project's pair of CRDT documents with their IndexedDB persistence.
//   remote: project record, library, timelines with their tracks, node graphs (shareable)
//   local:  media pool and the editor-state defaults (this machine only)

import { createSignal, type Accessor } from 'solid-js';
import { IndexeddbPersistence } from 'y-indexeddb';
import { Awareness } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { cloudProjectIdOf, socketUrlOf } from '../sync/connection';
import { readUpdate, replacedText, type Replaced } from '../sync/readableUpdate';
import { SyncSocket, type SyncStatus } from '../sync/syncSocket';
import type {
  LibraryClip,
  LibraryFolder,
  MediaAsset,
  MediaFolder,
  NodeGraph,
  TimelineEntry,
  TimelineTrack,
} from '../model/types';

export type { SyncStatus };
export type TrackKind = 'video' | 'audio';

interface Persistence {
  /** Resolves once the stored updates have been applied; never when the database cannot open. */
  loaded: Promise<void>;
  /** Resolves once the stored updates have been applied, or the database could not be opened. */
  settled: Promise<void>;
  /**
   * Resolves once every change the document has had until now is committed to IndexedDB, so that
   * it survives the program being killed. Rejects when a write of the database failed (it was
   * aborted, or the browser closed the database), and never resolves when it cannot open.
   */
  whenStored(): Promise<void>;
  /** Stops storing; the database closes. */
  stop(): void;
}

/**
 * Reads every update stored in the database as the sync connection reads a collaborator's
 * (`readUpdate`) before the persistence applies them, and writes back, replaced, each one that
 * carries content the page cannot hold safely: one stored before the page read updates so (or
 * written by another program) would otherwise silence the documents at every load. Says so on the
 * console. A database it cannot read is left to the persistence.
 */
function readStoredUpdates(db: IDBDatabase, name: string): Promise<void> {
  return new Promise((resolve) => {
    let tx: IDBTransaction;
    try {
      tx = db.transaction('updates', 'readwrite');
    } catch {
      resolve();
      return;
    }
    const store = tx.objectStore('updates');
    const replaced = new Set<Replaced>();
    const keys = store.getAllKeys();
    const rows = store.getAll();
    rows.onsuccess = () => {
      rows.result.forEach((row: unknown, i) => {
        if (!(row instanceof Uint8Array)) return;
        const read = readUpdate(row);
        if (read.replaced.length === 0) return;
        store.put(read.update, keys.result[i]);
        for (const r of read.replaced) replaced.add(r);
      });
    };
    tx.oncomplete = () => {
      if (replaced.size > 0) {
        console.warn(`IndexedDB database ${name}: a stored update carried content this page does not read (${replacedText([...replaced])}); it was replaced by null`);
      }
      resolve();
    };
    tx.onabort = () => resolve();
  });
}

/**
 * Opens the database with the persistence's two object stores ("updates" with auto-increment
 * keys, "custom") and reads what it stores (readStoredUpdates) before handing it to the
 * persistence, so that a database that cannot be opened is reported once on the console with a
 * fixed text instead of surfacing as an unhandled rejection inside the library. The documents
 * then never load: the project stays empty and "Loading project…" stays up.
 *
 * What is stored: the persistence writes each update of the document in a read-write transaction
 * of its own on "updates", made synchronously as the update happens (updates made before the
 * database opened go into the transaction that loads it, as the whole state). IndexedDB runs
 * transactions over the same store in the order they were made, so a transaction made after
 * those ends only once they have all committed: `whenStored` waits for such a probe. A write
 * that failed aborts its transaction; the abort, and a close forced by the browser, reach the
 * database object, and from then on nothing counts as stored.
 */
function persist(name: string, doc: Y.Doc): Persistence {
  let persistence: IndexeddbPersistence | undefined;
  let stopped = false;
  let failure: Error | null = null;
  let settle = () => {};
  const settled = new Promise<void>((resolve) => (settle = resolve));
  const report = (e: unknown) => {
    console.error(`IndexedDB database ${name} could not be opened:`, e);
    settle();
  };
  const fail = (why: string) => {
    failure ??= new Error(`IndexedDB database ${name}: ${why}`);
  };
  const loaded = new Promise<void>((resolve) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(name);
    } catch (e) {
      report(e);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('updates')) db.createObjectStore('updates', { autoIncrement: true });
      if (!db.objectStoreNames.contains('custom')) db.createObjectStore('custom');
    };
    request.onerror = () => report(request.error);
    request.onsuccess = () => {
      const db = request.result;
      void readStoredUpdates(db, name).then(() => {
        db.close();
        if (stopped) return;
        persistence = new IndexeddbPersistence(name, doc);
        persistence._db.then((db) => {
          db.addEventListener('abort', (e) => fail(`a write was aborted (${String((e.target as IDBTransaction | null)?.error ?? 'no error')})`));
          db.addEventListener('close', () => fail('closed by the browser'));
        }, report);
        void persistence.whenSynced.then(() => resolve());
      });
    };
  });
  const probe = (db: IDBDatabase) =>
    new Promise<void>((resolve, reject) => {
      const settle = () => (failure ? reject(failure) : resolve());
      let tx: IDBTransaction;
      try {
        tx = db.transaction('updates', 'readonly');
      } catch (e) {
        // The database is closing: stopped, or closed by the browser.
        reject(failure ?? (e as Error));
        return;
      }
      tx.oncomplete = settle;
      tx.onabort = () => reject(failure ?? tx.error ?? new Error(`IndexedDB database ${name}: probe aborted`));
    });
  void loaded.then(settle);
  return {
    loaded,
    settled,
    whenStored() {
      if (failure) return Promise.reject(failure);
      const db = persistence?.db;
      // Not loaded yet: what the document holds is written by the transaction that loads it,
      // made before the persistence reports that it has loaded.
      if (!db) return loaded.then(() => probe(persistence!.db!));
      return probe(db);
    },
    stop() {
      stopped = true;
      persistence?.destroy().catch(() => {
        // Already reported when it failed to open.
      });
    },
  };
}

/** The name of a timeline's track array in the shared document. */
export const tracksName = (timelineId: string, kind: TrackKind): string => `${kind}Tracks:${timelineId}`;

/** The timeline whose track array has the name given, or undefined for any other name. */
export function timelineOfTracksName(name: string): string | undefined {
  const m = /^(?:video|audio)Tracks:/.exec(name);
  return m ? name.slice(m[0].length) : undefined;
}

/**
 * The elements of a top-level array, also of one the document knows only from an update (held as
 * a type of no kind until the page asks for it as an array, which would create a transaction).
 */
function listContent(type: Y.AbstractType<Y.YEvent<any>>): unknown[] {
  const out: unknown[] = [];
  for (let item = type._start; item !== null; item = item.right) {
    if (!item.countable || item.deleted) continue;
    for (const element of item.content.getContent()) out.push(element);
  }
  return out;
}

export class ProjectDocs {
  readonly docName: string;
  readonly remote = new Y.Doc();
  readonly local = new Y.Doc();
  readonly awareness: Awareness;
  readonly project: Y.Map<unknown>;
  readonly libraryClips: Y.Array<LibraryClip>;
  readonly libraryFolders: Y.Array<LibraryFolder>;
  readonly timelines: Y.Array<TimelineEntry>;
  readonly nodeGraphs: Y.Array<NodeGraph>;
  readonly mediaAssets: Y.Array<MediaAsset>;
  readonly mediaFolders: Y.Array<MediaFolder>;
  readonly editor: Y.Map<unknown>;
  readonly remotePersistence: Persistence;
  readonly localPersistence: Persistence;
  /** Resolves once both persistences have loaded what they had stored. */
  readonly ready: Promise<void>;
  /**
   * Whether the local document (the media pool) has loaded what this machine stored, or could not
   * be opened: the clips of the timelines name their media by the pool's assets.
   */
  readonly localSettled: Accessor<boolean>;
  readonly status: Accessor<SyncStatus>;
  readonly setStatus: (s: SyncStatus) => void;
  /** Syncs `remote` and `awareness` with the cloud service while the project is online. */
  readonly socket: SyncSocket;
  /** Resolves once the cloud service has first sent everything it holds of `remote`. */
  readonly firstSync: Promise<void>;
  private destroyed = false;
  private connectedUrl: string | null = null;

  constructor(docName: string) {
    this.docName = docName;
    this.awareness = new Awareness(this.remote);
    this.project = this.remote.getMap('project');
    this.libraryClips = this.remote.getArray('libraryClips');
    this.libraryFolders = this.remote.getArray('libraryFolders');
    this.timelines = this.remote.getArray('timelines');
    this.nodeGraphs = this.remote.getArray('nodeGraphs');
    this.mediaAssets = this.local.getArray('mediaAssets');
    this.mediaFolders = this.local.getArray('mediaFolders');
    this.editor = this.local.getMap('editor');
    this.remotePersistence = persist(docName, this.remote);
    this.localPersistence = persist(docName + ':local', this.local);
    this.ready = Promise.all([this.remotePersistence.loaded, this.localPersistence.loaded]).then(
      () => undefined,
    );
    const [localSettled, setLocalSettled] = createSignal(false);
    this.localSettled = localSettled;
    void this.localPersistence.settled.then(() => setLocalSettled(true));
    const [status, setStatus] = createSignal<SyncStatus>('offline');
    this.status = status;
    this.setStatus = setStatus;
    this.socket = new SyncSocket(this.remote, this.awareness, () => this.socketUrl());
    this.socket.onStatus(setStatus);
    this.firstSync = new Promise((resolve) => this.socket.onSynced(resolve));
  }

  /** Whether the project is online: its shared document lives on the cloud service too. */
  isOnline(): boolean {
    return cloudProjectIdOf(this.docName) !== null;
  }

  /** The sync URL at this moment: none without a token or while the project is local-only. */
  socketUrl(): string | null {
    return socketUrlOf(this.docName);
  }

  /**
   * Connects while signed in with the project online, else disconnects. A socket opened for
   * another URL (another account's token) is closed first.
   */
  refreshConnection(): void {
    if (this.destroyed) return;
    const url = this.socketUrl();
    if (url === null || url !== this.connectedUrl) this.socket.disconnect();
    this.connectedUrl = url;
    if (url !== null) this.socket.connect();
  }

  /** Resolves once every change both documents have had until now is committed to IndexedDB. */
  whenStored(): Promise<void> {
    return Promise.all([this.remotePersistence.whenStored(), this.localPersistence.whenStored()]).then(() => undefined);
  }

  /**
   * The track array of one timeline: "videoTracks:<id>" or "audioTracks:<id>". Creates it when the
   * document has none: for writers only (see `storedTracks`).
   */
  tracksFor(timelineId: string, kind: TrackKind): Y.Array<TimelineTrack> {
    return this.remote.getArray(tracksName(timelineId, kind));
  }

  /**
   * The elements of a timeline's track array as the document holds them, none when it has no such
   * array. Creates nothing, so it may run inside an observer: creating a shared type opens a
   * transaction, and the library finishes transactions opened inside observers by recursing once
   * per transaction, which a large update (a collaborator's thousands of new timelines) takes past
   * the stack's end and leaves the document without observers or stored updates from then on.
   */
  storedTracks(timelineId: string, kind: TrackKind): unknown[] {
    const type = this.remote.share.get(tracksName(timelineId, kind));
    return type ? listContent(type) : [];
  }

  /** Closes the sync socket, stops both persistences (their databases close) and destroys both
   * documents. */
  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.socket.dispose();
    this.awareness.destroy();
    this.remotePersistence.stop();
    this.localPersistence.stop();
    this.remote.destroy();
    this.local.destroy();
  }
}

const [docs, setDocs] = createSignal<ProjectDocs | undefined>(undefined, { equals: false });

/** The open documents. Writers call it at the moment of writing. */
export function currentDocs(): ProjectDocs {
  const d = docs();
  if (!d) throw new Error('no project documents are open');
  return d;
}

export const openDocsSignal = docs;

/** Brings the open documents' sync connection in line with the sign-in and the project list. */
export function refreshSync(): void {
  docs()?.refreshConnection();
}

/** Opens documents for `docName` and makes them current (the previous ones are destroyed by
 * the attach effect's clean-up). */
export function openDocs(docName: string): ProjectDocs {
  const d = new ProjectDocs(docName);
  setDocs(d);
  return d;
}
