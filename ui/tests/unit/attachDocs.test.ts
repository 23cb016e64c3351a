// A copy into the mirror that fails must not reach the documents' library: the documents keep
// running their observers and storing their updates, and the mirror is copied afresh at the next
// change. Track arrays are read, not created, while the mirror follows the documents.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { pushElements } from '../../src/store/docWrites';
import { mirror } from '../../src/store/mirror';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('attach-docs', (opened) => {
  docs = opened;
});
afterEach(() => vi.restoreAllMocks());

const trackIds = (timelineId: string) => mirror.timelines.find((t) => t.id === timelineId)?.videoTrack.map((t) => t.id);

describe('following the documents', () => {
  it('a copy that throws is reported; updates are still stored and the next change copies everything', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const updates: unknown[] = [];
    docs.remote.on('update', (_u: Uint8Array, origin: unknown) => updates.push(origin));
    const list = docs.timelines as unknown as { toJSON: () => unknown };
    list.toJSON = () => {
      throw new Error('copy failed');
    };
    pushElements(docs.remote, docs.timelines, [{ id: 't2', name: 'Second' }]);
    delete (list as { toJSON?: unknown }).toJSON;
    expect(err).toHaveBeenCalledWith(
      'project document: the mirror could not follow a change; it is copied afresh at the next one:',
      expect.any(Error),
    );
    expect(mirror.timelines.map((t) => t.id)).toEqual(['main']);
    expect(updates).toEqual(['local']);

    // The next change, of any part, brings everything the documents hold.
    pushElements(docs.remote, docs.tracksFor('t2', 'video'), [{ id: 'v1', name: 'V1', clips: [] }]);
    expect(mirror.timelines.map((t) => t.id)).toEqual(['main', 't2']);
    expect(trackIds('t2')).toEqual(['v1']);
    expect(updates).toHaveLength(2);
    await docs.whenStored();
  });

  it('a timeline and its tracks arriving in one update are mirrored, and nothing is created to read them', () => {
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(docs.remote));
    const before = Y.encodeStateVector(peer);
    peer.transact(() => {
      peer.getArray('timelines').push(Array.from({ length: 3000 }, (_, i) => ({ id: `t${i}`, name: `T${i}` })));
      peer.getArray('videoTracks:t7').push([{ id: 'v7', name: 'V1', clips: [] }]);
    });
    const transactions: unknown[] = [];
    docs.remote.on('afterTransaction', (tr: Y.Transaction) => transactions.push(tr.origin));
    Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(peer, before), 'peer');
    expect(transactions).toEqual(['peer']);
    expect(mirror.timelines).toHaveLength(3001);
    expect(trackIds('t7')).toEqual(['v7']);
    expect(docs.remote.share.has('videoTracks:t8')).toBe(false);

    // A later update of one timeline's tracks reaches its mirrored timeline.
    const next = Y.encodeStateVector(peer);
    peer.getArray('videoTracks:t8').push([{ id: 'v8', name: 'V1', clips: [] }]);
    Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(peer, next), 'peer');
    expect(trackIds('t8')).toEqual(['v8']);
  });
});

describe('a collaborator\'s update removing the Main entry', () => {
  it('the entry is written again at once, and the next track added is mirrored and written', async () => {
    const { timelineActions } = await import('../../src/store/actions/timeline');
    // The removal alone, as a collaborator's page sends it.
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(docs.remote));
    const before = Y.encodeStateVector(peer);
    peer.getArray('timelines').delete(0, 1);
    Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(peer, before), 'socket');
    await Promise.resolve();
    expect(docs.timelines.toJSON()).toEqual([{ id: 'main', name: 'Main' }]);
    expect(mirror.timelines.map((t) => t.id)).toEqual(['main']);
    const id = timelineActions.addTrack('video');
    expect(trackIds('main')).toEqual([id]);
    expect(docs.tracksFor('main', 'video').toJSON().map((t) => t.id)).toEqual([id]);
  });
});
