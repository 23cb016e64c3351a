// The keys of the library's cards while collaborators replace records of one id: a key follows the
// record that names the element it replaced, and where none does it names nothing. Members are
// documents of their own, writing through the store's writers; their updates reach the page's
// shared document as the sync socket delivers them.
import { createRoot } from 'solid-js';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { LibraryClip, LibraryFolder } from '../../src/model/types';
import { keyedRecords } from '../../src/panels/keyedCards';
import type { RecordKeys } from '../../src/panels/recordKeys';
import { replaceById } from '../../src/store/docWrites';
import { plainLibrary } from '../../src/store/mirror';
import { clipsShownWithTarget, writeMoves } from '../../src/store/moveRuns';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
let keys: () => RecordKeys<LibraryClip>;
let dispose: () => void;

eachFreshProject('card-keys', (opened) => {
  docs = opened;
  createRoot((d) => {
    dispose = d;
    keys = keyedRecords(() => plainLibrary().clips);
  });
});
afterEach(() => dispose());

const clip = (id: string, name: string, parentId: string | null = null): LibraryClip => ({ id, assetId: 'h', name, inSeconds: 0, outSeconds: 1, parentId });

/** A member's page: its own document, holding what the page holds now. */
function member(clientID: number): Y.Doc {
  const d = new Y.Doc();
  d.clientID = clientID;
  Y.applyUpdate(d, Y.encodeStateAsUpdate(docs.remote));
  return d;
}
const clipsOf = (d: Y.Doc) => d.getArray<LibraryClip>('libraryClips');
const placeOf = (d: Y.Doc, name: string) => clipsOf(d).toArray().findIndex((c) => c.name === name);
/** Deletes the record named `name`, as a removal of its card does. */
const removeRecord = (d: Y.Doc, name: string) => d.transact(() => clipsOf(d).delete(placeOf(d, name), 1), 'local');
/** Replaces the record named `name` by its edit, as an edit of its card does. */
const edit = (d: Y.Doc, name: string, next: string) =>
  replaceById(d, clipsOf(d), clipsOf(d).get(placeOf(d, name)), (c) => ({ ...c, name: next }));
/** Delivers what the members wrote since `since` to the page, in one update. */
const deliver = (since: Uint8Array, ...members: Y.Doc[]) =>
  Y.applyUpdate(docs.remote, Y.mergeUpdates(members.map((m) => Y.encodeStateAsUpdate(m, since))), 'socket');
/** The record's name each key names on the page (undefined: none). */
const named = (...ks: string[]) => ks.map((k) => keys().recordOf.get(k)?.name);

describe('card keys over records of one id', () => {
  // (a) Two records of clip a, keyed a and a\n1: C removes the first card's record and edits the
  // second, D edits the first; both edits reach the page in one update.
  it.each([
    ['C before D', 1000, 2000],
    ['D before C', 2000, 1000],
  ])('each key follows the record its writer replaced (%s)', (_order, c, d) => {
    docs.remote.transact(() => docs.libraryClips.push([clip('a', 'first'), clip('a', 'second')]), 'socket');
    expect(named('a', 'a\n1')).toEqual(['first', 'second']);
    const since = Y.encodeStateVector(docs.remote);
    const C = member(docs.remote.clientID + c);
    const D = member(docs.remote.clientID + d);
    removeRecord(C, 'first');
    edit(C, 'second', 'second by C');
    edit(D, 'first', 'first by D');
    deliver(since, C, D);
    expect(named('a', 'a\n1')).toEqual(['first by D', 'second by C']);
  });

  it('a record replaced by a page from before these records (no element named) reads as ever; its key names nothing', () => {
    docs.remote.transact(() => docs.libraryClips.push([clip('a', 'first'), clip('b', 'other')]), 'socket');
    const since = Y.encodeStateVector(docs.remote);
    const old = member(docs.remote.clientID + 1000);
    old.transact(() => {
      const list = clipsOf(old);
      const at = placeOf(old, 'first');
      const next = { ...list.get(at), name: 'first, renamed' };
      list.delete(at, 1);
      list.insert(at, [next]);
    }, 'local');
    deliver(since, old);
    expect(plainLibrary().clips.map((c) => c.name)).toEqual(['first, renamed', 'other']);
    expect(named('a', 'a\n1', 'b')).toEqual([undefined, 'first, renamed', 'other']);
  });

  // (b) Two records of clip x ordered [X2, Y, X1, P, Z], X1 in folder G; the page selects X1. A,
  // cut off, deletes X1, then drags X2 and P together into G; A reconnects.
  it('a key whose record was removed names nothing, though a record of its id moved in beside it', () => {
    docs.remote.transact(() => {
      docs.libraryFolders.push([{ id: 'G', name: 'G', parentId: null }]);
      docs.libraryClips.push([clip('x', 'X2'), clip('y', 'Y'), clip('x', 'X1', 'G'), clip('p', 'P'), clip('z', 'Z')]);
    }, 'socket');
    const selected = keys().keyOf.get(plainLibrary().clips.find((c) => c.name === 'X1')!)!;
    expect(selected).toBe('x\n1');
    const since = Y.encodeStateVector(docs.remote);
    const A = member(docs.remote.clientID + 1000);
    removeRecord(A, 'X1');
    // The drag of X2 and P into G, written as the library's move writes it.
    const list = clipsOf(A);
    const places = [placeOf(A, 'X2'), placeOf(A, 'P')];
    A.transact(() => {
      const fixed = clipsShownWithTarget(list.toArray(), A.getArray<LibraryFolder>('libraryFolders').toArray(), 'G', places);
      writeMoves(list, places, places.map((at) => ({ ...list.get(at), parentId: 'G' })), fixed);
    }, 'local');
    deliver(since, A);
    expect(plainLibrary().clips.map((c) => `${c.name}@${c.parentId}`)).toEqual(['Y@null', 'X2@G', 'P@G', 'Z@null']);
    expect(named(selected, 'x', 'p')).toEqual([undefined, 'X2', 'P']);
  });
});
