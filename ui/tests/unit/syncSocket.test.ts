import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Awareness } from 'y-protocols/awareness';
import * as syncProtocol from 'y-protocols/sync';
import * as Y from 'yjs';
import { SyncSocket, type SyncStatus } from '../../src/sync/syncSocket';
import { FakeSocket } from './fakeSocket';


const frame = (write: (e: encoding.Encoder) => void) => {
  const e = encoding.createEncoder();
  write(e);
  return encoding.toUint8Array(e);
};
/** [message type, sync kind] of a sync frame. */
const head = (f: Uint8Array) => {
  const d = decoding.createDecoder(f);
  return [decoding.readVarUint(d), decoding.readVarUint(d)];
};

function setup(url: () => string | null = () => 'ws://cloud/sync?projectId=p&token=t') {
  const doc = new Y.Doc();
  const awareness = new Awareness(doc);
  const statuses: SyncStatus[] = [];
  const socket = new SyncSocket(doc, awareness, url, (u) => new FakeSocket(u) as unknown as WebSocket);
  socket.onStatus((s) => statuses.push(s));
  const last = () => FakeSocket.made.at(-1)!;
  return { doc, awareness, socket, statuses, last };
}

beforeEach(() => {
  FakeSocket.made = [];
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('SyncSocket', () => {
  it('opens with step 1 of the state vector, then answers a step 1 with a step 2 and nothing else', () => {
    const { doc, socket, statuses, last } = setup();
    doc.getMap('project').set('name', 'Cut');
    socket.connect();
    expect(statuses).toEqual(['connecting']);
    last().open();
    expect(statuses).toEqual(['connecting', 'online']);
    expect(last().binaryType).toBe('arraybuffer');
    expect(last().sent).toHaveLength(1);
    expect(head(last().sent[0]!)).toEqual([0, 0]);

    // The service's own step 1 (it has nothing) gets everything in a step 2.
    const service = new Y.Doc();
    last().receive(frame((e) => (encoding.writeVarUint(e, 0), syncProtocol.writeSyncStep1(e, service))));
    expect(last().sent).toHaveLength(2);
    expect(head(last().sent[1]!)).toEqual([0, 1]);

    // A step 2 or an update from the service is applied, not answered and not sent back. The
    // first step 2 says the page now holds what the service held; only that one is told.
    const synced = vi.fn();
    socket.onSynced(synced);
    const other = new Y.Doc();
    other.getMap('project').set('fps', 30);
    const update = Y.encodeStateAsUpdate(other);
    last().receive(frame((e) => (encoding.writeVarUint(e, 0), syncProtocol.writeUpdate(e, update))));
    expect(synced).not.toHaveBeenCalled();
    last().receive(frame((e) => (encoding.writeVarUint(e, 0), syncProtocol.writeSyncStep2(e, other))));
    last().receive(frame((e) => (encoding.writeVarUint(e, 0), syncProtocol.writeSyncStep2(e, other))));
    expect(synced).toHaveBeenCalledTimes(1);
    expect(socket.synced).toBe(true);
    expect(doc.getMap('project').get('fps')).toBe(30);
    expect(last().sent).toHaveLength(2);

    // A local edit goes out as an update; frames of unknown types are ignored.
    doc.getMap('project').set('fps', 25);
    expect(head(last().sent[2]!)).toEqual([0, 2]);
    last().receive(new Uint8Array([7, 1, 2]));
    expect(last().sent).toHaveLength(3);
  });

  it('sends nothing while closed; the next connection exchanges what is missing', () => {
    const { doc, socket, last } = setup();
    socket.connect();
    last().open();
    last().close();
    doc.getMap('project').set('name', 'offline edit');
    expect(FakeSocket.made[0]!.sent).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(FakeSocket.made).toHaveLength(2);
    last().open();
    const service = new Y.Doc();
    last().receive(frame((e) => (encoding.writeVarUint(e, 0), syncProtocol.writeSyncStep1(e, service))));
    const step2 = last().sent[1]!;
    const d = decoding.createDecoder(step2);
    decoding.readVarUint(d);
    decoding.readVarUint(d);
    Y.applyUpdate(service, decoding.readVarUint8Array(d));
    expect(service.getMap('project').get('name')).toBe('offline edit');
  });

  it('retries after 1, 2, 4, 8, 16 and then 30 seconds, and starts again at 1 after a success', () => {
    const { socket, last } = setup();
    socket.connect();
    const waits: number[] = [];
    for (let attempt = 0; attempt < 8; attempt++) {
      last().close();
      const before = FakeSocket.made.length;
      let waited = 0;
      while (FakeSocket.made.length === before) {
        vi.advanceTimersByTime(500);
        waited += 500;
        if (waited > 60000) throw new Error('no retry');
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
    last().open();
    last().close();
    vi.advanceTimersByTime(999);
    const count = FakeSocket.made.length;
    vi.advanceTimersByTime(1);
    expect(FakeSocket.made.length).toBe(count + 1);
  });

  it('the browser coming online connects at once, without waiting for the timer', () => {
    // Node has no window events: a target stands in for the browser's.
    const target = new EventTarget();
    vi.stubGlobal('addEventListener', target.addEventListener.bind(target));
    vi.stubGlobal('removeEventListener', target.removeEventListener.bind(target));
    const { socket, last } = setup();
    socket.connect();
    last().close();
    last().close();
    vi.advanceTimersByTime(1000);
    last().close(); // the next wait is 2 s
    const count = FakeSocket.made.length;
    target.dispatchEvent(new Event('online'));
    expect(FakeSocket.made.length).toBe(count + 1);
    vi.advanceTimersByTime(2000);
    expect(FakeSocket.made.length).toBe(count + 1);
    socket.dispose();
    target.dispatchEvent(new Event('online'));
    expect(FakeSocket.made.length).toBe(count + 1);
    vi.unstubAllGlobals();
  });

  it('disconnect closes, goes offline and makes no further attempt; no URL means no attempt', () => {
    const { socket, statuses, last } = setup();
    socket.connect();
    last().open();
    socket.disconnect();
    expect(statuses.at(-1)).toBe('offline');
    expect(last().readyState).toBe(3);
    vi.advanceTimersByTime(120000);
    expect(FakeSocket.made).toHaveLength(1);

    const none = setup(() => null);
    none.socket.connect();
    vi.advanceTimersByTime(120000);
    expect(FakeSocket.made).toHaveLength(1);
    expect(none.socket.status).toBe('offline');
  });

  it('events of a socket that is no longer current change nothing', () => {
    const { socket, statuses, last } = setup();
    socket.connect();
    const old = last();
    socket.disconnect();
    socket.connect();
    const current = last();
    expect(current).not.toBe(old);
    old.open();
    old.dispatchEvent(new Event('close'));
    expect(statuses.at(-1)).toBe('connecting');
    current.open();
    expect(statuses.at(-1)).toBe('online');
  });
});
