// A folder moved on this page while a collaborator removes a folder it was in, and the last two
// records of a folder removed here and by a collaborator at once: the documents of the two sides
// merged as the cloud service would merge them.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { placesBelow } from '../../src/library/removalPlaces';
import type { LibraryClip, LibraryFolder } from '../../src/model/types';
import { libraryActions as lib } from '../../src/store/actions/library';
import { transactLocal } from '../../src/store/docWrites';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('folder-removals', (opened) => {
  docs = opened;
});

const folder = (id: string, parentId: string | null = null): LibraryFolder => ({ id, name: id, parentId });
const clip = (id: string, parentId: string | null = null): LibraryClip => ({ id, assetId: 'h', name: id, inSeconds: 0, outSeconds: 1, parentId });

/** A collaborator starting from the page's shared document; `merge` exchanges what each side lacks. */
function collaborator() {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(docs.remote));
  const merge = async () => {
    const theirs = Y.encodeStateAsUpdate(doc, Y.encodeStateVector(docs.remote));
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(docs.remote, Y.encodeStateVector(doc)));
    Y.applyUpdate(docs.remote, theirs, 'peer');
    // What the page writes once the change has reached it.
    await Promise.resolve();
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(docs.remote, Y.encodeStateVector(doc)));
  };
  return { doc, merge };
}

const named = (list: ReadonlyArray<{ name: string; parentId?: string | null }>) => list.map((r) => `${r.name}@${r.parentId ?? 'top'}`);
const library = (doc: Y.Doc) => ({
  folders: named(doc.getArray<LibraryFolder>('libraryFolders').toArray()),
  clips: named(doc.getArray<LibraryClip>('libraryClips').toArray()),
});

/** What each folder holds, in order, by the folder's id ("top": the top level). */
function shown(doc: Y.Doc) {
  const byParent = (list: ReadonlyArray<{ name: string; parentId?: string | null }>) => {
    const out: Record<string, string[]> = {};
    for (const r of list) (out[r.parentId ?? 'top'] ??= []).push(r.name);
    return out;
  };
  return {
    folders: byParent(doc.getArray<LibraryFolder>('libraryFolders').toArray()),
    clips: byParent(doc.getArray<LibraryClip>('libraryClips').toArray()),
  };
}

/** The collaborator removes `ids` (places of the records) with all they hold, as its page would. */
function theirRemoval(doc: Y.Doc, folderIds: string[], clipIds: string[]) {
  doc.transact(() => {
    for (const [name, ids] of [['libraryClips', clipIds], ['libraryFolders', folderIds]] as const) {
      const array = doc.getArray<{ id: string }>(name);
      for (let i = array.length - 1; i >= 0; i--) if (ids.includes(array.get(i).id)) array.delete(i, 1);
    }
  });
}

describe('the records below a folder', () => {
  it.each<[string, unknown[], unknown[], { folders: number[]; clips: number[] }]>([
    ['children and their children, in list order', [folder('F'), folder('A', 'F'), folder('X'), folder('B', 'A')], [clip('b', 'B'), clip('x', 'X'), clip('f', 'F')], { folders: [1, 3], clips: [0, 2] }],
    ['a loop of parents ends', [folder('F', 'B'), folder('A', 'F'), folder('B', 'A')], [clip('a', 'A')], { folders: [0, 1, 2], clips: [0] }],
    ['both records of a doubled child', [folder('F'), folder('A', 'F'), folder('A', 'F')], [clip('a', 'A')], { folders: [1, 2], clips: [0] }],
    ['elements of no shape are left alone', [null, 'x', folder('F'), { id: 7, parentId: 'F' }], [clip('a', 'F'), 3], { folders: [3], clips: [0] }],
  ])('%s', (_name, folders, clips, want) => {
    expect(placesBelow(folders, clips, 'F')).toEqual(want);
  });

  it('a chain 50,000 deep, in one pass', () => {
    const folders = Array.from({ length: 50000 }, (_, i) => folder(`c${i}`, i === 0 ? null : `c${i - 1}`));
    const below = placesBelow(folders, [clip('last', 'c49999')], 'c0');
    expect([below.folders.length, below.folders[0], below.folders.at(-1), below.clips]).toEqual([49999, 1, 49999, [0]]);
  });
});

describe('a folder moved while a collaborator removes the folder it was in', () => {
  it('keeps everything it holds, in the order it was shown; the rest of the removed folder goes', async () => {
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([folder('F'), folder('Sub', 'F'), folder('X'), folder('Deep', 'Sub'), folder('Deep2', 'Sub')]);
      docs.libraryClips.push([clip('f1', 'F'), clip('s1', 'Sub'), clip('x1', 'X'), clip('s2', 'Sub'), clip('d1', 'Deep')]);
    });
    const them = collaborator();
    theirRemoval(them.doc, ['F', 'Sub', 'Deep', 'Deep2'], ['f1', 's1', 's2', 'd1']);
    lib.moveFolder('Sub', 'X');
    // Each folder shows what it holds in the order it did (records of other folders may be passed).
    expect(shown(docs.remote)).toEqual({
      folders: { top: ['F', 'X'], X: ['Sub'], Sub: ['Deep', 'Deep2'] },
      clips: { F: ['f1'], Sub: ['s1', 's2'], X: ['x1'], Deep: ['d1'] },
    });
    await them.merge();
    const want = { folders: { top: ['X'], X: ['Sub'], Sub: ['Deep', 'Deep2'] }, clips: { Sub: ['s1', 's2'], X: ['x1'], Deep: ['d1'] } };
    expect(shown(docs.remote)).toEqual(want);
    expect(shown(them.doc)).toEqual(want);
  });
});

describe('the last two records of a folder removed here and by a collaborator at once', () => {
  const seed = () =>
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([folder('G'), folder('D', 'G'), folder('D', null), folder('E', 'D')]);
      docs.libraryClips.push([clip('c1', 'D'), clip('e1', 'E'), clip('k'), clip('moved', 'D')]);
    });

  it('what the folder held goes on both sides; what a collaborator moved in or out meanwhile stays', async () => {
    seed();
    const them = collaborator();
    // They remove the record at the top level and move "moved" out of D and "k" into it.
    them.doc.transact(() => {
      const folders = them.doc.getArray<LibraryFolder>('libraryFolders');
      folders.delete(2, 1);
      const clips = them.doc.getArray<LibraryClip>('libraryClips');
      clips.delete(2, 2);
      clips.insert(2, [clip('k', 'D'), clip('moved', 'G')]);
    });
    // This page removes the record in G: D keeps what it holds, shown by the other record.
    lib.removeFolder(docs.libraryFolders.get(1));
    expect(library(docs.remote)).toEqual({ folders: ['G@top', 'D@top', 'E@D'], clips: ['c1@D', 'e1@E', 'k@top', 'moved@D'] });
    await them.merge();
    const want = { folders: ['G@top'], clips: ['k@D', 'moved@G'] };
    expect(library(docs.remote)).toEqual(want);
    expect(library(them.doc)).toEqual(want);
  });

  it('a record of the folder still left keeps what it holds', async () => {
    seed();
    transactLocal(docs.remote, () => docs.libraryFolders.push([folder('D', 'G')]));
    const them = collaborator();
    them.doc.getArray('libraryFolders').delete(2, 1);
    lib.removeFolder(docs.libraryFolders.get(1));
    await them.merge();
    expect(library(docs.remote)).toEqual({ folders: ['G@top', 'E@D', 'D@G'], clips: ['c1@D', 'e1@E', 'k@top', 'moved@D'] });
  });
});
