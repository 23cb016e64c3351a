// A WebSocket stand-in for the sync connection's tests: records frames sent, and lets the test
// open, close or feed it. Every socket made is kept in `made`, newest last. Also a page's document
// connected to the service through one.
import * as encoding from 'lib0/encoding';
import { Awareness } from 'y-protocols/awareness';
import * as syncProtocol from 'y-protocols/sync';
import * as Y from 'yjs';
import { SyncSocket } from '../../src/sync/syncSocket';

export class FakeSocket extends EventTarget {
  static made: FakeSocket[] = [];
  readyState = 0;
  binaryType = 'blob';
  sent: Uint8Array[] = [];
  constructor(readonly url: string) {
    super();
    FakeSocket.made.push(this);
  }
  send(data: Uint8Array) {
    this.sent.push(data);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.dispatchEvent(new Event('close'));
  }
  open() {
    this.readyState = 1;
    this.dispatchEvent(new Event('open'));
  }
  receive(frame: Uint8Array) {
    const data = frame.buffer.slice(frame.byteOffset, frame.byteOffset + frame.byteLength);
    this.dispatchEvent(Object.assign(new Event('message'), { data }));
  }
}

/** A page's document connected to the service through a fake socket, open. */
export function connectedPage() {
  const doc = new Y.Doc();
  let socket!: FakeSocket;
  const sync = new SyncSocket(doc, new Awareness(doc), () => 'ws://cloud/sync', (url) => (socket = new FakeSocket(url)) as unknown as WebSocket);
  sync.connect();
  socket.open();
  /** Delivers `update` as the service relays a collaborator's update. */
  const receive = (update: Uint8Array) => {
    const e = encoding.createEncoder();
    encoding.writeVarUint(e, 0);
    syncProtocol.writeUpdate(e, update);
    socket.receive(encoding.toUint8Array(e));
  };
  return { doc, receive, socket };
}
