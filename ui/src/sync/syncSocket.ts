// SyncSocket: keeps a shared document in step with the cloud service over one WebSocket, with
// the CRDT library's sync and awareness messages in binary frames. Connects only while it has a
// URL (a token and an online project), and after a drop retries with waits of 1, 2, 4, 8, 16 and
// then 30 seconds. Changes made while closed are not queued: the sync exchange of the next
// connection carries them.

import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import * as awarenessProtocol from 'y-protocols/awareness';
import * as syncProtocol from 'y-protocols/sync';
import type * as Y from 'yjs';
import { readableSyncMessage, replacedText } from './readableUpdate';

export type SyncStatus = 'offline' | 'connecting' | 'online';

export const MESSAGE_SYNC = 0;
export const MESSAGE_AWARENESS = 1;
export const FIRST_DELAY_MS = 1000;
export const LONGEST_DELAY_MS = 30000;

const OPEN = 1; // WebSocket.OPEN

type SocketFactory = (url: string) => WebSocket;

interface AwarenessChange {
  added: number[];
  updated: number[];
  removed: number[];
}

export class SyncSocket {
  ws: WebSocket | null = null;
  reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  reconnectDelay = FIRST_DELAY_MS;
  stopped = true;
  listenersAttached = false;
  onStatusChange: ((status: SyncStatus) => void) | null = null;
  status: SyncStatus = 'offline';
  /** Whether the service has sent its whole document once (a step 2 arrived). */
  synced = false;
  private onFirstSync: (() => void) | null = null;

  private readonly doc: Y.Doc;
  private readonly awareness: awarenessProtocol.Awareness;
  private readonly url: () => string | null;
  private readonly createSocket: SocketFactory;

  constructor(
    doc: Y.Doc,
    awareness: awarenessProtocol.Awareness,
    url: () => string | null,
    createSocket: SocketFactory = (u) => new WebSocket(u),
  ) {
    this.doc = doc;
    this.awareness = awareness;
    this.url = url;
    this.createSocket = createSocket;
  }

  onStatus(f: (status: SyncStatus) => void): void {
    this.onStatusChange = f;
  }

  /** Calls `f` once the service has first sent everything it holds of the document. */
  onSynced(f: () => void): void {
    this.onFirstSync = f;
  }

  connect(): void {
    this.stopped = false;
    if (!this.listenersAttached) {
      this.listenersAttached = true;
      this.doc.on('update', this.onDocUpdate);
      this.awareness.on('update', this.onAwarenessUpdate);
      globalThis.addEventListener?.('online', this.onBrowserOnline);
    }
    this.open();
  }

  disconnect(): void {
    this.stopped = true;
    if (this.reconnectTimer !== null) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
    }
    const ws = this.ws;
    this.ws = null;
    ws?.close();
    this.setStatus('offline');
  }

  dispose(): void {
    this.disconnect();
    if (this.listenersAttached) {
      this.listenersAttached = false;
      this.doc.off('update', this.onDocUpdate);
      this.awareness.off('update', this.onAwarenessUpdate);
      globalThis.removeEventListener?.('online', this.onBrowserOnline);
    }
  }

  open(): void {
    if (this.stopped || this.ws) return;
    const url = this.url();
    if (!url) {
      this.setStatus('offline');
      return;
    }
    this.setStatus('connecting');
    let ws: WebSocket;
    try {
      ws = this.createSocket(url);
    } catch {
      // A URL the browser refuses: the next attempt asks for it anew.
      this.setStatus('offline');
      this.scheduleReconnect();
      return;
    }
    ws.binaryType = 'arraybuffer';
    this.ws = ws;
    ws.addEventListener('open', () => {
      if (this.ws !== ws) return;
      this.reconnectDelay = FIRST_DELAY_MS;
      const encoder = encoding.createEncoder();
      encoding.writeVarUint(encoder, MESSAGE_SYNC);
      syncProtocol.writeSyncStep1(encoder, this.doc);
      ws.send(encoding.toUint8Array(encoder));
      this.setStatus('online');
    });
    ws.addEventListener('message', (event: MessageEvent) => {
      if (this.ws !== ws || !(event.data instanceof ArrayBuffer)) return;
      this.receive(ws, new Uint8Array(event.data));
    });
    ws.addEventListener('close', () => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.setStatus('offline');
      this.scheduleReconnect();
    });
  }

  scheduleReconnect(): void {
    if (this.stopped || this.reconnectTimer !== null) return;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.open();
    }, this.reconnectDelay);
    this.reconnectDelay = Math.min(this.reconnectDelay * 2, LONGEST_DELAY_MS);
  }

  setStatus(status: SyncStatus): void {
    if (status === this.status) return;
    this.status = status;
    this.onStatusChange?.(status);
  }

  private receive(ws: WebSocket, data: Uint8Array): void {
    try {
      const decoder = decoding.createDecoder(data);
      const type = decoding.readVarUint(decoder);
      if (type === MESSAGE_SYNC) {
        const reply = encoding.createEncoder();
        encoding.writeVarUint(reply, MESSAGE_SYNC);
        const { decoder: readable, replaced } = readableSyncMessage(decoder);
        if (replaced.length > 0) {
          console.warn(`sync: an update from the cloud service carried content this page does not read (${replacedText(replaced)}); it was replaced by null`);
        }
        const kind = syncProtocol.readSyncMessage(readable, reply, this.doc, ws);
        if (encoding.length(reply) > 1) ws.send(encoding.toUint8Array(reply));
        if (kind === syncProtocol.messageYjsSyncStep2 && !this.synced) {
          this.synced = true;
          this.onFirstSync?.();
        }
      } else if (type === MESSAGE_AWARENESS) {
        awarenessProtocol.applyAwarenessUpdate(this.awareness, decoding.readVarUint8Array(decoder), ws);
      }
    } catch (e) {
      console.error('sync: could not apply a message from the cloud service:', e);
    }
  }

  private openSocket(origin: unknown): WebSocket | null {
    const ws = this.ws;
    return ws && origin !== ws && ws.readyState === OPEN ? ws : null;
  }

  private readonly onDocUpdate = (update: Uint8Array, origin: unknown): void => {
    const ws = this.openSocket(origin);
    if (!ws) return;
    const encoder = encoding.createEncoder();
    encoding.writeVarUint(encoder, MESSAGE_SYNC);
    syncProtocol.writeUpdate(encoder, update);
    ws.send(encoding.toUint8Array(encoder));
  };

  private readonly onAwarenessUpdate = ({ added, updated, removed }: AwarenessChange, origin: unknown): void => {
    const ws = this.openSocket(origin);
    if (!ws) return;
    const changed = added.concat(updated, removed);
    const encoder = encoding.createEncoder();
    encoding.writeVarUint(encoder, MESSAGE_AWARENESS);
    encoding.writeVarUint8Array(encoder, awarenessProtocol.encodeAwarenessUpdate(this.awareness, changed));
    ws.send(encoding.toUint8Array(encoder));
  };

  private readonly onBrowserOnline = (): void => {
    if (!this.stopped && !this.ws) this.open();
  };
}
