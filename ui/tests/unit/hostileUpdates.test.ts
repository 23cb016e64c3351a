// Updates carrying content the page never writes (values held as JSON text, shared types nested in
// elements, sub-documents), received from the cloud service or found in this machine's storage:
// the page replaces that content by null where it lies, says so on the console, and goes on
// observing, sending and storing every later change.
import * as encoding from 'lib0/encoding';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { readUpdate } from '../../src/sync/readableUpdate';
import { connectedPage } from './fakeSocket';

const PEER = 7;
const DEEP = 20000;
// Records keyed by an index: the browser writes those back as JSON by recursion.
const deepJson = '{"0":'.repeat(DEEP) + '1' + '}'.repeat(DEEP);

/**
 * An update holding one struct of client PEER at clock 0, at the end of the top-level array
 * `root`, of content kind `kind` written by `content`: what a collaborator's program may send.
 */
function oneStruct(root: string, kind: number, content: (e: encoding.Encoder) => void): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, 1); // clients
  encoding.writeVarUint(e, 1); // structs
  encoding.writeVarUint(e, PEER);
  encoding.writeVarUint(e, 0); // clock
  encoding.writeUint8(e, kind); // no origins: the parent follows
  encoding.writeVarUint(e, 1);
  encoding.writeVarString(e, root);
  content(e);
  encoding.writeVarUint(e, 0); // no deletions
  return encoding.toUint8Array(e);
}

/** Maps nested `depth` deep, the first an element of `root`: made by the library itself. */
function nestedMaps(root: string, depth: number): Uint8Array {
  const doc = new Y.Doc();
  doc.clientID = PEER;
  let map = new Y.Map<unknown>();
  doc.getArray(root).push([map]);
  for (let i = 0; i < depth; i++) {
    const inner = new Y.Map<unknown>();
    map.set('v', inner);
    map = inner;
  }
  return Y.encodeStateAsUpdate(doc);
}

function subDocument(root: string): Uint8Array {
  const doc = new Y.Doc();
  doc.clientID = PEER;
  doc.getArray(root).push([new Y.Doc({ guid: 'sub' })]);
  return Y.encodeStateAsUpdate(doc);
}

const CASES = [
  { name: 'a JSON text nested 20,000 deep', root: 'libraryClips', what: 'JSON text', update: () => oneStruct('libraryClips', 2, (e) => { encoding.writeVarUint(e, 1); encoding.writeVarString(e, deepJson); }) },
  { name: 'JSON texts in a root the page never reads', root: 'elsewhere', what: 'JSON text', update: () => oneStruct('elsewhere', 2, (e) => { encoding.writeVarUint(e, 2); encoding.writeVarString(e, '{"id":"x"}'); encoding.writeVarString(e, deepJson); }) },
  { name: 'an embed nested 20,000 deep', root: 'timelines', what: 'JSON text', update: () => oneStruct('timelines', 5, (e) => encoding.writeVarString(e, deepJson)) },
  { name: 'a format whose value is nested 20,000 deep', root: 'timelines', what: 'JSON text', update: () => oneStruct('timelines', 6, (e) => { encoding.writeVarString(e, 'bold'); encoding.writeVarString(e, deepJson); }) },
  { name: 'maps nested 5,000 deep in the node-graph list', root: 'nodeGraphs', what: 'a nested shared type', update: () => nestedMaps('nodeGraphs', 5000) },
  { name: 'a sub-document in the library', root: 'libraryClips', what: 'a sub-document', update: () => subDocument('libraryClips') },
];

/** A page's document connected to the service through a fake socket, with an observer on every list it reads. */
function observedPage() {
  const { doc, receive, socket } = connectedPage();
  const observed: string[] = [];
  for (const root of ['libraryClips', 'timelines', 'nodeGraphs']) doc.getArray(root).observe(() => observed.push(root));
  const updates: Uint8Array[] = [];
  doc.on('update', (u: Uint8Array) => updates.push(u));
  return { doc, receive, observed, updates, sent: () => socket.sent.length };
}

afterEach(() => vi.restoreAllMocks());

describe('content the page never writes', () => {
  it.each(CASES)('$name is replaced by null, said on the console, and every later edit is observed, sent and stored', ({ root, what, update }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const page = observedPage();
    page.receive(update());
    expect(warn).toHaveBeenCalledWith(expect.stringContaining(`carried content this page does not read (${what})`));
    // The collaborator's struct is known (its clock counts), as null where it lies.
    expect(Y.decodeStateVector(Y.encodeStateVector(page.doc)).get(PEER)).toBeGreaterThan(0);
    const held = page.doc.share.get(root)?._start?.content.getContent() ?? [];
    expect(held.every((v) => v === null)).toBe(true);

    // The page's own edit is observed, gives an update event (stored by the persistence) and is sent.
    const sentBefore = page.sent();
    const updatesBefore = page.updates.length;
    page.observed.length = 0;
    page.doc.getArray('libraryClips').push([{ id: 'mine' }]);
    expect(page.observed).toEqual(['libraryClips']);
    expect(page.updates.length).toBe(updatesBefore + 1);
    expect(page.sent()).toBe(sentBefore + 1);
    expect(page.doc.getArray('libraryClips').toJSON()).toContainEqual({ id: 'mine' });
    expect(page.doc.store.pendingStructs).toBeNull();
  });

  it('what a nested type held, arriving later, is dropped with it; the library\'s own texts and values pass as they came', () => {
    const peer = new Y.Doc();
    peer.clientID = PEER;
    const map = new Y.Map<unknown>();
    peer.getArray('nodeGraphs').push([map]);
    const page = observedPage();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    page.receive(Y.encodeStateAsUpdate(peer));
    const before = Y.encodeStateVector(peer);
    map.set('nodes', [{ id: 'n' }]);
    page.receive(Y.encodeStateAsUpdate(peer, before));
    expect(page.doc.getArray('nodeGraphs').toJSON()).toEqual([null]);
    expect(Y.encodeStateVector(page.doc)).toEqual(Y.encodeStateVector(peer));

    const plain = new Y.Doc();
    plain.getArray('libraryClips').push([{ id: 'a', extra: { list: [1, [2]] } }, 'text', 3]);
    plain.getMap('project').set('name', 'P');
    plain.getText('t').insert(0, 'hello');
    const u = Y.encodeStateAsUpdate(plain);
    expect(readUpdate(u)).toEqual({ update: u, replaced: [] });
  });
});
