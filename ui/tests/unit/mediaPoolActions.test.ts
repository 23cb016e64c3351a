import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeFake } from '../../src/bridge';
import { importFiles, importFolder, importing, THUMBNAIL_WRITE_MS, thumbnailPass, useThumbnailMaker } from '../../src/media/importer';
import type { MediaAsset, MediaFolder, ProbedMedia } from '../../src/model/types';
import { mediaPoolActions as pool } from '../../src/store/actions/mediaPool';
import { editorState } from '../../src/store/editorState';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

const fake = activeFake()!;
let docs: ProjectDocs;
let origins: unknown[];
eachFreshProject('media-pool', (opened) => {
  docs = opened;
  origins = [];
  docs.local.on('afterTransaction', (tr) => origins.push(tr.origin));
});

const asset = (id: string, extra: Partial<MediaAsset> = {}): MediaAsset => ({ id, name: id, type: 'video', duration: 1, path: `/m/${id}`, parentId: null, ...extra });
const folder = (id: string, parentId: string | null, path?: string): MediaFolder => ({ id, name: id, parentId, ...(path ? { path } : {}) });
const ids = () => docs.mediaAssets.toArray().map((a) => a.id);
const folderIds = () => docs.mediaFolders.toArray().map((f) => f.id);
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('mediaPool actions', () => {
  it('drops assets and folders whose path the pool already held, each call one local transaction', () => {
    pool.addAssets([asset('a'), asset('b')]);
    pool.addAssets([asset('a2', { path: '/m/a' }), asset('c', { path: '/m/c' }), asset('c2', { path: '/m/c' }), asset('np', { path: undefined })]);
    expect(ids()).toEqual(['a', 'b', 'c', 'c2', 'np']);
    pool.addAssets([asset('a3', { path: '/m/a' })]);
    pool.addFolders([folder('f', null, '/m'), folder('nopath', null)]);
    pool.addFolders([folder('f2', null, '/m'), folder('g', 'f', '/m/g')]);
    expect(folderIds()).toEqual(['f', 'nopath', 'g']);
    expect(origins).toEqual(['local', 'local', 'local', 'local']);
  });

  it('replaces a record at its index for a thumbnail; unknown ids change nothing', () => {
    pool.addAssets([asset('a'), asset('b'), asset('c')]);
    origins = [];
    pool.setThumbnail('b', 'data:image/jpeg;base64,AA');
    pool.setThumbnail('gone', 'data:x');
    pool.removeAsset('gone');
    expect(docs.mediaAssets.toArray().map((a) => [a.id, a.thumbnail])).toEqual([['a', undefined], ['b', 'data:image/jpeg;base64,AA'], ['c', undefined]]);
    pool.removeAsset('a');
    expect(ids()).toEqual(['b', 'c']);
    expect(origins).toEqual(['local', 'local']);
  });

  it('removes a folder with its subfolders and their assets in one transaction, also when parents loop', () => {
    pool.addFolders([folder('r', null, '/r'), folder('s', 'r', '/r/s'), folder('t', 's', '/r/s/t'), folder('o', null, '/o'), folder('x', 'y', '/x'), folder('y', 'x', '/y')]);
    pool.addAssets([asset('in-r', { parentId: 'r' }), asset('in-t', { parentId: 't' }), asset('top'), asset('in-o', { parentId: 'o' }), asset('in-x', { parentId: 'x' })]);
    origins = [];
    pool.removeFolder('r');
    expect([folderIds(), ids()]).toEqual([['o', 'x', 'y'], ['top', 'in-o', 'in-x']]);
    pool.removeFolder('x');
    expect([folderIds(), ids()]).toEqual([['o'], ['top', 'in-o']]);
    pool.removeFolder('gone');
    expect(origins).toEqual(['local', 'local']);
  });

  it('removing a folder of a loop of parents takes what the panel shows inside it (the loop cut at its smallest id)', () => {
    pool.addFolders([folder('x', 'y', '/x'), folder('y', 'x', '/y')]);
    pool.addAssets([asset('in-x', { parentId: 'x' }), asset('in-y', { parentId: 'y' })]);
    pool.removeFolder('y');
    expect([folderIds(), ids()]).toEqual([['x'], ['in-x']]);
  });
});

describe('import', () => {
  const probe = (path: string): ProbedMedia => ({ path, name: path.slice(path.lastIndexOf('/') + 1), kind: 'video', duration: 2, fps: 25, width: 4, height: 4, hasAudio: false, hash: '' });
  let made: string[];
  let restoreMaker: ReturnType<typeof useThumbnailMaker>;
  beforeEach(() => {
    made = [];
    restoreMaker = useThumbnailMaker(async (path) => {
      made.push(path);
      return path.endsWith('.mp4') ? `data:image/jpeg;base64,${path}` : null;
    });
    fake.respond('plugin:path|dirname', (args) => {
      const { path } = args as { path: string };
      return path.slice(0, path.lastIndexOf('/'));
    });
    fake.respond('import_paths', (args) => (args as { paths: string[] }).paths.map(probe));
  });
  afterEach(() => {
    useThumbnailMaker(restoreMaker);
    fake.respond('plugin:dialog|open', () => null);
  });

  it('cancelling the dialog changes nothing, not even the last folder', async () => {
    fake.respond('plugin:dialog|open', () => null);
    await importFiles();
    await importFolder();
    expect([ids(), editorState.media.lastImportDir]).toEqual([[], undefined]);
    expect(fake.callsOf('import_paths').length).toBe(0);
  });

  it('imports files at the top level, makes their thumbnails, and opens the next dialog in their folder', async () => {
    const before = fake.callsOf('import_paths').length;
    fake.respond('plugin:dialog|open', () => '/m/one.mp4');
    fake.hold('import_paths');
    const done = importFiles();
    await settle();
    expect(importing()).toBe(true);
    fake.release('import_paths', [probe('/m/one.mp4'), probe('/m/two.wav')]);
    await done;
    await settle();
    expect(importing()).toBe(false);
    expect(fake.callsOf('import_paths').slice(before)).toEqual([{ paths: ['/m/one.mp4'] }]);
    expect(docs.mediaAssets.toArray().map((a) => [a.name, a.parentId, a.thumbnail])).toEqual([
      ['one.mp4', null, 'data:image/jpeg;base64,/m/one.mp4'],
      ['two.wav', null, undefined],
    ]);
    expect(editorState.media.lastImportDir).toBe('/m');
    fake.respond('plugin:dialog|open', () => ['/n/x.mp4']);
    await importFiles();
    expect(fake.callsOf('plugin:dialog|open').at(-1)).toMatchObject({ options: { multiple: true, defaultPath: '/m' } });
  });

  it('a rejected import adds nothing, logs, clears the flag and still moves the last folder', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      fake.respond('plugin:dialog|open', () => ['/q/a.mp4']);
      fake.respond('import_paths', () => {
        throw 'probe task panicked';
      });
      await importFiles();
      expect([ids(), importing(), editorState.media.lastImportDir]).toEqual([[], false, '/q']);
      expect(err).toHaveBeenCalledWith('import_paths failed:', 'probe task panicked');
      fake.respond('plugin:path|dirname', () => {
        throw 'no parent';
      });
      fake.respond('plugin:dialog|open', () => ['/z/a.mp4']);
      await importFiles();
      expect(editorState.media.lastImportDir).toBe('/q');
    } finally {
      err.mockRestore();
    }
  });

  it('imports a folder with its subfolders once; a second import adds nothing', async () => {
    fake.respond('plugin:dialog|open', () => '/lib');
    fake.respond('import_paths', () => [probe('/lib/a.mp4'), probe('/lib/sub/b.mp4')]);
    await importFolder();
    await importFolder();
    await settle();
    expect(docs.mediaFolders.toArray().map((f) => [f.name, f.path])).toEqual([['lib', '/lib'], ['sub', '/lib/sub']]);
    const [lib, sub] = folderIds();
    expect(docs.mediaAssets.toArray().map((a) => [a.name, a.parentId])).toEqual([['a.mp4', lib], ['b.mp4', sub]]);
    expect(editorState.media.lastImportDir).toBe('/lib');
    // The second pass asked again and changed nothing.
    expect(made).toEqual(['/lib/a.mp4', '/lib/sub/b.mp4', '/lib/a.mp4', '/lib/sub/b.mp4']);
  });

  it('stores the thumbnails that arrive close together in one write, and the rest when the pass ends', async () => {
    pool.addAssets(['a', 'b', 'c', 'd'].map((id) => asset(id)));
    let finishLast!: (url: string) => void;
    useThumbnailMaker((path) =>
      path === '/m/d' ? new Promise<string>((r) => (finishLast = r)) : Promise.resolve(`data:image/jpeg;base64,${path}`),
    );
    vi.useFakeTimers();
    try {
      origins = [];
      const pass = thumbnailPass(docs.mediaAssets.toArray());
      await vi.advanceTimersByTimeAsync(THUMBNAIL_WRITE_MS);
      expect(origins).toEqual(['local']);
      expect(docs.mediaAssets.toArray().map((a) => a.thumbnail?.slice(-4))).toEqual(['/m/a', '/m/b', '/m/c', undefined]);
      finishLast('data:image/jpeg;base64,last');
      await pass;
      expect(origins).toEqual(['local', 'local']);
      expect(docs.mediaAssets.get(3).thumbnail).toBe('data:image/jpeg;base64,last');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a thumbnail for a record the pool no longer holds changes nothing', async () => {
    pool.addAssets([asset('kept', { path: '/m/k.mp4' })]);
    origins = [];
    await thumbnailPass([asset('dropped', { path: '/m/d.mp4' }), asset('nopath', { path: undefined })]);
    expect(origins).toEqual([]);
    expect(made).toEqual(['/m/d.mp4']);
  });
});
