// A clip picked on a track nobody else edits, while a collaborator's edits made with the service
// down (a clip nudged on V1's neighbour, dragged onto V1, then a clip nudged on V1) come back in
// one update on reconnection: the elements they replaced in between arrive without their
// records. The pick stays on its track: highlighted, shown in the properties panel, and Delete
// removes it on both pages.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch, testDist, until } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const clip = (id, startFrame) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1,
});

async function openClient(who, projectId, index) {
  const { context, page } = await openSharedProject(session, cloud, who, { projectId, name: 'Shared Cut', index });
  await page.waitForFunction(() => window.__veltoTest.mirror.timelines.some((t) => t.id === 'main'));
  return { context, page };
}

/** The video tracks of "main" in the page's shared document: id and clips with their starts. */
const tracksOf = (page) =>
  page.evaluate(() =>
    (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map((t) => `${t.id}:${t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')}`),
  );

/** What page B shows: the clips drawn selected (with their lane) and the properties panel's empty text, if shown. */
const shownPick = (page) =>
  page.evaluate(() => ({
    selected: [...document.querySelectorAll('.timeline-clip.active')].map((el) => `${el.closest('.timeline__lane')?.dataset.trackId}/${el.dataset.selectId}`),
    panel: document.querySelector('.properties__empty')?.textContent ?? 'a clip',
  }));

const WAIT_MS = 20000;

const networkBack = (pages) => Promise.all(pages.map((p) => p.evaluate(() => window.dispatchEvent(new Event('online')))));

describe('a pick when a collaborator edits come back together on reconnection', () => {
  it('stays on its clip: highlighted, in the properties panel, and Delete removes it', async () => {
    const [ua, ub] = [
      cloud.addUser({ email: 'pick-a@example.com', password: 'password', name: 'A' }),
      cloud.addUser({ email: 'pick-b@example.com', password: 'password', name: 'B' }),
    ];
    const project = await cloudApi(cloud, '/projects', ua.token, { name: 'Shared Cut' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, ua.token, { email: ub.user.email });
    const a = await openClient(ua, project._id, 1);
    const b = await openClient(ub, project._id, 2);
    try {
      await a.page.evaluate((t) => window.__veltoTest.fillTracks('video', t), [[clip('t0c0', 0), clip('t0c1', 100)], [clip('t1c0', 0), clip('t1c1', 100)]]);
      const laid = ['video-0:t0c0@0 t0c1@100', 'video-1:t1c0@0 t1c1@100'];
      await until(() => tracksOf(b.page), (have) => JSON.stringify(have) === JSON.stringify(laid), 'B holds the tracks', WAIT_MS);

      // B clicks t1c0 on V1.
      await b.page.locator('.timeline__lane[data-track-id="video-1"] [data-select-id="t1c0"]').click();
      await until(() => shownPick(b.page), (have) => have.selected.join() === 'video-1/t1c0' && have.panel === 'a clip', 't1c0 picked on B', WAIT_MS);

      // The service goes down; A nudges t0c0 on V0, drags it onto V1, and nudges t1c1 on V1.
      await cloud.stop();
      await a.page.waitForFunction(() => window.__veltoTest.syncStatus() !== 'online');
      await a.page.evaluate(() => {
        const tl = window.__veltoTest.actions.timeline;
        tl.moveClip('video-0', 't0c0', 10);
        tl.moveClipToTrack('video-0', 'video-1', 't0c0', 300);
        tl.moveClip('video-1', 't1c1', 120);
      });
      const edited = ['video-0:t0c1@100', 'video-1:t1c0@0 t1c1@120 t0c0@300'];
      assert.deepEqual(await tracksOf(a.page), edited);

      await cloud.start();
      await networkBack([a.page, b.page]);
      await until(() => tracksOf(b.page), (have) => JSON.stringify(have) === JSON.stringify(edited), 'B holds A\'s edits', WAIT_MS);
      await until(() => shownPick(b.page), (have) => have.selected.join() === 'video-1/t1c0' && have.panel === 'a clip', 't1c0 still picked on B', WAIT_MS);
      await screenshot(b.page, 'pick-reconnect');

      await b.page.keyboard.press('Delete');
      const deleted = ['video-0:t0c1@100', 'video-1:t1c1@120 t0c0@300'];
      for (const p of [b.page, a.page]) {
        await until(() => tracksOf(p), (have) => JSON.stringify(have) === JSON.stringify(deleted), 't1c0 deleted on both pages', WAIT_MS);
      }
      for (const p of [a.page, b.page]) assert.deepEqual(p.consoleLines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });
});
