// The Edit page's timeline: what it shows, and editing with real pointer and keyboard events.
// Runs the tests' page (tests/browser/pages): the whole page with a handle to lay out timelines
// and to stand in for the library's drag source.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { callsOf, openPage, screenshot, serveAndLaunch, testDist } from './harness.mjs';

const session = serveAndLaunch(testDist);

/** Opens the page with its main timeline ready; `layout` (run in the page) lays out its tracks. */
async function open(layout) {
  const { context, page } = await openPage(session.browser, session.server.url + 'edit.html');
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  if (layout) {
    await page.evaluate(layout);
    await page.waitForSelector('.timeline__body');
  }
  return { context, page };
}

const clipsJs = `
  window.clip = (id, start, length, extra = {}) => ({ id, type: 'video', assetId: 'a', name: id, startFrame: start,
    inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, speed: 1, ...extra });
  window.aclip = (id, start, length, extra = {}) => ({ id, type: 'audio', assetId: 'a', name: id, startFrame: start,
    inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, ...extra });
`;
const layoutWith = (body) => new Function(`${clipsJs}; const T = window.__veltoTest; ${body}`);

const track = (page, id) => page.evaluate((id) => {
  const t = window.__veltoTest.mirror.timelines.find((x) => x.id === 'main');
  return [...t.videoTrack, ...t.audioTrack].find((x) => x.id === id)?.clips ?? null;
}, id);
const selection = (page) => page.evaluate(() => [...window.__veltoTest.editorState.timeline.selectedClipIds]);
const center = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

describe('timeline view', () => {
  it('shows the empty text without tracks; the ruler covers the timeline plus 10 s, at least 30 s', async () => {
    const { context, page } = await open();
    try {
      assert.equal(
        await page.locator('.timeline__empty').textContent(),
        'No tracks yet — add a video or audio track to start editing',
      );
      assert.equal(await page.locator('.timeline__toolbar').isVisible(), true);
      await screenshot(page, 'timeline-empty');

      await page.locator('.timeline__tool-btn[title="Add video track"]').click();
      await page.waitForSelector('.timeline__ruler');
      // An empty timeline: 30 s at 80 px/s, ticks every second from 00:00 to 00:30. Only those in
      // view are drawn: from 00:00 to the first at or beyond the ruler box's right edge.
      assert.equal(await page.locator('.timeline__ruler').evaluate((e) => e.style.width), '2400px');
      const visible = await page.locator('.timeline__ruler-scroll').evaluate((e) => e.clientWidth);
      await page.waitForFunction((n) => document.querySelectorAll('.timeline__tick-label').length === n, Math.ceil(visible / 80) + 1);
      const labels = await page.locator('.timeline__tick-label').allTextContents();
      assert.deepEqual([labels[0], labels[1]], ['00:00', '00:01']);
      // Scrolled to its end, the ruler's last tick is 00:30.
      await page.locator('.timeline__hscroll-scroll').evaluate((e) => (e.scrollLeft = e.scrollWidth));
      await page.waitForFunction(() => [...document.querySelectorAll('.timeline__tick-label')].at(-1)?.textContent === '00:30');
      await page.locator('.timeline__hscroll-scroll').evaluate((e) => (e.scrollLeft = 0));

      // A 100 s clip (24 fps): 110 s of ruler.
      await page.evaluate(layoutWith(`T.fillTracks('video', [[clip('long', 0, 2400)]]);`));
      await page.waitForFunction(() => document.querySelector('.timeline__ruler').style.width === '8800px');
      await screenshot(page, 'timeline-100s');
    } finally {
      await context.close();
    }
  });

  it('tick steps follow the zoom; zooming in stops at 400 px/s', async () => {
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('c', 0, 24)]]);`));
    try {
      const tickGap = () =>
        page.locator('.timeline__tick').evaluateAll((ticks) => parseFloat(ticks[1].style.left) - parseFloat(ticks[0].style.left));
      const label1 = () => page.locator('.timeline__tick-label').nth(1).textContent();
      for (const [scale, step, text] of [[80, 1, '00:01'], [30, 5, '00:05'], [1, 120, '02:00']]) {
        await page.evaluate((s) => window.__veltoTest.actions.editor.timeline.setScale(s), scale);
        assert.equal(await tickGap(), step * scale, `at ${scale} px/s`);
        assert.equal(await label1(), text);
      }
      await page.evaluate(() => window.__veltoTest.actions.editor.timeline.setScale(80));
      const zoomIn = page.locator('.timeline__tool-btn[title="Zoom in"]');
      const scale = () => page.evaluate(() => window.__veltoTest.editorState.timeline.timelineScale);
      for (let i = 0; i < 5; i++) await zoomIn.click();
      assert.equal(await scale(), 244.140625);
      for (let i = 0; i < 3; i++) await zoomIn.click();
      assert.equal(await scale(), 400);
      await screenshot(page, 'timeline-zoomed-in');
    } finally {
      await context.close();
    }
  });

  it('the playhead follows frame-ready; the transport shows the time and the duration', async () => {
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('c', 0, 240)]]);`));
    try {
      await page.evaluate(() =>
        window.__veltoFake.emit('frame-ready', {
          sequence: 5,
          activeClips: {},
          playback: { currentFrame: 48, isPlaying: true, loop: false, volume: 1, speed: 1 },
        }),
      );
      // 48 frames at 24 fps and 80 px/s.
      await page.waitForFunction(() => document.querySelector('.timeline__playhead').style.transform === 'translateX(160px)');
      assert.equal(await page.locator('.playback-transport__time').textContent(), '00:02 / 00:10');
      assert.equal(await page.locator('.playback-transport__btn--play').getAttribute('title'), 'Pause');
      await screenshot(page, 'timeline-playhead');
    } finally {
      await context.close();
    }
  });
});

describe('timeline pointer and keyboard editing', () => {
  it('shift-click selects every clip shown between, across tracks', async () => {
    const { context, page } = await open(
      layoutWith(`
        T.actions.editor.timeline.setScaleY(0.5);
        T.fillTracks('video', [[clip('v1a', 0, 24), clip('v1b', 48, 24)], [clip('v2', 0, 24)]]);
        T.fillTracks('audio', [[aclip('a1', 0, 24)], [aclip('a2', 96, 24)]]);
      `),
    );
    try {
      await page.locator('[data-select-id="v2"]').click();
      await page.locator('[data-select-id="a2"]').click({ modifiers: ['Shift'] });
      assert.deepEqual((await selection(page)).sort(), ['a1', 'a2', 'v1a', 'v1b', 'v2']);
      await screenshot(page, 'timeline-shift-click');
      // Ctrl-click takes one out again.
      await page.locator('[data-select-id="v1b"]').click({ modifiers: ['Control'] });
      assert.deepEqual((await selection(page)).sort(), ['a1', 'a2', 'v1a', 'v2']);
    } finally {
      await context.close();
    }
  });

  it("a locked track's clip is selected but does not move", async () => {
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('v', 24, 24)]]);`));
    try {
      await page.locator('.timeline__track-header[data-track-id="video-0"] [title="Lock track"]').click();
      const { x, y } = await center(page.locator('[data-select-id="v"]'));
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 100, y, { steps: 5 });
      await page.mouse.up();
      assert.deepEqual(await selection(page), ['v']);
      assert.equal((await track(page, 'video-0'))[0].startFrame, 24);
      await screenshot(page, 'timeline-locked');
    } finally {
      await context.close();
    }
  });

  // After a drag and drop the web view gives the next press as mouse events alone, without pointer
  // events, until its release: such a press still scrubs the ruler and moves a clip.
  it('a press that comes as mouse events alone scrubs the ruler and moves a clip', async () => {
    // A second clip makes the timeline long enough for the seeks, which stop at its last frame.
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('v', 0, 24), clip('w', 240, 24)]]);`));
    try {
      /** A press at `from`, moves to each of `to` and a release at the last, as mouse events only. */
      const mousePress = (selector, from, to) =>
        page.evaluate(([selector, from, to]) => {
          const target = document.querySelector(selector);
          const send = (type, at, buttons) =>
            (type === 'mousedown' ? target : document.elementFromPoint(at.x, at.y) ?? target).dispatchEvent(
              new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: at.x, clientY: at.y, button: 0, buttons }),
            );
          send('mousedown', from, 1);
          for (const at of to) send('mousemove', at, 1);
          send('mouseup', to.at(-1) ?? from, 0);
        }, [selector, from, to]);

      const ruler = await page.locator('.timeline__ruler-scroll').boundingBox();
      const y = ruler.y + ruler.height / 2;
      const seeksBefore = (await callsOf(page, 'seek_to')).length;
      // 160 px and 240 px at 80 px/s: 2 s and 3 s, frames 48 and 72 at 24 fps.
      await mousePress('.timeline__ruler-scroll', { x: ruler.x + 160, y }, [{ x: ruler.x + 240, y }]);
      await page.waitForFunction(() => window.__veltoFake.callsOf('seek_to').at(-1)?.frame === 72);
      assert.deepEqual((await callsOf(page, 'seek_to')).slice(seeksBefore).map((c) => c.frame), [48, 72]);

      const { x, y: clipY } = await center(page.locator('[data-select-id="v"]'));
      await mousePress('[data-select-id="v"]', { x, y: clipY }, [{ x: x + 40, y: clipY }, { x: x + 80, y: clipY }]);
      assert.deepEqual(await selection(page), ['v']);
      assert.equal((await track(page, 'video-0'))[0].startFrame, 24);
      // The release ended the drag: later moves leave the clip where it is.
      await page.mouse.move(x + 200, clipY);
      assert.equal((await track(page, 'video-0'))[0].startFrame, 24);
    } finally {
      await context.close();
    }
  });

  it('a clip dragged to within snapping distance of the playhead lands on it', async () => {
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('v', 0, 24)]]);`));
    try {
      await page.evaluate(() => window.__veltoTest.actions.playback.seekTo(0));
      await page.evaluate(() =>
        window.__veltoFake.emit('frame-ready', {
          sequence: 9,
          activeClips: {},
          playback: { currentFrame: 120, isPlaying: false, loop: false, volume: 1, speed: 1 },
        }),
      );
      const { x, y } = await center(page.locator('[data-select-id="v"]'));
      // 118 frames (393.3 px at 80 px/s, 24 fps): 2 frames short of the playhead, within 3.
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 200, y, { steps: 4 });
      await page.mouse.move(x + (118 / 24) * 80, y, { steps: 4 });
      await screenshot(page, 'timeline-snap-drag');
      await page.mouse.up();
      assert.equal((await track(page, 'video-0'))[0].startFrame, 120);
      // Every move reached the engine; the last push holds where the clip landed.
      await page.waitForFunction(() =>
        window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].startFrame === 120);
    } finally {
      await context.close();
    }
  });

  it('a clip dragged over a track of the other kind shows an invalid ghost and stays on its track', async () => {
    const { context, page } = await open(
      layoutWith(`T.fillTracks('video', [[clip('v', 0, 24)]]); T.fillTracks('audio', [[]]);`),
    );
    try {
      const { x, y } = await center(page.locator('[data-select-id="v"]'));
      const lane = await center(page.locator('.timeline__lane[data-track-id="audio-0"]'));
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 50, lane.y, { steps: 5 });
      await page.waitForSelector('.timeline-clip-ghost--invalid');
      await screenshot(page, 'timeline-invalid-ghost');
      await page.mouse.up();
      assert.equal((await track(page, 'video-0')).length, 1);
      assert.equal((await track(page, 'audio-0')).length, 0);
    } finally {
      await context.close();
    }
  });

  it('a library clip of a video with sound dropped on an audio lane becomes a linked pair', async () => {
    const { context, page } = await open(
      layoutWith(`
        T.fillTracks('audio', [[]]);
        T.addAsset({ id: 'asset-1', hash: 'h1', name: 'shot.mp4', type: 'video', duration: 10, hasAudio: true, thumbnail: 'data:,' });
        T.addLibraryClip({ id: 'lib-1', assetId: 'h1', name: 'Take one', inSeconds: 1, outSeconds: 3, parentId: null });
        T.addDragSource('clip', 'lib-1');
      `),
    );
    try {
      await page.waitForFunction(() => window.__veltoTest.mirror.library.clips.length === 1);
      const lane = page.locator('.timeline__lane[data-track-id="audio-0"]');
      const box = await lane.boundingBox();
      const source = await center(page.locator('.test-drag-source'));
      await page.mouse.move(source.x, source.y);
      await page.mouse.down();
      await page.mouse.move(box.x + 100, box.y + box.height / 2, { steps: 8 });
      await page.mouse.move(box.x + 160, box.y + box.height / 2, { steps: 4 });
      await page.waitForSelector('.timeline-clip-ghost--video:not(.timeline-clip-ghost--invalid)');
      await screenshot(page, 'timeline-drop-ghost');
      await page.mouse.up();
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack.length === 1);
      const [audio] = await track(page, 'audio-0');
      // 160 px at 80 px/s is 2 s: frame 48 at 24 fps.
      assert.deepEqual(
        { type: audio.type, startFrame: audio.startFrame, inPoint: audio.inPoint, outPoint: audio.outPoint, speed: audio.speed },
        { type: 'audio', startFrame: 48, inPoint: 24, outPoint: 72, speed: undefined },
      );
      const video = await page.evaluate(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips[0]);
      assert.equal(video.type, 'video');
      assert.equal(video.startFrame, 48);
      assert.notEqual(audio.groupId, 0);
      assert.equal(video.groupId, audio.groupId);
      await screenshot(page, 'timeline-dropped-pair');
    } finally {
      await context.close();
    }
  });

  it('"s" splits the selection at the playhead, also with Ctrl, Meta or Alt; "S" and "s" typed in a text field do not', async () => {
    const { context, page } = await open(layoutWith(`T.fillTracks('video', [[clip('v', 0, 48)]]);`));
    try {
      await page.evaluate(() => window.__veltoTest.actions.playback.seekTo(24));
      await page.locator('[data-select-id="v"]').click({ position: { x: 20, y: 20 } });
      await page.keyboard.press('Shift+S');
      assert.equal((await track(page, 'video-0')).length, 1);
      // A text entry elsewhere on the page keeps its keys.
      await page.evaluate(() => {
        const input = document.createElement('input');
        input.className = 'test-input';
        document.querySelector('.timeline__toolbar').append(input);
      });
      await page.locator('.test-input').click();
      await page.keyboard.press('s');
      assert.equal((await track(page, 'video-0')).length, 1);
      assert.equal(await page.locator('.test-input').inputValue(), 's');

      await page.locator('[data-select-id="v"]').click({ position: { x: 20, y: 20 } });
      await page.keyboard.press('s');
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.length === 2);
      const halves = await track(page, 'video-0');
      assert.deepEqual(halves.map((c) => [c.startFrame, c.inPoint, c.outPoint]), [[0, 0, 24], [24, 24, 48]]);
      assert.deepEqual(await selection(page), [halves[1].id]);
      await screenshot(page, 'timeline-split');

      // Held modifiers change nothing: Ctrl+s splits the left half, Meta+Delete and Alt+Backspace delete.
      const select = (id) => page.evaluate((i) => window.__veltoTest.actions.editor.timeline.setSelectedClipIds([i]), id);
      await page.evaluate(() => window.__veltoTest.actions.playback.seekTo(12));
      await select(halves[0].id);
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.length === 3);
      await page.keyboard.press('Meta+Delete');
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.length === 2);
      await select(halves[1].id);
      await page.keyboard.press('Alt+Backspace');
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.length === 1);
    } finally {
      await context.close();
    }
  });

  it("a right-click on a keyframe mark deletes that frame's keyframes; a click seeks there", async () => {
    const kf = (frame, value) => ({ frame, value, interpolation: 'linear' });
    const { context, page } = await open(
      layoutWith(`
        const kf = (frame, value) => ({ frame, value, interpolation: 'linear' });
        T.fillTracks('video', [[clip('v', 24, 96, { keyframes: { x: [kf(0, 1), kf(48, 5)], opacity: [kf(48, 0.5)] } })]]);
      `),
    );
    try {
      const marks = page.locator('[data-select-id="v"] .timeline-clip__keyframe');
      assert.equal(await marks.count(), 2);
      await marks.nth(0).click();
      await page.waitForFunction(() => window.__veltoTest.playbackStore.playback.currentFrame === 24);
      await marks.nth(1).click({ button: 'right' });
      await page.waitForFunction(() => !window.__veltoTest.mirror.timelines[0].videoTrack[0].clips[0].keyframes.opacity);
      const [c] = await track(page, 'video-0');
      assert.deepEqual(c.keyframes, { x: [kf(0, 1)] });
      assert.equal(c.transform.opacity, 0.5);
      assert.equal(c.startFrame, 24, 'the press on a mark moves nothing');
      assert.equal(await marks.count(), 1);
      await screenshot(page, 'timeline-keyframe-deleted');
      assert.ok((await callsOf(page, 'seek_to')).some((a) => a.frame === 24));
    } finally {
      await context.close();
    }
  });
});

describe('a large timeline: only what is in view is drawn', () => {
  const count = (page, selector) => page.locator(selector).count();
  const elementsInTimeline = (page) => page.evaluate(() => document.querySelectorAll('.timeline *').length);
  const scrollTo = (page, selector, prop, value) =>
    page.locator(selector).evaluate((e, [p, v]) => (e[p] = v), [prop, value]);

  it('a track of 50,000 clips draws those in view; scrolling brings others, which select and delete', async () => {
    const { context, page } = await open(
      layoutWith(`T.fillTracks('video', [Array.from({ length: 50000 }, (_, i) => clip('c' + i, i * 24, 24))]);`),
    );
    try {
      // One second a clip at 24 fps: 80 pixels each at the default zoom.
      await page.waitForSelector('[data-select-id="c0"]');
      const drawn = await count(page, '.timeline-clip');
      assert.ok(drawn > 5 && drawn < 40, `${drawn} clips drawn`);
      assert.ok((await elementsInTimeline(page)) < 1500);
      // The scroll row still spans the whole timeline: 50,010 seconds.
      assert.equal(await page.locator(".timeline__hscroll-content").evaluate((e) => parseFloat(e.style.width)), 50010 * 80);

      await scrollTo(page, '.timeline__hscroll-scroll', 'scrollLeft', 30000 * 80);
      await page.waitForSelector('[data-select-id="c30001"]');
      assert.equal(await count(page, '[data-select-id="c0"]'), 0);
      assert.ok((await count(page, '.timeline-clip')) < 40);
      // The ruler and the lanes moved with the scroll row.
      assert.equal(await page.locator('.timeline__pane--video .timeline__lanes').evaluate((e) => e.scrollLeft), 30000 * 80);
      await screenshot(page, 'timeline-large-scrolled');

      await page.locator('[data-select-id="c30001"]').click({ position: { x: 30, y: 20 } });
      assert.deepEqual(await selection(page), ['c30001']);
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => !document.querySelector('[data-select-id="c30001"]'));
      const clips = await track(page, 'video-0');
      assert.equal(clips.length, 49999);
      assert.equal(clips.some((c) => c.id === 'c30001'), false);
      assert.equal(await count(page, '[data-select-id="c30002"]'), 1);
    } finally {
      await context.close();
    }
  });

  it('4,000 tracks draw the headers and lanes in view, in step; scrolled-to tracks lock and take moved clips', async () => {
    const { context, page } = await open(
      layoutWith(`
        T.actions.editor.timeline.setScaleY(0.35);
        T.fillTracks('video', Array.from({ length: 2000 }, (_, t) => [clip('v' + t, (t % 20) * 12, 24)]));
        T.fillTracks('audio', Array.from({ length: 2000 }, (_, t) => [aclip('a' + t, (t % 20) * 12, 24)]));
      `),
    );
    try {
      // The first video track sits by the divider, the first audio track just below it.
      await page.waitForSelector('.timeline__lane[data-track-id="video-0"]');
      await page.waitForSelector('.timeline__lane[data-track-id="audio-0"]');
      const lanes = await count(page, '.timeline__lane');
      assert.ok(lanes > 1 && lanes < 30, `${lanes} lanes drawn`);
      assert.equal(await count(page, '.timeline__track-header'), lanes);
      assert.ok((await elementsInTimeline(page)) < 2000);

      // Scrolled to the bottom of the audio pane: its last tracks, headers and lanes side by side.
      await scrollTo(page, '.timeline__pane--audio .timeline__lanes', 'scrollTop', 1e9);
      const lastLane = page.locator('.timeline__lane[data-track-id="audio-1999"]');
      const lastHeader = page.locator('.timeline__track-header[data-track-id="audio-1999"]');
      await lastHeader.waitFor();
      assert.equal((await lastLane.boundingBox()).y, (await lastHeader.boundingBox()).y);
      assert.equal(await count(page, '.timeline__lane[data-track-id="audio-0"]'), 0);
      // Scrolling the headers column scrolls the lanes with it (audio tracks 56 × 0.35 pixels high).
      await scrollTo(page, '.timeline__pane--audio .timeline__headers', 'scrollTop', 56 * 0.35 * 1000);
      const middle = page.locator('.timeline__lane[data-track-id="audio-1000"]');
      await middle.waitFor();
      assert.equal(
        (await middle.boundingBox()).y,
        (await page.locator('.timeline__track-header[data-track-id="audio-1000"]').boundingBox()).y,
      );
      // The video pane scrolls up from its bottom to its last track.
      await scrollTo(page, '.timeline__pane--video .timeline__lanes', 'scrollTop', -1e9);
      await page.waitForSelector('.timeline__track-header[data-track-id="video-1999"]');
      await screenshot(page, 'timeline-many-tracks');

      // A scrolled-to track locks from its header.
      await page.locator('.timeline__track-header[data-track-id="audio-1002"] [title="Lock track"]').click();
      await page.waitForSelector('.timeline__lane--locked[data-track-id="audio-1002"]');
      // A clip dragged onto the next track (a ghost shows there) lands on it.
      const from = await center(page.locator('[data-select-id="a1000"]'));
      const to = await center(page.locator('.timeline__lane[data-track-id="audio-1001"]'));
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 10, to.y, { steps: 5 });
      await page.waitForSelector('.timeline__lane[data-track-id="audio-1001"] .timeline-clip-ghost');
      await page.mouse.up();
      await page.waitForFunction(() => window.__veltoTest.mirror.timelines[0].audioTrack[1001].clips.length === 2);
      assert.deepEqual(await track(page, 'audio-1000'), []);
      // A marquee from the emptied lane over the next two selects their clips.
      const lanesBox = await page.locator('.timeline__pane--audio .timeline__lanes').boundingBox();
      const end = await center(page.locator('.timeline__lane[data-track-id="audio-1002"]'));
      await page.mouse.move(lanesBox.x + 300, from.y);
      await page.mouse.down();
      await page.mouse.move(lanesBox.x + 20, end.y, { steps: 5 });
      await page.mouse.up();
      assert.deepEqual((await selection(page)).sort(), ['a1000', 'a1001', 'a1002']);
    } finally {
      await context.close();
    }
  });

  it('a clip of 100,000 keyframes draws the marks in view; a mark scrolled into view seeks on a click', async () => {
    const { context, page } = await open(
      layoutWith(`
        const x = Array.from({ length: 100000 }, (_, i) => ({ frame: i, value: i, interpolation: 'linear' }));
        T.fillTracks('video', [[clip('k', 0, 100000, { keyframes: { x } })]]);
      `),
    );
    try {
      await page.waitForSelector('[data-select-id="k"] .timeline-clip__keyframe');
      // 3⅓ pixels a frame: a few hundred marks over the view, not 100,000.
      const drawn = await count(page, '.timeline-clip__keyframe');
      assert.ok(drawn > 100 && drawn < 1000, `${drawn} marks drawn`);

      // Frame 60,000 lies at 200,000 pixels.
      await scrollTo(page, '.timeline__hscroll-scroll', 'scrollLeft', 200000);
      // The middle one of the marks then in view, read in one go: the marks are drawn again as the
      // view settles, and one picked by its place in the list may be gone by the time it is read.
      const mark = await page.waitForFunction(() => {
        const box = document.querySelector('.timeline__pane--video .timeline__lanes').getBoundingClientRect();
        const inView = [...document.querySelectorAll('.timeline-clip__keyframe')]
          .map((m) => m.getBoundingClientRect())
          .filter((r) => r.width > 0 && r.left > box.left + 100 && r.right < box.right - 100);
        const r = inView[Math.floor(inView.length / 2)];
        return r ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
      });
      const { x, y } = await mark.jsonValue();
      assert.ok((await count(page, '.timeline-clip__keyframe')) < 1000);
      // The marks overlap (14-pixel squares 3⅓ pixels apart): the one on top takes the click.
      await page.mouse.click(x, y);
      await page.waitForFunction(() => window.__veltoTest.playbackStore.playback.currentFrame > 0);
      const frame = await page.evaluate(() => window.__veltoTest.playbackStore.playback.currentFrame);
      assert.ok(frame > 59000 && frame < 61000, `sought ${frame}`);
      // The mark clicked lies where its frame lies: 80 px/s at 24 fps from the lanes' start.
      const lanes = await page.locator('.timeline__pane--video .timeline__lanes').boundingBox();
      assert.ok(Math.abs(x - (lanes.x + (frame / 24) * 80 - 200000)) <= 7, `clicked ${x}, frame ${frame}`);
    } finally {
      await context.close();
    }
  });
});
