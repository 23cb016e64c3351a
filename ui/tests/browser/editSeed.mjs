// A project with one 1280 × 720 video clip on track V1 of "main", written into the page's
// IndexedDB as a collaborator's update would arrive, for the property and node-graph tests.
import * as Y from 'yjs';
import { openPage } from './harness.mjs';

export const CLIP_ID = 'clip-1';

function updates(transform) {
  const remote = new Y.Doc();
  remote.getMap('project').set('id', 'doc-project');
  for (const [k, v] of Object.entries({ name: 'Seeded', fps: 24, width: 1920, height: 1080, bitdepth: 24, samplerate: 44.1, createdAt: 'x', updatedAt: 'x' })) {
    remote.getMap('project').set(k, v);
  }
  remote.getArray('timelines').push([{ id: 'main', name: 'Main' }]);
  remote.getArray('videoTracks:main').push([
    {
      id: 'v1',
      name: 'V1',
      clips: [
        { id: CLIP_ID, type: 'video', assetId: 'hash-1', name: 'Intro', startFrame: 0, inPoint: 0, outPoint: 240, keyframes: {}, groupId: 0, speed: 1, transform },
      ],
    },
  ]);
  const local = new Y.Doc();
  local.getArray('mediaAssets').push([{ id: 'asset-1', name: 'intro', type: 'video', duration: 10, fps: 24, width: 1280, height: 720, hash: 'hash-1', parentId: null, path: '/media/intro.mp4' }]);
  return { remote: [...Y.encodeStateAsUpdate(remote)], local: [...Y.encodeStateAsUpdate(local)] };
}

/**
 * Adds an update to the stored document `db` of the page's origin, as the page's persistence
 * stores them; a database not made yet is made with the stores the persistence opens.
 */
export const storeUpdate = (page, db, bytes) =>
  page.evaluate(
    ([name, b]) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onupgradeneeded = () => {
          open.result.createObjectStore('updates', { autoIncrement: true });
          open.result.createObjectStore('custom');
        };
        open.onsuccess = () => {
          const tx = open.result.transaction('updates', 'readwrite');
          tx.objectStore('updates').add(new Uint8Array(b));
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }),
    [db, bytes],
  );

export const frameReady = (page, sequence, transform, currentFrame = 0) =>
  page.evaluate(
    (p) => window.__veltoFake.emit('frame-ready', p),
    {
      sequence,
      activeClips: { [CLIP_ID]: { clipId: CLIP_ID, transform, isAnimated: false } },
      playback: { currentFrame, isPlaying: false, loop: false, volume: 1, speed: 1 },
    },
  );

/** Opens the page on the seeded project, its documents loaded and pushed. */
export async function openSeeded(browser, url, { transform, viewport, setup } = {}) {
  const cfg = { projects: [{ id: 'p1', name: 'Seeded', backendProjectId: null }], activeProjectId: 'p1' };
  const { context, page } = await openPage(browser, url, { storage: { velto_backend_config: JSON.stringify(cfg) }, viewport, setup });
  await page.waitForSelector('.app');
  await page.waitForFunction(async () => (await indexedDB.databases()).length >= 2);
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
  const u = updates(transform ?? { x: 100, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
  await storeUpdate(page, 'project-p1', u.remote);
  await storeUpdate(page, 'project-p1:local', u.local);
  await page.reload();
  await page.waitForSelector('.app');
  await page.waitForFunction(
    (id) => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines[0]?.videoTrack[0]?.clips[0]?.id === id,
    CLIP_ID,
  );
  await page.waitForFunction(() => window.__veltoFake.callsOf('update_media_pool').at(-1)?.mediaPool.assets.length === 1);
  return { context, page };
}

export const lastClip = (page) =>
  page.evaluate(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0]);
