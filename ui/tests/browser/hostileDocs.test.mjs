// Project documents written by a careless or hostile collaborator: clips far away or with frames
// that cannot be exact, a frame rate of 0.001, stored in the project or arriving while it is open.
// The page keeps drawing only what is in view, the project stays editable, and a view that fails
// to draw leaves the rest of the window working.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { storeUpdate } from './editSeed.mjs';
import { callsOf, openPage, screenshot, serveAndLaunch, testDist } from './harness.mjs';

const session = serveAndLaunch(testDist);

const video = (id, startFrame, outPoint, extra = {}) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint, keyframes: {}, groupId: 0, speed: 1, ...extra,
});
const audio = (id, startFrame, outPoint) => ({
  id, type: 'audio', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint, keyframes: {}, groupId: 0,
});

function projectMap(doc, fps = 24) {
  const map = doc.getMap('project');
  for (const [k, v] of Object.entries({ id: 'doc-project', name: 'Hostile', fps, width: 1920, height: 1080, bitdepth: 24, samplerate: 44.1, createdAt: 'x', updatedAt: 'x' })) {
    map.set(k, v);
  }
}

/** The tick elements and all elements of the timeline band: what drawing it costs. */
const drawnCounts = (page) =>
  page.evaluate(() => ({
    ticks: document.querySelectorAll('.timeline__tick').length,
    elements: document.querySelectorAll('.timeline *').length,
  }));

const pageErrors = (page) => page.consoleLines.filter((l) => l.startsWith('pageerror') || l.includes('failed to draw'));

const lastTimelines = (page) => page.evaluate(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines);

async function openFresh() {
  const { context, page } = await openPage(session.browser, session.server.url + 'edit.html');
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  return { context, page };
}

/** Scrolls the timeline to its end and waits until the clip shows in the video lanes box. */
async function scrollToClip(page, id) {
  await page.locator('.timeline__hscroll-scroll').evaluate((e) => (e.scrollLeft = e.scrollWidth));
  await page.waitForFunction((id) => {
    const clip = document.querySelector(`[data-select-id="${id}"]`)?.getBoundingClientRect();
    const box = document.querySelector('.timeline__pane--video .timeline__lanes')?.getBoundingClientRect();
    return !!clip && !!box && clip.right >= box.left + 4 && clip.left + 4 <= box.right;
  }, id);
}

describe('hostile project documents', () => {
  it('a project holding a clip at frame 1e15 and an out point of 1e18 opens whole; the far clip can be selected and deleted', async () => {
    const cfg = { projects: [{ id: 'p1', name: 'Hostile', backendProjectId: null }], activeProjectId: 'p1' };
    const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
    try {
      await page.waitForSelector('.app');
      await page.waitForFunction(async () => (await indexedDB.databases()).length >= 2);
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      const remote = new Y.Doc();
      projectMap(remote);
      remote.getArray('timelines').push([{ id: 'main', name: 'Main' }]);
      remote.getArray('videoTracks:main').push([{ id: 'v1', name: 'V1', clips: [video('near', 0, 48, { keyframes: { x: [{ frame: 1e15, value: 1, interpolation: 'linear' }] } }), video('far', 1e15, 240)] }]);
      remote.getArray('audioTracks:main').push([{ id: 'a1', name: 'A1', clips: [audio('a-near', 0, 48), audio('a-far', 24, 1e18), audio('a-bad', 24, 'x')] }]);
      remote.getArray('libraryClips').push([{ id: 'l1', assetId: 'hash-1', name: 'Intro clip', inSeconds: 0, outSeconds: 2, parentId: null }]);
      await storeUpdate(page, 'project-p1', [...Y.encodeStateAsUpdate(remote)]);
      await page.reload();

      // Reopened whole: tracks, clips and the library, and the engine has the far clip as it is.
      await page.waitForSelector('.timeline__body');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines[0]?.videoTrack[0]?.clips.length === 2);
      const [main] = await lastTimelines(page);
      assert.deepEqual(main.videoTrack[0].clips.map((c) => [c.id, c.startFrame]), [['near', 0], ['far', 1e15]]);
      // An out point of 1e18 is a number the engine reads; one that is text is left out.
      assert.deepEqual(main.audioTrack[0].clips.map((c) => c.id), ['a-near', 'a-far']);
      assert.equal(await page.evaluate(() => window.__veltoTest.mirror.library.clips.length), 1);
      assert.equal(await page.locator('.library-clip').count(), 1);
      assert.ok(page.consoleLines.some((l) => l.includes('skipped 1 malformed element of "audioTracks:main"')), page.consoleLines.join('\n'));

      // Drawing follows the part in view, not the 1e15 frames.
      const drawn = await drawnCounts(page);
      assert.ok(drawn.ticks > 0 && drawn.ticks < 40, `ticks: ${drawn.ticks}`);
      assert.ok(drawn.elements < 400, `elements: ${drawn.elements}`);

      // The far clip lies at the far end of what is drawn: scrolled there, it is picked and deleted.
      await scrollToClip(page, 'far');
      assert.ok((await drawnCounts(page)).ticks < 40);
      await screenshot(page, 'hostile-far-clip');
      await page.locator('[data-select-id="far"]').click();
      await page.waitForFunction(() => window.__veltoTest.editorState.timeline.selectedClipIds.join() === 'far');
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.map((c) => c.id).join() === 'near');
      const doc = await page.evaluate(() => window.__veltoTest.documents().remote);
      assert.deepEqual(doc['videoTracks:main'][0].clips.map((c) => c.id), ['near']);
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips.length === 1);
      assert.deepEqual(pageErrors(page), []);
    } finally {
      await context.close();
    }
  });

  it('an update arriving while the project is open (fps 0.001, a clip at frame 4.8e8, frames that are not numbers) leaves it editable', async () => {
    const { context, page } = await openFresh();
    try {
      await page.evaluate(() => window.__veltoTest.fillTracks('video', [[{
        id: 'near', type: 'video', assetId: 'a', name: 'near', startFrame: 0, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 0, speed: 1,
      }]]));
      await page.waitForSelector('[data-select-id="near"]');

      // A collaborator starts from this page's state and changes the rate and the track.
      const peer = new Y.Doc();
      Y.applyUpdate(peer, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
      const before = Y.encodeStateVector(peer);
      peer.transact(() => {
        peer.getMap('project').set('fps', 0.001);
        const tracks = peer.getArray('videoTracks:main');
        const track = tracks.get(0);
        tracks.delete(0, 1);
        tracks.insert(0, [{ ...track, clips: [...track.clips, video('mid', 4.8e8, 1), video('nan', NaN, 24), video('inf', Infinity, 24)] }]);
      });
      await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(peer, before)]);

      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines[0]?.videoTrack[0]?.clips.length === 2);
      const [main] = await lastTimelines(page);
      assert.deepEqual(main.videoTrack[0].clips.map((c) => [c.id, c.startFrame]), [['near', 0], ['mid', 4.8e8]]);
      assert.equal(main.fps, 0.001);
      await page.waitForSelector('[data-select-id="near"]');
      const drawn = await drawnCounts(page);
      assert.ok(drawn.ticks > 0 && drawn.ticks < 40, `ticks: ${drawn.ticks}`);
      assert.ok(drawn.elements < 400, `elements: ${drawn.elements}`);

      // Still editable: a track is added from the toolbar, and the far clip can be reached.
      await page.locator('.timeline__tool-btn[title="Add audio track"]').click();
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].audioTrack.length === 1);
      await scrollToClip(page, 'mid');
      assert.ok((await drawnCounts(page)).ticks < 40);
      assert.deepEqual(pageErrors(page), []);
    } finally {
      await context.close();
    }
  });

  it('a collaborator\'s track and clip of names of 200,000 characters are shown cut, whole in the tooltip and the document', async () => {
    const { context, page } = await openFresh();
    try {
      const long = (c) => c.repeat(200_000);
      const cut = (c) => `${c.repeat(299)}…`;
      const peer = new Y.Doc();
      Y.applyUpdate(peer, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
      const before = Y.encodeStateVector(peer);
      peer.getArray('videoTracks:main').push([{ id: 'v1', name: long('t'), clips: [video('c', 0, 48, { name: long('c') })] }]);
      await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(peer, before)]);
      await page.waitForSelector('[data-select-id="c"] .timeline-clip__name');
      const shown = await page.evaluate(() => {
        const clip = document.querySelector('[data-select-id="c"] .timeline-clip__name');
        const track = document.querySelector('.timeline__track-name');
        return { clip: [clip.textContent.trim(), clip.getAttribute('title')], track: [track.textContent.trim(), track.getAttribute('title')] };
      });
      assert.deepEqual(shown, { clip: [cut('c'), long('c')], track: [cut('t'), long('t')] });
      const doc = await page.evaluate(() => window.__veltoTest.documents().remote);
      assert.equal(doc['videoTracks:main'][0].name, long('t'));
      assert.equal(doc['videoTracks:main'][0].clips[0].name, long('c'));
      assert.deepEqual(pageErrors(page), []);
    } finally {
      await context.close();
    }
  });

  it('a view that fails to draw is replaced by a note; the rest keeps working and it draws again on request', async () => {
    const { context, page } = await openFresh();
    try {
      await page.evaluate(() => window.__veltoTest.fillTracks('video', [[{
        id: 'c', type: 'video', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 0, speed: 1,
      }]]));
      await page.waitForSelector('[data-select-id="c"]');
      // A keyframe list that is no list, past the readers: drawing the clip's marks throws.
      await page.evaluate(() => window.__veltoTest.setMirror('timelines', 0, 'videoTrack', 0, 'clips', 0, 'keyframes', { x: 5 }));
      await page.waitForSelector('.view-failed[data-view="timeline"]');
      assert.equal(await page.locator('.timeline__toolbar').count(), 0);
      assert.ok(page.consoleLines.some((l) => l.startsWith('timeline view failed to draw:')), page.consoleLines.join('\n'));
      // The other views are there and the project takes edits, which reach the engine.
      assert.equal(await page.locator('.library').count(), 1);
      assert.equal(await page.locator('.topbar').count(), 1);
      const pushes = (await callsOf(page, 'update_timelines')).length;
      await page.evaluate(() => window.__veltoTest.actions.timeline.addTrack('audio'));
      await page.waitForFunction((n) => window.__veltoFake.callsOf('update_timelines').length > n, pushes);
      await screenshot(page, 'hostile-view-failed');

      // Mended, the view draws again when asked.
      await page.evaluate(() => window.__veltoTest.setMirror('timelines', 0, 'videoTrack', 0, 'clips', 0, 'keyframes', {}));
      await page.locator('.view-failed__retry').click();
      await page.waitForSelector('.timeline__toolbar');
      await page.waitForSelector('[data-select-id="c"]');
      assert.equal(await page.locator('.timeline__pane--audio .timeline__lane').count(), 1);
    } finally {
      await context.close();
    }
  });
});
