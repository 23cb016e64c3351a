import { describe, expect, it, vi } from 'vitest';
import { clipView, isShownThumbnail, selectionRemoveQuestion } from '../../src/library/clipView';
import { liesInside, loopCuts, shownPlaces } from '../../src/library/folderTree';
import type { LibraryClip, LibraryFolder, MediaAsset } from '../../src/model/types';
import { libraryActions as lib } from '../../src/store/actions/library';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { transactLocal } from '../../src/store/docWrites';
import { breadcrumbPath } from '../../src/panels/folderBrowsing';
import { mirror } from '../../src/store/mirror';
import { withoutReplaces } from '../../src/store/successors';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
let origins: unknown[];
eachFreshProject('library', (opened) => {
  docs = opened;
  origins = [];
  docs.remote.on('afterTransaction', (tr) => origins.push(tr.origin));
});

const f = (id: string, parentId: string | null): LibraryFolder => ({ id, name: id, parentId });
const clip = (parentId: string | null, extra: Partial<LibraryClip> = {}): Omit<LibraryClip, 'id'> => ({
  assetId: 'h', name: 'c', inSeconds: 0, outSeconds: 1, parentId, ...extra,
});
/** Writes folders as they are, as a collaborator's sync would (cycles included). */
const seedFolders = (folders: LibraryFolder[]) => transactLocal(docs.remote, () => docs.libraryFolders.push(folders));
const parents = () => Object.fromEntries(docs.libraryFolders.toArray().map((x) => [x.id, x.parentId]));

// a ⊃ b ⊃ c; d at the top; x ⇄ y loop; z under the loop.
const tree = () => [f('a', null), f('b', 'a'), f('c', 'b'), f('d', null), f('x', 'y'), f('y', 'x'), f('z', 'x')];

describe('library folders', () => {
  it.each([
    ['into its own child', 'a', 'c', 'refused'],
    ['onto itself', 'b', 'b', 'refused'],
    ['to its current parent', 'b', 'a', 'refused'],
    ['a missing folder', 'gone', null, 'refused'],
    ['to the top level', 'b', null, null],
    ['into another folder', 'a', 'd', 'd'],
    ['into a folder whose parents loop', 'a', 'z', 'z'],
    ['a looping folder to the top level', 'x', null, null],
    ['a looping folder into its own loop', 'x', 'z', 'refused'],
  ])('moving %s', (_name, id, target, result) => {
    seedFolders(tree());
    const before = parents();
    origins = [];
    lib.moveFolder(id, target);
    if (result === 'refused') {
      expect(parents()).toEqual(before);
      expect(origins).toEqual([]);
    } else {
      expect(parents()[id]).toBe(result);
      expect(origins).toEqual(['local']);
    }
  });

  it('removes a folder, the folders below it and their clips; a loop ends', () => {
    seedFolders(tree());
    const top = lib.addClip(clip(null));
    lib.addClip(clip('c'));
    lib.addClip(clip('b'));
    const inD = lib.addClip(clip('d'));
    lib.addClip(clip('z'));
    origins = [];
    lib.removeFolder('a');
    expect(Object.keys(parents())).toEqual(['d', 'x', 'y', 'z']);
    // The loop is shown cut at 'x' (its smallest id): 'y' and 'z' inside it. Removing 'y' takes
    // what it shows, nothing; removing 'x' takes 'z' and its clip.
    lib.removeFolder('y');
    expect(Object.keys(parents())).toEqual(['d', 'x', 'z']);
    lib.removeFolder('x');
    expect(Object.keys(parents())).toEqual(['d']);
    expect(docs.libraryClips.toArray().map((c) => c.id)).toEqual([top.id, inD.id]);
    expect(origins).toEqual(['local', 'local', 'local']);
  });

  it('removes a selection in one transaction: folders with all below, the first clip of each id, timelines but the main one', () => {
    seedFolders(tree());
    const top = lib.addClip(clip(null));
    const other = lib.addClip(clip(null));
    lib.addClip(clip('c'));
    const inD = lib.addClip(clip('d'));
    // Two copies of one clip, as two collaborators who changed it at once leave it.
    transactLocal(docs.remote, () => docs.libraryClips.push([{ ...clip(null, { name: 'first' }), id: 'twin' }, { ...clip(null, { name: 'second' }), id: 'twin' }]));
    transactLocal(docs.remote, () => docs.timelines.push([{ id: 't2', name: 'Two' }]));
    const updates: Uint8Array[] = [];
    docs.remote.on('update', (u: Uint8Array) => updates.push(u));
    origins = [];
    lib.removeItems({ folderIds: ['a', 'gone'], clipIds: [top.id, 'twin', 'gone'], timelineIds: ['t2', 'main'] });
    expect(updates.length).toBe(1);
    expect(origins).toEqual(['local']);
    expect(Object.keys(parents())).toEqual(['d', 'x', 'y', 'z']);
    expect(docs.libraryClips.toArray().map((c) => c.name === 'second' ? 'twin (second)' : c.id)).toEqual([other.id, inD.id, 'twin (second)']);
    expect(docs.timelines.toArray().map((t) => t.id)).toEqual(['main']);
    // The mirror shows the same, from that one change.
    expect(mirror.library.clips.map((c) => c.id)).toEqual([other.id, inD.id, 'twin']);
    expect(mirror.library.folders.map((x) => x.id)).toEqual(['d', 'x', 'y', 'z']);
    // Nothing to remove: no transaction.
    lib.removeItems({ folderIds: ['gone'], clipIds: ['gone'] });
    expect(origins).toEqual(['local']);
  });

  it('moves a dragged selection in one transaction: clips as moveClip, then folders as moveFolder', () => {
    seedFolders(tree());
    const one = lib.addClip(clip(null));
    const two = lib.addClip(clip('b'));
    const there = lib.addClip(clip('d'));
    const updates: Uint8Array[] = [];
    docs.remote.on('update', (u: Uint8Array) => updates.push(u));
    origins = [];
    // 'd' into itself is refused, 'a' moves; a clip already there and a missing one change nothing.
    lib.moveItems([one.id, two.id, there.id, 'gone'], ['a', 'd'], 'd');
    expect(updates.length).toBe(1);
    expect(origins).toEqual(['local']);
    expect(parents()).toMatchObject({ a: 'd', d: null });
    expect(docs.libraryClips.toArray().map((c) => [c.id, c.parentId])).toEqual([[one.id, 'd'], [two.id, 'd'], [there.id, 'd']]);
    expect(mirror.library.clips.map((c) => c.parentId)).toEqual(['d', 'd', 'd']);
    lib.moveItems([there.id], [], 'd');
    expect(origins).toEqual(['local']);
  });

  // Eight clips c0..c7 at the top level, c5 already in 'd'; `moving` names the clips given. Each
  // run is deleted whole; a run alone is replaced in its place (its replacements inserted right
  // after it), the replacements of neighbouring runs are inserted together after the last of
  // them, unless c5 (shown in 'd') lies between:
  // what 'd' and the top level show keeps its order.
  const order = ['c0', 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7'];
  it.each([
    ['one clip', ['c3'], [[3, 1]], [[4, 1]], order],
    ['neighbours', ['c1', 'c2', 'c3'], [[1, 3]], [[4, 3]], order],
    ['two runs, given out of order, c5 between', ['c6', 'c0', 'c1', 'c7'], [[0, 2], [6, 2]], [[2, 2], [8, 2]], order],
    ['a run broken by a clip already there', ['c4', 'c5', 'c6'], [[4, 1], [6, 1]], [[5, 1], [7, 1]], order],
    ['every clip, a missing id and one given twice', ['c0', 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7', 'gone', 'c2'], [[0, 5], [6, 2]], [[5, 5], [8, 2]], order],
    ['two runs with only top-level clips between', ['c3', 'c0'], [[0, 1], [2, 1]], [[4, 2]], ['c1', 'c2', 'c0', 'c3', 'c4', 'c5', 'c6', 'c7']],
  ])('moves %s: each run deleted whole, one insertion per group of runs', (_name, moving, deletes, inserts, after) => {
    seedFolders(tree());
    transactLocal(docs.remote, () =>
      docs.libraryClips.push(Array.from({ length: 8 }, (_, i) => ({ ...clip(i === 5 ? 'd' : null), id: `c${i}` }))),
    );
    const deleted = vi.spyOn(docs.libraryClips, 'delete');
    const inserted = vi.spyOn(docs.libraryClips, 'insert');
    const updates: Uint8Array[] = [];
    docs.remote.on('update', (u: Uint8Array) => updates.push(u));
    lib.moveItems(moving, [], 'd');
    expect(updates.length).toBe(1);
    expect(deleted.mock.calls).toEqual(deletes);
    expect(inserted.mock.calls.map(([at, records]) => [at, records.length])).toEqual(inserts);
    expect(docs.libraryClips.toArray().map((c) => c.id)).toEqual(after);
    const inD = new Set([...moving, 'c5']);
    expect(mirror.library.clips.map((c) => c.parentId)).toEqual(mirror.library.clips.map((c) => (inD.has(c.id) ? 'd' : null)));
  });

  it('folder rules end on loops', () => {
    const folders = tree();
    expect([...loopCuts(folders)]).toEqual(['x']);
    expect(liesInside(folders, 'z', 'a')).toBe(false);
    expect(breadcrumbPath(folders, 'z').map((x) => x.id)).toEqual(['y', 'x', 'z']);
  });

  it.each<[string, LibraryFolder[], string[]]>([
    ['no loop', [f('a', null), f('b', 'a'), f('o', 'gone')], []],
    ['two folders in each other: the smaller id', [f('y', 'x'), f('x', 'y')], ['x']],
    ['a folder in itself', [f('s', 's'), f('t', 's')], ['s']],
    ['a loop of three with a tail: on the loop, not the tail', [f('a', 'c'), f('b', 'a'), f('c', 'b'), f('0', 'a')], ['a']],
    ['two loops apart: one cut each', [f('p', 'q'), f('q', 'p'), f('m', 'n'), f('n', 'm')], ['m', 'p']],
    ['a loop one of whose folders has a record at the top level: none', [f('x', 'y'), f('y', 'x'), f('y', null)], []],
    ['two loops through one folder: cut there once', [f('a', 'b'), f('b', 'a'), f('c', 'a'), f('a', 'c')], ['a']],
    ['a loop below a loop: the upper one cut frees the lower', [f('b', 'a'), f('a', 'b'), f('c', 'd'), f('d', 'c'), f('c', 'a')], ['a']],
  ])('loop cuts: %s', (_name, folders, cuts) => {
    expect([...loopCuts(folders)].sort()).toEqual(cuts);
  });

  // The tree, with 'o' under a folder that is gone and 'p' under 'o'.
  const shownTree = () => [...tree(), f('o', 'gone'), f('p', 'o')];
  it('folders whose parents are gone, and the smallest id of a loop, are shown at the top level; the records stay as they are', () => {
    const folders = shownTree();
    const shown = shownPlaces(folders).folders;
    expect(Object.fromEntries(shown.map((x) => [x.id, x.parentId]))).toEqual({
      a: null, b: 'a', c: 'b', d: null, x: null, y: 'x', z: 'x', o: null, p: 'o',
    });
    expect(shown.filter((x, i) => x === folders[i]).map((x) => x.id)).toEqual(['a', 'b', 'c', 'd', 'y', 'z', 'p']);
    expect(folders.find((x) => x.id === 'o')!.parentId).toBe('gone');
    expect(breadcrumbPath(shown, 'p').map((x) => x.id)).toEqual(['o', 'p']);
  });

  it.each([
    ['no parent', undefined, null],
    ['the top level', null, null],
    ['a folder', 'b', 'b'],
    ['a folder that is gone', 'gone', null],
    ['an empty link', '', null],
    ['a link named as an object key', '__proto__', null],
    ['a folder whose parents loop (it shows at the top)', 'x', 'x'],
    ['a folder under a folder that is gone', 'p', 'p'],
  ])('an item whose parent link names %s is shown in %j', (_name, parentId, place) => {
    expect(shownPlaces(shownTree()).placeOf(parentId)).toBe(place);
  });

  it.each([
    [['One'], 'Delete folder "One" and everything inside it?'],
    [['One', 'Two', 'Three'], 'Delete 3 folders and everything inside them?'],
    [['x'.repeat(100_000)], `Delete folder "${'x'.repeat(299)}…" and everything inside it?`],
  ])('asks about %j', (names, text) => {
    expect(selectionRemoveQuestion(names)).toBe(text);
  });
});

describe('library clips', () => {
  it('adds with a new id, updates by laying keys over (undefined removes), moves, and sets a thumbnail', () => {
    const added = lib.addClip(clip(null, { description: 'old' }));
    expect(added.id).toMatch(/^[0-9a-f-]{36}$/);
    lib.updateClip(added.id, { name: 'New', description: undefined, outSeconds: 3 });
    lib.setClipThumbnail(added.id, 'data:image/png;base64,AA');
    lib.addFolder('F', null);
    const folderId = docs.libraryFolders.get(0).id;
    origins = [];
    lib.moveClip(added.id, folderId);
    lib.moveClip(added.id, folderId);
    lib.moveClip('gone', null);
    lib.updateClip('gone', { name: 'x' });
    lib.removeClip('gone');
    expect(origins).toEqual(['local']);
    expect(docs.libraryClips.toJSON().map(withoutReplaces)).toEqual([
      { assetId: 'h', name: 'New', inSeconds: 0, outSeconds: 3, parentId: folderId, id: added.id, thumbnail: 'data:image/png;base64,AA' },
    ]);
    lib.removeClip(added.id);
    expect(docs.libraryClips.length).toBe(0);
  });

  it.each([
    ['data:image/jpeg;base64,/9j/', true],
    ['data:image/png;base64,iVBOR', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['javascript:alert(1)', false],
    ['https://example.invalid/x.jpg', false],
    ['DATA:IMAGE/JPEG;BASE64,AA', false],
    [42, false],
  ])('thumbnail %j is shown: %s', (url, shown) => {
    expect(isShownThumbnail(url)).toBe(shown);
  });

  it('a clip view resolves its source by hash or id, and an offline clip shows no thumbnail', () => {
    const assets: MediaAsset[] = [
      { id: 'a1', name: 'Beach', type: 'video', duration: 9, hash: 'hb', thumbnail: 'data:image/jpeg;base64,A' },
      { id: 'a2', name: 'NoHash', type: 'video', duration: 9, thumbnail: 'http://x/y.jpg' },
    ];
    const c = (assetId: string, thumbnail?: string): LibraryClip => ({ id: 'c', assetId, name: 'n', inSeconds: 0, outSeconds: 1, parentId: null, thumbnail });
    expect(clipView(c('hb'), assets)).toMatchObject({ sourceName: 'Beach', thumbnail: 'data:image/jpeg;base64,A', offline: false });
    expect(clipView(c('hb', 'data:image/png;base64,B'), assets).thumbnail).toBe('data:image/png;base64,B');
    expect(clipView(c('a2'), assets)).toMatchObject({ sourceName: 'NoHash', thumbnail: undefined, offline: false });
    expect(clipView(c('gone', 'data:image/png;base64,B'), assets)).toMatchObject({ sourceName: 'Unknown source', thumbnail: undefined, offline: true });
  });
});
