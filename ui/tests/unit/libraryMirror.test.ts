// The mirror's library follows each transaction of the shared document by its change alone: after
// any sequence of edits it holds what reading the arrays afresh gives, and an edit of a record in
// its place writes that record only.
import { describe, expect, it } from 'vitest';
import { createEffect, createMemo, createRoot } from 'solid-js';
import { unwrap } from 'solid-js/store';
import * as Y from 'yjs';
import { readLibraryClips, readLibraryFolders } from '../../src/store/docShapes';
import { transactLocal } from '../../src/store/docWrites';
import { mirror, plainLibrary } from '../../src/store/mirror';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('library-mirror', (opened) => {
  docs = opened;
});

const clip = (id: string, name = id, extra: object = {}) => ({ id, assetId: 'h', name, inSeconds: 0, outSeconds: 1, parentId: null, ...extra });
/** An element the readers leave out (no name). */
const bad = (id: string) => ({ id, assetId: 'h', inSeconds: 0, outSeconds: 1, parentId: null });
const copy = (v: unknown) => JSON.parse(JSON.stringify(v)) as unknown;

type Clips = Y.Array<unknown>;
/** Edits of the clips array, each one transaction, as the page or a collaborator makes them. */
const edits: Array<[string, (a: Clips) => void]> = [
  ['appends', (a) => a.push([clip('a'), clip('b'), clip('c'), clip('d'), clip('e')])],
  ['replaces one in its place', (a) => (a.delete(2, 1), a.insert(2, [clip('c', 'renamed', { description: 'd' })]))],
  ['replaces it without its description', (a) => (a.delete(2, 1), a.insert(2, [clip('c', 'renamed')]))],
  ['inserts in the middle, an unreadable one among them', (a) => a.insert(1, [clip('x'), bad('y'), clip('z')])],
  ['replaces a readable one after the unreadable one', (a) => (a.delete(4, 1), a.insert(4, [clip('b', 'B')]))],
  ['replaces a readable one by an unreadable one', (a) => (a.delete(0, 1), a.insert(0, [bad('a')]))],
  ['replaces the unreadable one by a readable one', (a) => (a.delete(2, 1), a.insert(2, [clip('y')]))],
  ['deletes scattered elements', (a) => (a.delete(6, 1), a.delete(3, 2), a.delete(0, 1))],
  ['replaces two apart in one transaction', (a) => (a.delete(0, 1), a.insert(0, [clip('x', 'X')]), a.delete(2, 1), a.insert(2, [clip('c', 'C')]))],
  ['inserts and deletes at once', (a) => (a.insert(0, [clip('n')]), a.delete(2, 1), a.push([clip('m')]))],
  ['deletes everything', (a) => a.delete(0, a.length)],
];

describe('the mirror of the library', () => {
  it('follows each edit of the clips and folders to what reading the arrays gives', () => {
    const arrays = [docs.libraryClips as unknown as Clips, docs.libraryFolders as unknown as Clips];
    for (const [name, edit] of edits) {
      for (const array of arrays) transactLocal(docs.remote, () => edit(array));
      expect(copy(mirror.library.clips), name).toEqual(copy(readLibraryClips(docs.libraryClips.toArray())));
      expect(copy(mirror.library.folders), name).toEqual(copy(readLibraryFolders(docs.libraryFolders.toArray())));
    }
  });

  it('a record replaced in its place is written alone; readers of the library run once per change', () => {
    transactLocal(docs.remote, () => docs.libraryClips.push(Array.from({ length: 50 }, (_, i) => clip(`c${i}`))));
    const list = unwrap(mirror.library.clips);
    const records = [...list];
    const reads: string[][] = [];
    const watched: string[] = [];
    const dispose = createRoot((dispose) => {
      // Through a memo, as the panel's lists are: each change gives new lists.
      const clips = createMemo(() => plainLibrary().clips);
      createEffect(() => reads.push(clips().map((c) => c.name)));
      createEffect(() => watched.push(mirror.library.clips[7]!.name));
      return dispose;
    });
    transactLocal(docs.remote, () => {
      docs.libraryClips.delete(30, 1);
      docs.libraryClips.insert(30, [clip('c30', 'renamed')]);
    });
    // The same list, every other record the same object, the one replaced written.
    expect(unwrap(mirror.library.clips)).toBe(list);
    expect(unwrap(mirror.library.clips).filter((c, i) => c !== records[i]).map((c) => c.name)).toEqual(['renamed']);
    expect(watched).toEqual(['c7']);
    expect(reads.length).toBe(2);
    expect(reads[1]![30]).toBe('renamed');
    // A removal of many in one transaction is one change.
    transactLocal(docs.remote, () => {
      for (let i = 40; i >= 10; i -= 3) docs.libraryClips.delete(i, 1);
    });
    expect(reads.length).toBe(3);
    expect(reads.at(-1)).toEqual(readLibraryClips(docs.libraryClips.toArray()).map((c) => c.name));
    dispose();
  });
});
