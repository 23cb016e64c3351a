// The source preview's range bar on the Media page: which of the in handle, the out handle and the
// playhead a press takes where they lie on top of one another.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

/** One 10-second video to import; seeks are answered at once. */
function setup(fake) {
  fake.respond('plugin:dialog|open', () => ['/m/a.mp4']);
  fake.respond('plugin:path|dirname', () => '/m');
  fake.respond('import_paths', ({ paths }) =>
    paths.map((path) => ({ path, name: 'a.mp4', kind: 'video', duration: 10, fps: 30, width: 1920, height: 1080, hasAudio: false, hash: 'h-a' })),
  );
}

const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

/** Presses at `from`, moves to `to` in a few steps and releases. */
async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

describe('range bar', () => {
  it('gives a press to the handle under the playhead; the playhead keeps its knob and the rest of its grip', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, { setup });
    try {
      await page.waitForSelector('.app');
      await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
      await page.locator('.media button[title="Import files"]').click();
      await page.locator('.media-asset').first().click();
      await page.waitForSelector('.range-timeline__playhead');
      const bar = await page.locator('.range-timeline').boundingBox();
      const atFraction = (f, y) => ({ x: bar.x + bar.width * f, y });
      const box = (sel) => page.locator(sel).boundingBox();
      const rangeText = () => page.locator('.media__clip-duration').textContent();
      const timeText = () => page.locator('.preview-transport__time').first().textContent();

      // Selected: the playhead stands at the in point, over the in handle.
      assert.equal(await timeText(), '00:00');
      const inHandle = centre(await box('.range-timeline__handle--in'));
      await drag(page, inHandle, atFraction(0.32, inHandle.y));
      assert.equal(await rangeText(), '00:06');
      await screenshot(page, 'range-bar-in-handle');

      // The playhead followed the in point to 3.2 s; its knob, over the in handle, still drags it.
      assert.equal(await timeText(), '00:03');
      const knob = centre(await box('.range-timeline__playhead-knob'));
      await drag(page, knob, atFraction(1, knob.y));
      assert.equal(await timeText(), '00:10');
      assert.equal(await rangeText(), '00:06');

      // At the out point now, over the out handle, which takes a press on its middle.
      const outHandle = centre(await box('.range-timeline__handle--out'));
      await drag(page, outHandle, atFraction(0.86, outHandle.y));
      assert.equal(await rangeText(), '00:05');
      assert.equal(await timeText(), '00:08');

      // Below the handle the playhead's grip is its own.
      const head = await box('.range-timeline__playhead');
      const grip = { x: head.x + head.width / 2, y: head.y + head.height - 2 };
      await drag(page, grip, atFraction(0.56, grip.y));
      assert.equal(await timeText(), '00:05');
      assert.equal(await rangeText(), '00:05');
      await screenshot(page, 'range-bar-playhead');
    } finally {
      await context.close();
    }
  });
});
