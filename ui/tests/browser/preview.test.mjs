// The preview box: the rectangle it reports to the engine, and playback as the engine reports it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { allCalls, callsOf, openPage, screenshot, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

const lastRect = (page) => page.evaluate(() => window.__veltoFake.callsOf('set_preview_rect').at(-1));

describe('preview container', () => {
  it('clears, measures and redraws on mount, and reports its box in physical pixels', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, { deviceScaleFactor: 1.5 });
    try {
      await page.waitForSelector('.preview');
      await page.waitForFunction(() => window.__veltoFake.callsOf('seek_to').length > 0);
      const names = (await allCalls(page)).map((c) => c[0]).filter((c) => ['clear_preview', 'set_preview_rect', 'seek_to'].includes(c));
      assert.deepEqual(names.slice(0, 3), ['clear_preview', 'set_preview_rect', 'seek_to']);
      assert.deepEqual((await callsOf(page, 'seek_to'))[0], { frame: 0 });

      // The box as the layout gives it, times 1.5.
      const box = await page.locator('.preview').evaluate((e) => e.getBoundingClientRect().toJSON());
      const first = await lastRect(page);
      assert.deepEqual(first, { x: box.x * 1.5, y: box.y * 1.5, width: box.width * 1.5, height: box.height * 1.5 });
      assert.ok(Math.abs(box.width / box.height - 1920 / 1080) < 0.01, JSON.stringify(box));
      await screenshot(page, 'preview-edit-page');

      // A 16:9 container of 640 × 360 CSS pixels at (100, 50) without padding holds the box exactly there.
      await page.addStyleTag({
        content: '.preview-container { position: fixed; left: 100px; top: 50px; width: 640px; height: 360px; padding: 0; overflow: visible; contain: none; z-index: 1; }',
      });
      await page.waitForFunction(() => window.__veltoFake.callsOf('set_preview_rect').at(-1).width === 960);
      assert.deepEqual(await lastRect(page), { x: 150, y: 75, width: 960, height: 540 });
      await screenshot(page, 'preview-placed');

      // A window resize measures again.
      const count = (await callsOf(page, 'set_preview_rect')).length;
      await page.setViewportSize({ width: 1000, height: 700 });
      await page.waitForFunction((n) => window.__veltoFake.callsOf('set_preview_rect').length > n, count);
    } finally {
      await context.close();
    }
  });

  it('keeps a stale frame-ready from changing playback; leaving the Edit page while playing stops it', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.preview');
      const payload = (sequence, isPlaying) => ({
        sequence,
        activeClips: {},
        playback: { currentFrame: 12, isPlaying, loop: false, volume: 1, speed: 1 },
      });
      await page.evaluate((p) => window.__veltoFake.emit('frame-ready', p), payload(3, true));
      await page.evaluate((p) => window.__veltoFake.emit('frame-ready', p), payload(2, false));
      await page.locator('.bottom-nav__item', { hasText: 'Vezovi' }).click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('stop_playback').length === 1);
      await screenshot(page, 'preview-left-edit');

      // Not playing any more: leaving the Media page sends no second stop.
      await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
      await page.waitForSelector('.preview');
      await page.locator('.bottom-nav__item', { hasText: 'Color' }).click();
      await page.waitForSelector('.preview', { state: 'detached' });
      assert.equal((await callsOf(page, 'stop_playback')).length, 1);
    } finally {
      await context.close();
    }
  });
});
