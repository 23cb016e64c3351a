// A collaborator's update carrying content the page never writes (a value held as JSON text nested
// 20,000 deep, shared maps nested 5,000 deep inside the node-graph list), delivered through the
// page's sync socket or found in this machine's storage. The page says so on the console, and its
// next edit is still drawn, sent to the cloud service and stored. So it is after crafted records
// the readers take: 10,000 folders whose parents form one loop, and the removal of the Main entry.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import WebSocket from 'ws';
import * as syncProtocol from 'y-protocols/sync';
import * as Y from 'yjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';
import { storeUpdate } from './editSeed.mjs';
import { serveAndLaunch, testDist, until } from './harness.mjs';
import { openProjectPage, projectLoaded } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);

const PEER = 4242;
const DEEP = 20000;

/** One struct of client PEER at the end of the top-level array `root`: a JSON text of `text`. */
function jsonText(root, text) {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, 1); // clients
  encoding.writeVarUint(e, 1); // structs
  encoding.writeVarUint(e, PEER);
  encoding.writeVarUint(e, 0); // clock
  encoding.writeUint8(e, 2); // JSON content, no origins: the parent follows
  encoding.writeVarUint(e, 1);
  encoding.writeVarString(e, root);
  encoding.writeVarUint(e, 1);
  encoding.writeVarString(e, text);
  encoding.writeVarUint(e, 0); // no deletions
  return encoding.toUint8Array(e);
}

/** Maps nested `depth` deep, the outermost an element of the node-graph list. */
function nestedMaps(depth) {
  const doc = new Y.Doc();
  doc.clientID = PEER;
  let map = new Y.Map();
  doc.getArray('nodeGraphs').push([map]);
  for (let i = 0; i < depth; i++) {
    const inner = new Y.Map();
    map.set('v', inner);
    map = inner;
  }
  return Y.encodeStateAsUpdate(doc);
}

// Records keyed by an index: the browser writes those back as JSON by recursion.
const deepJson = '{"0":'.repeat(DEEP) + '1' + '}'.repeat(DEEP);
const CASES = [
  { name: 'a JSON text nested 20,000 deep among the library clips', update: () => jsonText('libraryClips', deepJson), what: 'JSON text' },
  { name: 'a JSON text nested 20,000 deep in a list the page never reads', update: () => jsonText('notes', deepJson), what: 'JSON text' },
  { name: 'maps nested 5,000 deep in the node-graph list', update: () => nestedMaps(5000), what: 'a nested shared type' },
];

/** A sync frame (type 0) of kind update carrying `update`. */
function updateFrame(update) {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, 0);
  syncProtocol.writeUpdate(e, update);
  return Buffer.from(encoding.toUint8Array(e));
}

/** A copy of the project's shared document as the cloud service holds it, kept up to date. */
async function serviceCopy(cloud, projectId, token) {
  const doc = new Y.Doc();
  const query = new URLSearchParams({ projectId, token });
  const ws = new WebSocket(`${cloud.origin.replace(/^http/, 'ws')}/sync?${query}`);
  ws.binaryType = 'arraybuffer';
  ws.on('message', (data) => {
    const d = decoding.createDecoder(new Uint8Array(data));
    if (decoding.readVarUint(d) !== 0) return;
    const reply = encoding.createEncoder();
    encoding.writeVarUint(reply, 0);
    syncProtocol.readSyncMessage(d, reply, doc, ws);
    if (encoding.length(reply) > 1) ws.send(encoding.toUint8Array(reply));
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  const step1 = encoding.createEncoder();
  encoding.writeVarUint(step1, 0);
  syncProtocol.writeSyncStep1(step1, doc);
  ws.send(encoding.toUint8Array(step1));
  return {
    doc,
    /** Sends `update` to the service as a collaborator's page does, holding it here too. */
    send: (update) => {
      Y.applyUpdate(doc, update);
      ws.send(updateFrame(update));
    },
    close: () => ws.close(),
  };
}

const trackHeaders = (page) => page.locator('.timeline__track-header').count();
const faults = (page) => page.consoleLines.filter((l) => l.startsWith('pageerror') || /Maximum call stack/.test(l));

/** Adds a video track by its button; waits until the timeline draws `count` track headers. */
async function addVideoTrack(page, count) {
  await page.locator('.timeline__tool-btn[title="Add video track"]').click();
  await until(() => trackHeaders(page), (n) => n === count, 'the new track is drawn');
}

describe('an update carrying content the page never writes', () => {
  for (const c of CASES) {
    it(`${c.name}, through the sync socket: the page's next edit is drawn, sent and stored`, async () => {
      const cloud = await startCloudService();
      const ann = cloud.addUser({ email: 'ann@example.com', password: 'pw-ann-1', name: 'Ann' });
      const { _id: projectId } = await cloudApi(cloud, '/projects', ann.token, { name: 'Shared' });
      let route = null;
      // The page's sync socket goes to the service through a route that can hand it frames of its own.
      const prepare = (context) =>
        context.routeWebSocket(/\/sync\?/, (ws) => {
          route = ws;
          ws.connectToServer();
        });
      const { context, page } = await openSharedProject(session, cloud, ann, { projectId, name: 'Shared', index: 1, prepare });
      const copy = await serviceCopy(cloud, projectId, ann.token);
      try {
        await projectLoaded(page);
        route.send(updateFrame(c.update()));
        await page.waitForFunction((peer) => window.__veltoTest.remoteClock(peer) > 0, PEER);

        // Drawn, then sent: the service's copy holds the new track.
        await addVideoTrack(page, 1);
        await until(() => copy.doc.getArray('videoTracks:main').length, (n) => n === 1, 'the new track reaches the cloud service');
        // Stored: with the service down, a reload shows it from this machine's storage, and the
        // next edit is drawn again.
        await cloud.stop();
        await page.reload();
        await projectLoaded(page);
        await until(() => trackHeaders(page), (n) => n === 1, 'the track is there after a reload');
        await addVideoTrack(page, 2);
        await page.reload();
        await projectLoaded(page);
        await until(() => trackHeaders(page), (n) => n === 2, 'the second track is there after a reload');

        const warnings = page.consoleLines.filter((l) => l.startsWith('sync: an update from the cloud service carried content this page does not read'));
        assert.equal(warnings.length, 1, page.consoleLines.join('\n'));
        assert.match(warnings[0], new RegExp(`\\(${c.what}\\)`));
        assert.deepEqual(faults(page), []);
      } finally {
        copy.close();
        await context.close();
        await cloud.close();
      }
    });
  }

  it('stored on this machine: the project opens whole, says so on the console, and its next edit is drawn and stored', async () => {
    const cfg = { projects: [{ id: 'p1', name: 'Stored', backendProjectId: null }], activeProjectId: 'p1' };
    const { context, page } = await openProjectPage(session, cfg);
    try {
      const remote = new Y.Doc();
      remote.getArray('timelines').push([{ id: 'cut', name: 'Cut' }]);
      remote.getArray('videoTracks:main').push([{ id: 'v1', name: 'V1', clips: [] }]);
      await storeUpdate(page, 'project-p1', [...Y.encodeStateAsUpdate(remote)]);
      await storeUpdate(page, 'project-p1', [...jsonText('libraryClips', deepJson)]);
      await storeUpdate(page, 'project-p1', [...nestedMaps(5000)]);
      await page.reload();
      await projectLoaded(page);
      await until(() => page.locator('.library-timeline').count(), (n) => n === 2, 'both timelines are listed');
      await until(() => trackHeaders(page), (n) => n === 1, 'the stored track is drawn');
      await addVideoTrack(page, 2);
      await page.reload();
      await projectLoaded(page);
      await until(() => trackHeaders(page), (n) => n === 2, 'the new track is there after a reload');

      const warnings = page.consoleLines.filter((l) => l.startsWith('IndexedDB database project-p1: a stored update carried content this page does not read'));
      // Said once: the stored updates were written back without that content.
      assert.equal(warnings.length, 1, page.consoleLines.join('\n'));
      assert.deepEqual(faults(page), []);
    } finally {
      await context.close();
    }
  });
});

/** The page of a cloud project, with the service's copy of its shared document through which a collaborator writes. */
async function openShared(session) {
  const cloud = await startCloudService();
  const ann = cloud.addUser({ email: 'ann@example.com', password: 'pw-ann-1', name: 'Ann' });
  const { _id: projectId } = await cloudApi(cloud, '/projects', ann.token, { name: 'Shared' });
  const { context, page } = await openSharedProject(session, cloud, ann, { projectId, name: 'Shared', index: 1 });
  const copy = await serviceCopy(cloud, projectId, ann.token);
  await projectLoaded(page);
  return {
    cloud,
    page,
    copy,
    close: async () => {
      copy.close();
      await context.close();
      await cloud.close();
    },
  };
}

/** What the page's edit must have done within a second: drawn, in the service's copy, stored here. */
const SECOND = 1000;
const storedRows = (page) => page.evaluate(() => window.__veltoTest.storedRows());

/**
 * Runs `edit` (a click and the waits for what it must have done), failing once `ms` have passed,
 * however long the click or one look at the page waits on it.
 */
async function within(ms, message, edit) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${message}: not within ${ms} ms`)), ms);
  });
  const running = edit();
  running.catch(() => {});
  try {
    return await Promise.race([running, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Adds a video track by its button: drawn, sent and stored within a second. */
async function addTrackWithinASecond(page, copy, count) {
  const rows = await storedRows(page);
  await within(SECOND, 'the new track drawn, sent and stored', async () => {
    await page.locator('.timeline__tool-btn[title="Add video track"]').click();
    await until(() => trackHeaders(page), (n) => n === count, 'the new track is drawn');
    await until(() => copy.doc.getArray('videoTracks:main').length, (n) => n === count, 'the new track reaches the cloud service');
    await until(() => storedRows(page), (n) => n > rows, 'the new track is stored');
  });
}

describe('crafted records the readers take', () => {
  it('10,000 folders whose parents form one loop, through the sync socket: the next library change and timeline edit are drawn, sent and stored within a second', { timeout: 240000 }, async () => {
    const { page, copy, close } = await openShared(session);
    try {
      const peer = new Y.Doc();
      peer.clientID = PEER;
      const n = 10000;
      peer.getArray('libraryFolders').push(Array.from({ length: n }, (_, i) => ({ id: `loop-${i}`, name: `L${i}`, parentId: `loop-${(i + 1) % n}` })));
      // A collaborator's update, relayed by the service to the page's sync socket.
      copy.send(Y.encodeStateAsUpdate(peer));
      await page.waitForFunction((peer) => window.__veltoTest.remoteClock(peer) > 0, PEER, { timeout: 120000 });
      // The loop is shown cut at its smallest id, the rest below it.
      const tiles = page.locator('.library.browser-panel .browser-folder-tile');
      await until(() => tiles.allTextContents(), (t) => t.length === 1 && t[0].includes('L0'), 'the loop drawn from its cut', 120000);

      page.once('dialog', (d) => d.accept('Fresh'));
      const rows = await storedRows(page);
      await within(SECOND, 'the new folder drawn, sent and stored', async () => {
        await page.locator('.library.browser-panel button[title="New folder"]').click();
        await until(() => tiles.allTextContents(), (t) => t.some((x) => x.includes('Fresh')), 'the new folder is drawn');
        await until(() => copy.doc.getArray('libraryFolders').toArray().some((f) => f.name === 'Fresh'), (x) => x, 'the new folder reaches the cloud service');
        await until(() => storedRows(page), (r) => r > rows, 'the new folder is stored');
      });
      await addTrackWithinASecond(page, copy, 1);
      assert.deepEqual(faults(page), []);
    } finally {
      await close();
    }
  });

  it('an update of a few bytes removing the Main entry, through the sync socket: the next timeline edit is drawn, sent and stored, and a reload with the service down opens the project', { timeout: 120000 }, async () => {
    const { cloud, page, copy, close } = await openShared(session);
    try {
      // The removal alone, as a collaborator's page would send it: no content, one deleted element.
      const doc = new Y.Doc();
      Y.applyUpdate(doc, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
      const before = Y.encodeStateVector(doc);
      const timelines = doc.getArray('timelines');
      assert.deepEqual(timelines.toJSON(), [{ id: 'main', name: 'Main' }]);
      const main = timelines._start.id;
      timelines.delete(0, 1);
      const removal = Y.encodeStateAsUpdate(doc, before);
      assert.ok(removal.length <= 16, `${removal.length} bytes`);
      copy.send(removal);
      const removed = async () => {
        const now = new Y.Doc();
        Y.applyUpdate(now, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
        return Y.isDeleted(Y.createDeleteSetFromStructStore(now.store), main);
      };
      await until(removed, (x) => x, 'the removal reached the page');

      await addTrackWithinASecond(page, copy, 1);
      // Stored: with the service down, a reload opens the project from this machine's storage,
      // the track drawn, and the next edit is drawn and stored again.
      await cloud.stop();
      await page.reload();
      await projectLoaded(page);
      await until(() => trackHeaders(page), (n) => n === 1, 'the track is there after a reload');
      const rows = await storedRows(page);
      await within(SECOND, 'the second track drawn and stored', async () => {
        await page.locator('.timeline__tool-btn[title="Add video track"]').click();
        await until(() => trackHeaders(page), (n) => n === 2, 'the second track is drawn');
        await until(() => storedRows(page), (n) => n > rows, 'the second track is stored');
      });
      await page.reload();
      await projectLoaded(page);
      await until(() => trackHeaders(page), (n) => n === 2, 'the second track is there after a reload');
      assert.deepEqual(faults(page), []);
    } finally {
      await close();
    }
  });
});
