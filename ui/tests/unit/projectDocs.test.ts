import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { backfillThumbnails, attachDocs, LOADING_LABEL } from '../../src/store/attachDocs';
import { backgroundTasks, backgroundTaskLabel, addBackgroundTask } from '../../src/store/backgroundTasks';
import { setMapKeys, pushElements, replaceById } from '../../src/store/docWrites';
import { mirror, resetMirror } from '../../src/store/mirror';
import { PENDING_NAME_KEY } from '../../src/store/pendingName';
import { ProjectDocs } from '../../src/store/projectDocs';
import { withoutReplaces } from '../../src/store/successors';
import type { LibraryClip, MediaAsset, TimelineTrack } from '../../src/model/types';

let n = 0;
const freshName = () => `project-test-${++n}`;
const open: Array<() => void> = [];

afterEach(() => {
  while (open.length) open.pop()!();
  sessionStorage.clear();
});

async function attached(name = freshName()) {
  const docs = new ProjectDocs(name);
  resetMirror();
  const detach = attachDocs(docs, { makeThumbnail: async () => null });
  open.push(detach);
  await docs.ready;
  await Promise.resolve();
  return { docs, detach };
}

/** Writes through one set of documents and closes them, so the next open loads from IndexedDB. */
async function stored(name: string, write: (d: ProjectDocs) => void) {
  const docs = new ProjectDocs(name);
  await docs.ready;
  write(docs);
  await new Promise((r) => setTimeout(r, 20));
  docs.destroy();
  await new Promise((r) => setTimeout(r, 20));
}

describe('opening project documents', () => {
  it('initialises a new project with the pending name and takes it', async () => {
    sessionStorage.setItem(PENDING_NAME_KEY, 'Demo Cut');
    const { docs } = await attached();
    expect(docs.project.toJSON()).toMatchObject({ name: 'Demo Cut', fps: 24, width: 1920, height: 1080, bitdepth: 24, samplerate: 44.1 });
    expect(sessionStorage.getItem(PENDING_NAME_KEY)).toBeNull();
    expect(docs.timelines.toJSON()).toEqual([{ id: 'main', name: 'Main' }]);
    expect(docs.tracksFor('main', 'video').length).toBe(0);
    expect(Object.keys(docs.editor.toJSON()).sort()).toEqual(['activePage', 'media', 'timeline']);
    expect(mirror.project.name).toBe('Demo Cut');
    expect(mirror.timelines).toEqual([{ id: 'main', name: 'Main', videoTrack: [], audioTrack: [], fps: 24, width: 1920, height: 1080 }]);
  });

  it('leaves an existing project untouched and the pending name in place', async () => {
    const name = freshName();
    await stored(name, (d) => {
      setMapKeys(d.remote, d.project, { id: 'p1', name: 'Old', fps: 30, width: 1280, height: 720, bitdepth: 24, samplerate: 44.1, createdAt: 't', updatedAt: 't' });
      pushElements(d.remote, d.timelines, [{ id: 'main', name: 'Main' }, { id: 'x', name: 'Nested' }]);
    });
    sessionStorage.setItem(PENDING_NAME_KEY, 'Other');
    const { docs } = await attached(name);
    expect(docs.project.get('name')).toBe('Old');
    expect(sessionStorage.getItem(PENDING_NAME_KEY)).toBe('Other');
    expect(mirror.timelines.map((t) => [t.id, t.fps, t.width, t.height])).toEqual([
      ['main', 30, 1280, 720],
      ['x', 30, 1280, 720],
    ]);
  });

  it('mirrors track arrays, follows the project rate, and keeps tracks across timeline changes', async () => {
    const { docs } = await attached();
    const track: TimelineTrack = { id: 't1', name: 'V1', clips: [] };
    pushElements(docs.remote, docs.tracksFor('main', 'video'), [track]);
    expect(mirror.timelines[0]!.videoTrack).toEqual([track]);
    setMapKeys(docs.remote, docs.project, { fps: 30 });
    expect(mirror.timelines[0]!.fps).toBe(30);
    expect(mirror.project).toMatchObject({ fps: 30, bitdepth: 24, samplerate: 44.1 });
    pushElements(docs.remote, docs.timelines, [{ id: 'second', name: 'Second' }]);
    expect(mirror.timelines.map((t) => [t.id, t.videoTrack.length, t.fps])).toEqual([
      ['main', 1, 30],
      ['second', 0, 30],
    ]);
  });

  it('every page change is one transaction with the origin "local"', async () => {
    const { docs } = await attached();
    const origins: unknown[] = [];
    docs.local.on('afterTransaction', (tr) => origins.push(tr.origin));
    const asset: MediaAsset = { id: 'a', name: 'a', type: 'video', duration: 1 };
    pushElements(docs.local, docs.mediaAssets, [asset, { ...asset, id: 'b' }]);
    replaceById(docs.local, docs.mediaAssets, 'b', (cur) => ({ ...cur, name: 'renamed' }));
    expect(replaceById(docs.local, docs.mediaAssets, 'nope', (cur) => cur)).toBeUndefined();
    expect(origins).toEqual(['local', 'local']);
    expect(mirror.mediaPool.assets.map((a) => a.name)).toEqual(['a', 'renamed']);
  });

  it('shows "Loading project…" until ready, and removes it when detached before', async () => {
    const docs = new ProjectDocs(freshName());
    const detach = attachDocs(docs, { makeThumbnail: async () => null });
    expect(backgroundTasks().map((t) => t.label)).toContain(LOADING_LABEL);
    detach();
    expect(backgroundTasks().map((t) => t.label)).not.toContain(LOADING_LABEL);
  });
});

describe('background task label', () => {
  it.each([
    [['Loading project…'], 'Loading project…'],
    [['Loading project…', 'Generating thumbnails…'], 'Loading project… (+1 more)'],
    [['a', 'b', 'c'], 'a (+2 more)'],
  ])('%j', (labels, text) => {
    const removes = labels.map((l) => addBackgroundTask(l));
    const mine = backgroundTasks().filter((t) => labels.includes(t.label));
    expect(backgroundTaskLabel(mine)).toBe(text);
    removes.forEach((r) => r());
  });
});

describe('thumbnail backfill', () => {
  const asset = (id: string, extra: Partial<MediaAsset>): MediaAsset => ({ id, name: id, type: 'video', duration: 3, ...extra });
  const clip = (id: string, assetId: string, extra: Partial<LibraryClip> = {}): LibraryClip => ({
    id, assetId, name: id, inSeconds: 1, outSeconds: 2.5, parentId: null, ...extra,
  });

  it('asks only for what is missing and writes into the current elements', async () => {
    const { docs } = await attached();
    pushElements(docs.local, docs.mediaAssets, [
      asset('has', { path: '/a.mp4', thumbnail: 'data:old' }),
      asset('nopath', {}),
      asset('todo', { path: '/b.mp4', hash: 'hb' }),
    ]);
    pushElements(docs.remote, docs.libraryClips, [
      clip('c1', 'hb'),
      clip('c2', 'other-hash'),
      clip('c3', 'hb', { thumbnail: 'data:kept' }),
    ]);
    const make = vi.fn(async (path: string) => {
      // An edit made while the thumbnail is being made is kept.
      replaceById(docs.local, docs.mediaAssets, 'todo', (cur) => ({ ...cur, name: 'edited' }));
      return `data:${path}`;
    });
    await backfillThumbnails(docs, () => false, make);
    expect(make.mock.calls).toEqual([
      ['/b.mp4', null, null],
      ['/b.mp4', 1, 1.5],
    ]);
    expect(docs.mediaAssets.toArray().find((a) => a.id === 'todo')).toMatchObject({ name: 'edited', thumbnail: 'data:/b.mp4' });
    expect(docs.libraryClips.toArray().map((c) => c.thumbnail)).toEqual(['data:/b.mp4', undefined, 'data:kept']);
  });

  it('writes nothing once the documents are detached', async () => {
    const { docs } = await attached();
    pushElements(docs.local, docs.mediaAssets, [asset('a', { path: '/a.mp4' }), asset('b', { path: '/b.mp4' })]);
    let detached = false;
    const make = vi.fn(async () => {
      detached = true;
      return 'data:x';
    });
    await backfillThumbnails(docs, () => detached, make);
    expect(make).toHaveBeenCalledTimes(1);
    expect(docs.mediaAssets.toArray().map((a) => a.thumbnail)).toEqual([undefined, undefined]);
  });
});

describe('storing', () => {
  /** Every row of a database's "updates" store, applied to a fresh document. */
  const rowsOf = (name: string) =>
    new Promise<Y.Doc>((resolve, reject) => {
      const open = indexedDB.open(name);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const all = open.result.transaction('updates', 'readonly').objectStore('updates').getAll();
        all.onsuccess = () => {
          const doc = new Y.Doc();
          for (const row of all.result as Uint8Array[]) Y.applyUpdate(doc, row);
          open.result.close();
          resolve(doc);
        };
      };
    });

  it('whenStored resolves once both documents\' changes so far are in IndexedDB, also those made before loading', async () => {
    const name = freshName();
    const docs = new ProjectDocs(name);
    open.push(() => docs.destroy());
    setMapKeys(docs.remote, docs.project, { name: 'Before loading' });
    const before = docs.whenStored();
    await docs.ready;
    await before;
    pushElements(docs.remote, docs.timelines, [{ id: 'main', name: 'Main' }]);
    pushElements(docs.local, docs.mediaFolders, [{ id: 'f', name: 'F', parentId: null }]);
    await docs.whenStored();
    expect((await rowsOf(name)).getMap('project').toJSON()).toEqual({ name: 'Before loading' });
    expect((await rowsOf(name)).getArray('timelines').toJSON()).toEqual([{ id: 'main', name: 'Main' }]);
    expect((await rowsOf(name + ':local')).getArray('mediaFolders').toJSON()).toEqual([{ id: 'f', name: 'F', parentId: null }]);
  });
});

describe('IndexedDB that cannot be opened', () => {
  it('says so on the console and never reports ready', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const realOpen = indexedDB.open;
    indexedDB.open = () => {
      throw new Error('storage disabled');
    };
    try {
      const docs = new ProjectDocs('project-broken');
      let ready = false;
      void docs.ready.then(() => (ready = true));
      await new Promise((r) => setTimeout(r, 20));
      expect(ready).toBe(false);
      expect(err).toHaveBeenCalledWith('IndexedDB database project-broken could not be opened:', expect.any(Error));
      expect(err).toHaveBeenCalledWith('IndexedDB database project-broken:local could not be opened:', expect.any(Error));
      docs.destroy();
    } finally {
      indexedDB.open = realOpen;
      err.mockRestore();
    }
  });
});

describe('document content of the wrong shape', () => {
  it('is skipped with one console line per read, never thrown on', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      const name = freshName();
      const good: TimelineTrack = { id: 't1', name: 'V1', clips: [] };
      const clip = { id: 'c1', type: 'video', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1 };
      await stored(name, (d) => {
        d.timelines.push([null as never, { id: 'main', name: 'Main' }, { id: 7 } as never, 'text' as never]);
        d.tracksFor('main', 'video').push([
          null as never,
          { ...good, clips: [clip, null, { ...clip, id: 'c2', startFrame: 'x' }, { ...clip, id: 'c3', keyframes: null }] } as never,
          { id: 't2', name: 'V2', clips: 'none' } as never,
        ]);
        d.libraryClips.push([null as never, 3 as never]);
        d.nodeGraphs.push([{ id: 'g', name: 'G', nodes: null, edges: [] } as never]);
        d.mediaAssets.push([null as never, { id: 'm', name: 'm', type: 'video', duration: 1, path: '/m.mp4' }]);
      });
      const { docs } = await attached(name);
      expect(mirror.timelines.map((t) => t.id)).toEqual(['main']);
      expect(mirror.timelines[0]!.videoTrack).toEqual([{ ...good, clips: [clip] }]);
      expect(mirror.library.clips).toEqual([]);
      expect(mirror.nodeGraphs).toEqual([]);
      const lines = err.mock.calls.map((c) => String(c[0]));
      expect(lines.some((l) => l.includes('"timelines"'))).toBe(true);
      expect(lines.some((l) => l.includes('"videoTracks:main"'))).toBe(true);
      expect(lines.some((l) => l.includes('"libraryClips"'))).toBe(true);
      expect(mirror.mediaPool.assets.map((a) => a.id)).toEqual(['m']);
      await new Promise((r) => setTimeout(r, 10));
      expect(lines.concat(err.mock.calls.map((c) => String(c[0]))).some((l) => l.includes('backfill failed'))).toBe(false);
      // A later valid write is mirrored as usual.
      pushElements(docs.remote, docs.libraryClips, [{ id: 'l1', assetId: 'h', name: 'x', inSeconds: 0, outSeconds: 1, parentId: null }]);
      expect(mirror.library.clips.map((c) => c.id)).toEqual(['l1']);
    } finally {
      err.mockRestore();
    }
  });
});

describe('mirroring what collaborators changed at once', () => {
  // Each round, this page and two collaborators change the same track at once, each moving one
  // clip: every change leaves a copy of the track with the same id, and the mirror reconciles the
  // list of copies by id. Which copy comes first depends on the client ids, so both orders are tried.
  it.each([
    ['before', -1],
    ['after', 1],
  ])('leaves the documents\' own elements as they are (collaborators %s this page)', async (_, side) => {
    const { docs } = await attached();
    const clip = { id: 'c1', type: 'video' as const, assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1 };
    const list = docs.tracksFor('main', 'video');
    pushElements(docs.remote, list, [{ id: 't1', name: 'V1', clips: ['c1', 'c2', 'c3'].map((id, i) => ({ ...clip, id, startFrame: i * 20 })) }]);
    const peers = [1, 2].map((n) => {
      const peer = new Y.Doc();
      peer.clientID = docs.remote.clientID + side * n;
      return peer;
    });
    const move = (d: Y.Doc, id: string, start: number) =>
      replaceById(d, d.getArray<TimelineTrack>('videoTracks:main'), 't1', (t) => ({ ...t, clips: t.clips.map((c) => (c.id === id ? { ...c, startFrame: start } : c)) }));
    for (let round = 1; round <= 3; round++) {
      for (const peer of peers) Y.applyUpdate(peer, Y.encodeStateAsUpdate(docs.remote));
      move(docs.remote, 'c1', 100 * round);
      move(peers[0]!, 'c2', 100 * round + 1);
      move(peers[1]!, 'c3', 100 * round + 2);
      for (const peer of peers) Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(peer));
      const stored = new Y.Doc();
      Y.applyUpdate(stored, Y.encodeStateAsUpdate(docs.remote));
      expect(list.toJSON()).toEqual(stored.getArray('videoTracks:main').toJSON());
      expect(JSON.parse(JSON.stringify(mirror.timelines[0]!.videoTrack))).toEqual(list.toJSON().map(withoutReplaces));
    }
    expect(list.length).toBe(7);
  });
});
