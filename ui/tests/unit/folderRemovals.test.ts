// Folder moves and removals made at once on this page and by a collaborator, the two documents
// merged as the cloud service would merge them: one case per pair of concurrent actions (the
// table in src/library/concurrentEdits.md), and the records below a removed folder worked out
// from removal marks (the loop of parents cut, the marks of two removals of a folder's records).
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { clipsIn, doomed, readMarks, type Placed, type StoredRemovalMark } from '../../src/library/removalMarks';
import type { LibraryClip, LibraryFolder } from '../../src/model/types';
import { libraryActions as lib, removeFrom, settle, writeClipThumbnail } from '../../src/store/actions/library';
import { backfillThumbnails } from '../../src/store/attachDocs';
import { transactLocal } from '../../src/store/docWrites';
import { plainLibrary } from '../../src/store/mirror';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

// This page and a collaborator's page (recorded when it is made): what a removal takes is deleted
// once both pages have seen it.
let docs: ProjectDocs;
eachFreshProject('folder-removals', async (opened) => {
  docs = opened;
  // This page records itself once its documents have loaded.
  await new Promise((resolve) => setTimeout(resolve, 0));
});

/** Lets the page's follower of removals run. */
const settled = async () => {
  for (let i = 0; i < 3; i++) await Promise.resolve();
};

const folder = (id: string, parentId: string | null = null): LibraryFolder => ({ id, name: id, parentId });
const clip = (id: string, parentId: string | null = null): LibraryClip => ({ id, assetId: 'h', name: id, inSeconds: 0, outSeconds: 1, parentId });

/**
 * A collaborator's page ("them"), recorded in the project and synced with this page; it starts
 * from the page's shared document, and `merge` exchanges what each side lacks until both have
 * settled.
 */
function collaborator(page = 'them') {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(docs.remote));
  const arrays = { remote: doc, libraryFolders: doc.getArray<LibraryFolder>('libraryFolders'), libraryClips: doc.getArray<LibraryClip>('libraryClips') };
  settle(arrays, page);
  Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(doc, Y.encodeStateVector(docs.remote)), 'peer');
  const merge = async () => {
    for (let round = 0; round < 4; round++) {
      const theirs = Y.encodeStateAsUpdate(doc, Y.encodeStateVector(docs.remote));
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(docs.remote, Y.encodeStateVector(doc)));
      Y.applyUpdate(docs.remote, theirs, 'peer');
      // What each page writes once the change has reached it.
      settle(arrays, page);
      await settled();
    }
  };
  /**
   * Replaces the first record of `id` in the list by `change` of it, as their page's actions do (an
   * edit is not a copy the page made on its own: it names no element it copies).
   */
  const replace = (list: 'libraryFolders' | 'libraryClips', id: string, change: (r: Record<string, unknown>) => Record<string, unknown>) => {
    const array = doc.getArray<Record<string, unknown>>(list);
    const at = array.toArray().findIndex((r) => r.id === id);
    doc.transact(() => {
      const { derivedFrom: _copied, ...r } = array.get(at);
      array.delete(at, 1);
      array.insert(at, [change(r)]);
    });
  };
  return {
    doc,
    merge,
    remove: (folderIds: string[], clipIds: string[] = []) => removeFrom(arrays, folderIds, clipIds, page),
    move: (list: 'libraryFolders' | 'libraryClips', id: string, parentId: string | null) => replace(list, id, (r) => ({ ...r, parentId })),
    rename: (list: 'libraryFolders' | 'libraryClips', id: string, name: string) => replace(list, id, (r) => ({ ...r, name })),
    thumbnail: (id: string) => replace('libraryClips', id, (r) => ({ ...r, thumbnail: 'data:image/jpeg;base64,AA' })),
    /** A thumbnail their page makes on its own (the backfill, after a save). */
    ownThumbnail: (id: string) => writeClipThumbnail(arrays, id, 'data:image/jpeg;base64,AA'),
    deleteClip: (id: string) => {
      const array = doc.getArray<LibraryClip>('libraryClips');
      array.delete(array.toArray().findIndex((c) => c.id === id), 1);
    },
    add: (c: LibraryClip) => arrays.libraryClips.push([c]),
  };
}

/** Folders and clips as `name@parent` ("top" at the top level), sorted. */
const where = (doc: Y.Doc) => {
  const at = (r: { name: string; parentId?: string | null }) => `${r.name}@${r.parentId ?? 'top'}`;
  return {
    folders: doc.getArray<LibraryFolder>('libraryFolders').toArray().map(at).sort(),
    clips: doc.getArray<LibraryClip>('libraryClips').toArray().map(at).sort(),
  };
};

// G and F at the top; F holds Sub and f1; Sub holds Deep, s1 and s2; Deep holds d1; k at the top.
const seed = () =>
  transactLocal(docs.remote, () => {
    docs.libraryFolders.push([folder('G'), folder('F'), folder('Sub', 'F'), folder('Deep', 'Sub')]);
    docs.libraryClips.push([clip('f1', 'F'), clip('s1', 'Sub'), clip('s2', 'Sub'), clip('d1', 'Deep'), clip('k')]);
  });
const untouched = {
  folders: ['Deep@Sub', 'F@top', 'G@top', 'Sub@F'],
  clips: ['d1@Deep', 'f1@F', 'k@top', 's1@Sub', 's2@Sub'],
};

type Them = ReturnType<typeof collaborator>;
describe('concurrent actions on a folder and what it holds', () => {
  it.each<[string, () => void, (them: Them) => void, { folders: string[]; clips: string[] }]>([
    ['this page removes F; they move Sub out of it: Sub keeps all it holds, at any depth', () => lib.removeFolder('F'), (t) => t.move('libraryFolders', 'Sub', 'G'),
      { folders: ['Deep@Sub', 'G@top', 'Sub@G'], clips: ['d1@Deep', 'k@top', 's1@Sub', 's2@Sub'] }],
    ['they remove F; this page moves Sub out of it', () => lib.moveFolder('Sub', null), (t) => t.remove(['F']),
      { folders: ['Deep@Sub', 'G@top', 'Sub@top'], clips: ['d1@Deep', 'k@top', 's1@Sub', 's2@Sub'] }],
    ['they remove F; this page moves F into G: F stays where it went, whole', () => lib.moveFolder('F', 'G'), (t) => t.remove(['F']),
      { folders: ['Deep@Sub', 'F@G', 'G@top', 'Sub@F'], clips: ['d1@Deep', 'f1@F', 'k@top', 's1@Sub', 's2@Sub'] }],
    ['this page removes F; they move k into Sub: k stays (under a folder that is gone)', () => lib.removeFolder('F'), (t) => t.move('libraryClips', 'k', 'Sub'),
      { folders: ['G@top'], clips: ['k@Sub'] }],
    ['this page removes F; they add a clip to Deep and rename s1: both stay', () => lib.removeFolder('F'), (t) => (t.add(clip('new', 'Deep')), t.rename('libraryClips', 's1', 'S1')),
      { folders: ['G@top'], clips: ['S1@Sub', 'k@top', 'new@Deep'] }],
    ['this page removes F; their page writes thumbnails into s1 and d1 on its own: the copies go with F', () => lib.removeFolder('F'),
      (t) => (t.ownThumbnail('s1'), t.ownThumbnail('d1'), t.ownThumbnail('s1')), { folders: ['G@top'], clips: ['k@top'] }],
    ['this page removes F; their page writes a thumbnail into s1, then they rename it: the renamed copy stays', () => lib.removeFolder('F'),
      (t) => (t.ownThumbnail('s1'), t.rename('libraryClips', 's1', 'S1')), { folders: ['G@top'], clips: ['S1@Sub', 'k@top'] }],
    ['both remove F', () => lib.removeFolder('F'), (t) => t.remove(['F']), { folders: ['G@top'], clips: ['k@top'] }],
    ['this page removes Sub; they remove F', () => lib.removeFolder('Sub'), (t) => t.remove(['F']), { folders: ['G@top'], clips: ['k@top'] }],
    ['this page moves F; they write thumbnails into its clips', () => lib.moveFolder('F', 'G'), (t) => ['f1', 's1', 's2', 'd1'].forEach((id) => t.thumbnail(id)),
      { folders: ['Deep@Sub', 'F@G', 'G@top', 'Sub@F'], clips: untouched.clips }],
    ['this page moves F; they delete s1, rename s2 and move d1 out', () => lib.moveFolder('F', 'G'),
      (t) => (t.deleteClip('s1'), t.rename('libraryClips', 's2', 'S2'), t.move('libraryClips', 'd1', null)),
      { folders: ['Deep@Sub', 'F@G', 'G@top', 'Sub@F'], clips: ['S2@Sub', 'd1@top', 'f1@F', 'k@top'] }],
  ])('%s', async (_name, ours, theirs, want) => {
    seed();
    const them = collaborator();
    theirs(them);
    ours();
    await them.merge();
    expect(where(docs.remote)).toEqual(want);
    expect(where(them.doc)).toEqual(want);
  });

  it('two moves of F to two places leave two records of F and one of everything it holds', async () => {
    seed();
    const them = collaborator();
    them.move('libraryFolders', 'F', 'G');
    transactLocal(docs.remote, () => docs.libraryFolders.push([folder('H')]));
    lib.moveFolder('F', 'H');
    await them.merge();
    const want = { folders: ['Deep@Sub', 'F@G', 'F@H', 'G@top', 'H@top', 'Sub@F'], clips: untouched.clips };
    expect(where(docs.remote)).toEqual(want);
    expect(where(them.doc)).toEqual(want);
  });

  it("the page's own writes leave alone what a removal takes while it waits for another page", async () => {
    seed();
    const them = collaborator();
    lib.removeFolder('F');
    await settled();
    const before = where(docs.remote);
    lib.setClipThumbnail('s1', 'data:image/jpeg;base64,AA');
    expect(lib.updateClip('s2', { name: 'S2' })).toBeUndefined();
    transactLocal(docs.local, () =>
      docs.mediaAssets.push([{ id: 'a', name: 'a', type: 'video', duration: 9, path: '/a.mp4', hasAudio: false, hash: 'h', parentId: null, thumbnail: 'x' }]),
    );
    const made: string[] = [];
    await backfillThumbnails(docs, () => false, async (_path, at) => (made.push(String(at)), 'data:image/jpeg;base64,AA'));
    // Only k, at the top level, gets a thumbnail.
    expect(made).toEqual(['0']);
    expect(where(docs.remote)).toEqual(before);
    expect(docs.libraryClips.toArray().filter((c) => c.thumbnail).map((c) => c.id)).toEqual(['k']);
    await them.merge();
    expect(where(docs.remote)).toEqual({ folders: ['G@top'], clips: ['k@top'] });
  });

  it('a move writes the moved record alone', () => {
    seed();
    const updates: Uint8Array[] = [];
    docs.remote.on('update', (u: Uint8Array) => updates.push(u));
    lib.moveFolder('F', 'G');
    expect(updates.length).toBe(1);
    expect(updates[0]!.length).toBeLessThan(120);
  });
});

describe('the last two records of a folder removed here and by a collaborator at once', () => {
  const seedTwice = () =>
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([folder('G'), folder('D', 'G'), folder('D', null), folder('E', 'D')]);
      docs.libraryClips.push([clip('c1', 'D'), clip('e1', 'E'), clip('k'), clip('moved', 'D')]);
    });

  it('what the folder held goes on both sides; what a collaborator moved in or out meanwhile stays', async () => {
    seedTwice();
    const them = collaborator();
    // They remove the record at the top level, then move "moved" out of D and "k" into it.
    removeFrom(
      { remote: them.doc, libraryFolders: them.doc.getArray('libraryFolders'), libraryClips: them.doc.getArray('libraryClips') },
      [them.doc.getArray<LibraryFolder>('libraryFolders').get(2)],
      [],
      'them',
    );
    them.move('libraryClips', 'moved', 'G');
    them.move('libraryClips', 'k', 'D');
    // This page removes the record in G: D keeps what it holds, shown by the other record.
    lib.removeFolder(docs.libraryFolders.get(1));
    expect(where(docs.remote)).toEqual({ folders: ['D@top', 'E@D', 'G@top'], clips: ['c1@D', 'e1@E', 'k@top', 'moved@D'] });
    await them.merge();
    const want = { folders: ['G@top'], clips: ['k@D', 'moved@G'] };
    expect(where(docs.remote)).toEqual(want);
    expect(where(them.doc)).toEqual(want);
  });

  it('a record of the folder still left keeps what it holds', async () => {
    seedTwice();
    transactLocal(docs.remote, () => docs.libraryFolders.push([folder('D', 'G')]));
    const them = collaborator();
    removeFrom(
      { remote: them.doc, libraryFolders: them.doc.getArray('libraryFolders'), libraryClips: them.doc.getArray('libraryClips') },
      [them.doc.getArray<LibraryFolder>('libraryFolders').get(2)],
      [],
      'them',
    );
    lib.removeFolder(docs.libraryFolders.get(1));
    await them.merge();
    expect(where(docs.remote)).toEqual({ folders: ['D@G', 'E@D', 'G@top'], clips: ['c1@D', 'e1@E', 'k@top', 'moved@D'] });
  });
});

describe('what removal marks take', () => {
  /** Elements written by writer 1 at clocks 0, 1, …; `late` ones by writer 2, which no mark has seen. */
  const placed = (list: Array<LibraryFolder | LibraryClip>, late: string[] = []): Placed[] =>
    list.map((value, i) => ({ value, client: late.includes(value.id) ? 2 : 1, clock: i }));
  const mark = (folderIds: string[], cut: string[] = []): StoredRemovalMark => ({ id: `m-${folderIds.join()}`, folderIds, seen: [[1, 1000]], cut });
  const names = (list: readonly Placed[], places: Iterable<number>) => [...places].map((at) => (list[at]!.value as LibraryFolder).id).sort();
  it.each<[string, LibraryFolder[], LibraryClip[], string[], StoredRemovalMark[], string[], string[]]>([
    ['a removed folder: all below it', [folder('S', 'F'), folder('T', 'S')], [clip('a', 'F'), clip('b', 'T'), clip('c')], [], [mark(['F'])], ['S', 'T'], ['a', 'b']],
    ['a folder with a record no mark takes keeps what it holds', [folder('S', 'F'), folder('S', 'X'), folder('X')], [clip('a', 'S')], [], [mark(['F'])], ['S'], []],
    ['a folder whose record the remover never held stays, with all below it', [folder('S', 'F'), folder('T', 'S')], [clip('a', 'T')], ['S'], [mark(['F'])], [], []],
    ['what the remover never held below it stays', [folder('S', 'F')], [clip('a', 'S'), clip('b', 'S')], ['b'], [mark(['F'])], ['S'], ['a']],
    ['a removed folder with a record left takes nothing', [folder('F'), folder('S', 'F')], [clip('a', 'S')], [], [mark(['F'])], [], []],
    ['the folder cut out of a loop stays', [folder('S', 'F'), folder('F', 'S')], [clip('a', 'F')], [], [mark(['S'], ['F'])], [], []],
    ['a loop of parents below a removed folder ends', [folder('S', 'F'), folder('T', 'S'), folder('S', 'T')], [clip('a', 'T')], [], [mark(['F'])], ['S'], []],
    ['two marks of one folder: its two records gone', [folder('S', 'F')], [clip('a', 'S')], [], [mark(['F']), mark(['F'])], ['S'], ['a']],
  ])('%s', (_name, folders, clips, late, marks, wantFolders, wantClips) => {
    const f = placed(folders, late);
    const c = placed(clips, late).map((e) => ({ ...e, clock: e.clock + 100 }));
    const doom = doomed(f, clipsIn(c), readMarks(marks).map((m) => m.mark));
    expect([names(f, doom.folders.keys()), [...doom.clips.keys()].map((e) => (e.value as LibraryClip).id).sort()]).toEqual([wantFolders, wantClips]);
  });

  it('marks that do not read as marks are left alone', () => {
    const good = mark(['F']);
    expect(readMarks([null, { ...good, seen: 'x' }, { ...good, cut: [3] }, good]).map((m) => m.at)).toEqual([3]);
  });

  it('the page hides what a mark takes until it is deleted', async () => {
    seed();
    const them = collaborator();
    // This page removes F while a third page, recorded, has not seen it: nothing is deleted yet.
    const third = collaborator('third');
    lib.removeFolder('F');
    await settled();
    expect(where(docs.remote).clips).toEqual(untouched.clips);
    expect(plainLibrary().clips.map((c) => c.id)).toEqual(['k']);
    await them.merge();
    expect(where(docs.remote).clips).toEqual(untouched.clips);
    await third.merge();
    expect(where(docs.remote)).toEqual({ folders: ['G@top'], clips: ['k@top'] });
    expect(plainLibrary().clips.map((c) => c.id)).toEqual(['k']);
  });
});
