// Values nested thousands of levels deep, written by a collaborator and received from the cloud
// service: the page applies the update, with the value it cannot read replaced where it lies, and
// the documents go on converging.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { MAX_VALUE_DEPTH, readableUpdate } from '../../src/sync/readableUpdate';
import { connectedPage } from './fakeSocket';

const clip = (id: string, extra: Record<string, unknown> = {}) => ({ id, assetId: 'h', name: id, inSeconds: 0, outSeconds: 1, parentId: null, ...extra });

/** A value of `depth` levels of records (or lists) around the number 1. */
function nested(depth: number, kind: 'record' | 'list'): unknown {
  let v: unknown = 1;
  for (let i = 0; i < depth; i++) v = kind === 'record' ? { v } : [v];
  return v;
}

const MARK = 'deep value here';

/**
 * `update` with the text MARK, wherever it is a value, replaced by `nested(depth, kind)` as the
 * library encodes it: what a collaborator's page sends (the library's writer, one call per level
 * as its reader, overflows the tests' own stack long before the page's).
 */
function withDeepValue(update: Uint8Array, depth: number, kind: 'record' | 'list'): Uint8Array {
  const mark = [119, MARK.length, ...new TextEncoder().encode(MARK)];
  const at = update.findIndex((_, i) => mark.every((b, j) => update[i + j] === b));
  expect(at).toBeGreaterThan(0);
  const level = kind === 'record' ? [118, 1, 1, 'v'.charCodeAt(0)] : [117, 1];
  const value = new Uint8Array(depth * level.length + 2);
  for (let i = 0; i < depth; i++) value.set(level, i * level.length);
  value.set([125, 1], depth * level.length);
  const out = new Uint8Array(update.length - mark.length + value.length);
  out.set(update.subarray(0, at));
  out.set(value, at);
  out.set(update.subarray(at + mark.length), at + value.length);
  return out;
}

/** How many levels of records and lists a value has, counted without recursion. */
function depthOf(value: unknown): number {
  let depth = 0;
  let v = value;
  while (typeof v === 'object' && v !== null) {
    depth++;
    v = Array.isArray(v) ? v[0] : (v as { v: unknown }).v;
  }
  return depth;
}

const ids = (doc: Y.Doc) => doc.getArray<{ id: string }>('libraryClips').toArray().map((c) => c.id);
const names = (doc: Y.Doc) => doc.getArray<{ id: string; name: string }>('libraryClips').toArray().map((c) => `${c.id}:${String(c.name)}`);

describe('a value nested deeper than the page reads', () => {
  it.each([
    { depth: 4000, kind: 'record' as const, whole: false },
    { depth: 6000, kind: 'list' as const, whole: false },
    { depth: 20000, kind: 'record' as const, whole: false },
    { depth: 20000, kind: 'list' as const, whole: false },
    { depth: 50000, kind: 'record' as const, whole: true },
    { depth: 50000, kind: 'list' as const, whole: true },
  ])('$depth levels of $kind ($whole: the element itself) are replaced where they lie; the rest is applied and the documents converge', ({ depth, kind, whole }) => {
    const page = connectedPage();
    const peer = new Y.Doc();
    peer.clientID = 7;
    const clips = peer.getArray<unknown>('libraryClips');
    clips.push([clip('lc1'), clip('lc2')]);
    page.receive(Y.encodeStateAsUpdate(peer));
    expect(ids(page.doc)).toEqual(['lc1', 'lc2']);

    // The collaborator adds an element holding the deep value, and renames lc2, in one update.
    const before = Y.encodeStateVector(peer);
    peer.transact(() => {
      clips.insert(1, [whole ? MARK : clip('deep', { extra: { keep: 'yes', value: MARK } })]);
      clips.delete(2, 1);
      clips.insert(2, [clip('lc2', { name: 'two' })]);
    });
    page.receive(withDeepValue(Y.encodeStateAsUpdate(peer, before), depth, kind));
    const got = page.doc.getArray<Record<string, unknown>>('libraryClips').toArray();
    expect(got).toHaveLength(3);
    if (whole) expect(depthOf(got[1])).toBe(MAX_VALUE_DEPTH);
    else {
      expect(got[1]!.id).toBe('deep');
      expect((got[1]!.extra as { keep: string }).keep).toBe('yes');
      expect(depthOf((got[1]!.extra as { value: unknown }).value)).toBe(MAX_VALUE_DEPTH - 2);
    }
    expect(names(page.doc)).toEqual(['lc1:lc1', whole ? 'undefined:undefined' : 'deep:deep', 'lc2:two']);

    // The page renames lc1; the collaborator's later edit still reaches the page.
    const pageBefore = Y.encodeStateVector(page.doc);
    const pageClips = page.doc.getArray<Record<string, unknown>>('libraryClips');
    page.doc.transact(() => {
      pageClips.delete(0, 1);
      pageClips.insert(0, [clip('lc1', { name: 'one' })]);
    });
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(page.doc, pageBefore));
    const peerBefore = Y.encodeStateVector(peer);
    clips.push([clip('lc3')]);
    page.receive(Y.encodeStateAsUpdate(peer, peerBefore));
    const want = ['lc1:one', whole ? 'undefined:undefined' : 'deep:deep', 'lc2:two', 'lc3:lc3'];
    expect(names(page.doc)).toEqual(want);
    // The collaborator holds the value the page could not read; everything else is the same.
    expect(names(peer)).toEqual(want);
    expect(page.doc.store.pendingStructs).toBeNull();
    expect(Y.encodeStateVector(page.doc)).toEqual(Y.encodeStateVector(peer));
  });

  it('an update without such a value is applied as it came, and one it cannot read is left to the library', () => {
    const doc = new Y.Doc();
    doc.getArray('libraryClips').push([clip('a', { extra: nested(MAX_VALUE_DEPTH - 2, 'record') }), 'text', 3, [1, [2]]]);
    doc.getMap('project').set('name', 'P');
    doc.getText('t').insert(0, 'hello');
    const update = Y.encodeStateAsUpdate(doc);
    expect(readableUpdate(update)).toBe(update);
    const broken = update.slice(0, update.length - 3);
    expect(readableUpdate(broken)).toBe(broken);
  });
});
