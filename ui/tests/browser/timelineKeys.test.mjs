// The timeline's keyboard after a click on one of its buttons: the click does what it says once,
// and the keys that follow go to the timeline, not to the button (Space and Enter would click it
// again).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, serveAndLaunch, testDist } from './harness.mjs';

const session = serveAndLaunch(testDist);

const clip = (id, type) => ({
  id, type, assetId: 'a', name: id, startFrame: 0, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 0, ...(type === 'video' ? { speed: 1 } : {}),
});

describe('a click on a timeline button leaves the keys with the timeline', () => {
  const cases = [
    {
      what: '"+ Video"',
      button: '.timeline__toolbar [title="Add video track"]',
      state: () => window.__veltoTest.mirror.timelines[0].videoTrack.length,
      before: 1,
      after: 2,
    },
    {
      what: '"Snap"',
      button: '.timeline__toolbar [title^="Snapping on"]',
      state: () => window.__veltoTest.editorState.timeline.snapEnabled,
      before: true,
      after: false,
    },
    {
      what: "a track header's \"Lock track\"",
      button: '.timeline__track-header[data-track-id="video-0"] [title="Lock track"]',
      state: () => window.__veltoTest.editorState.timeline.videoTrackUiState['video-0']?.locked ?? false,
      before: false,
      after: true,
    },
  ];
  for (const c of cases) {
    it(`${c.what}: Space and Enter after the click change nothing; Delete deletes the selected clip`, async () => {
      const { context, page } = await openPage(session.browser, session.server.url + 'edit.html');
      try {
        await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
        await page.evaluate(([v, a]) => {
          window.__veltoTest.actions.editor.timeline.setScaleY(0.5);
          window.__veltoTest.fillTracks('video', [[v]]);
          window.__veltoTest.fillTracks('audio', [[a]]);
        }, [clip('v', 'video'), clip('a', 'audio')]);
        await page.locator('[data-select-id="a"]').click();
        assert.equal(await page.evaluate(c.state), c.before);
        await page.locator(c.button).click();
        assert.equal(await page.evaluate(c.state), c.after);
        for (const key of ['Space', 'Enter', 'Space']) await page.keyboard.press(key);
        assert.equal(await page.evaluate(c.state), c.after, 'after Space and Enter');
        await page.keyboard.press('Delete');
        await page.waitForSelector('[data-select-id="a"]', { state: 'detached' });
        assert.equal(await page.evaluate(c.state), c.after);
      } finally {
        await context.close();
      }
    });
  }
});
