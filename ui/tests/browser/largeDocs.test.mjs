// A collaborator's single update with thousands of timelines: the page keeps following its
// documents (edits are shown, pushed and stored), and a project holding them reopens.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { storeUpdate } from './editSeed.mjs';
import { serveAndLaunch, testDist } from './harness.mjs';
import { openProjectPage } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);
const COUNT = 5000;
const cfg = { projects: [{ id: 'p1', name: 'Many', backendProjectId: null }], activeProjectId: 'p1' };

const manyTimelines = (doc) =>
  doc.transact(() => doc.getArray('timelines').push(Array.from({ length: COUNT }, (_, i) => ({ id: `t${i}`, name: `Timeline ${i}` }))));

const stackErrors = (page) => page.consoleLines.filter((l) => l.includes('Maximum call stack') || l.startsWith('pageerror'));

const openProject = () => openProjectPage(session, cfg);

/** Adds a video track to "main" and waits until it is shown, pushed and stored. */
async function addTrackEverywhere(page) {
  const id = await page.evaluate(() => window.__veltoTest.actions.timeline.addTrack('video'));
  assert.ok(id);
  await page.waitForFunction((id) => window.__veltoTest.mirror.timelines.find((t) => t.id === 'main').videoTrack.some((t) => t.id === id), id);
  await page.waitForFunction(
    (id) => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main')?.videoTrack.some((t) => t.id === id),
    id,
  );
  await page.evaluate(() => window.__veltoTest.whenStored());
  return id;
}

async function reopened(page, trackId) {
  await page.reload();
  await page.waitForFunction((n) => window.__veltoTest?.mirror.timelines.length === n, COUNT + 1, { timeout: 60_000 });
  await page.waitForFunction(
    (id) => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main')?.videoTrack.some((t) => t.id === id),
    trackId,
  );
}

describe('thousands of timelines', () => {
  it(`${COUNT} timelines arriving in one update: a later edit is shown, pushed, stored and there after a reload`, async () => {
    const { context, page } = await openProject();
    try {
      const peer = new Y.Doc();
      Y.applyUpdate(peer, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
      const before = Y.encodeStateVector(peer);
      manyTimelines(peer);
      await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(peer, before)]);
      await page.waitForFunction((n) => window.__veltoTest.mirror.timelines.length === n, COUNT + 1);
      await page.waitForFunction((n) => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.length === n, COUNT + 1);

      const trackId = await addTrackEverywhere(page);
      assert.deepEqual(stackErrors(page), []);
      await reopened(page, trackId);
      assert.deepEqual(stackErrors(page), []);
    } finally {
      await context.close();
    }
  });

  it(`a project holding ${COUNT} timelines reopens and takes edits`, async () => {
    const { context, page } = await openProject();
    try {
      const remote = new Y.Doc();
      manyTimelines(remote);
      await storeUpdate(page, 'project-p1', [...Y.encodeStateAsUpdate(remote)]);
      await page.reload();
      await page.waitForFunction((n) => window.__veltoTest?.mirror.timelines.length === n, COUNT + 1, { timeout: 60_000 });
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      const trackId = await addTrackEverywhere(page);
      await reopened(page, trackId);
      assert.deepEqual(stackErrors(page), []);
    } finally {
      await context.close();
    }
  });
});
