// The properties panel and the clips' boxes over the Edit page's preview.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch } from './harness.mjs';
import { CLIP_ID, frameReady, lastClip, openSeeded } from './editSeed.mjs';

const session = serveAndLaunch();

const base = { x: 100, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 };
const rectOf = (page, sel) => page.locator(sel).evaluate((e) => e.getBoundingClientRect().toJSON());

describe('transform handles and properties', () => {
  it('places the clip box, selects it, scales it by a corner and edits fields', async () => {
    const { context, page } = await openSeeded(session.browser, session.server.url, { viewport: { width: 1400, height: 900 } });
    try {
      // A 960-pixel-wide preview box at (100, 50).
      await page.addStyleTag({
        content: '.preview-container { position: fixed; left: 100px; top: 50px; width: 960px; height: 540px; padding: 0; overflow: visible; contain: none; z-index: 1; }',
      });
      await page.waitForFunction(() => window.__veltoFake.callsOf('set_preview_rect').at(-1).width === 960);
      await frameReady(page, 5, base);
      const gizmo = page.locator(`.transform-gizmo[data-clip-id="${CLIP_ID}"]`);
      await gizmo.waitFor();
      // The box follows the preview's size once the page has laid it out.
      await page.waitForFunction((sel) => {
        const r = document.querySelector(sel)?.getBoundingClientRect();
        return r !== undefined && r.width === 960 && r.height === 540;
      }, `.transform-gizmo[data-clip-id="${CLIP_ID}"]`);
      const g = await rectOf(page, `.transform-gizmo[data-clip-id="${CLIP_ID}"]`);
      assert.deepEqual([g.width, g.height], [960, 540]);
      assert.deepEqual([g.x + g.width / 2, g.y + g.height / 2], [100 + 480 + 50, 50 + 270]);
      assert.match(await page.locator('.properties__empty').textContent(), /No clip selected/);

      // A first press selects without moving.
      await page.mouse.move(400, 300);
      await page.mouse.down();
      await page.mouse.move(450, 330);
      await page.mouse.up();
      await page.locator('.transform-gizmo--selected').waitFor();
      assert.equal(await page.locator('.properties__clip-name').textContent(), 'Intro');
      assert.equal((await lastClip(page)).transform.x, 100);
      await screenshot(page, 'gizmo-selected');

      // The bottom-right corner dragged 15 CSS pixels (30 canvas pixels) out.
      const br = await rectOf(page, '.transform-gizmo__handle--br');
      const cx = br.x + br.width / 2;
      const cy = br.y + br.height / 2;
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      await page.mouse.move(cx + 10, cy);
      await page.mouse.move(cx + 15, cy);
      await page.mouse.up();
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].transform.scaleX !== 1);
      const scaled = (await lastClip(page)).transform;
      assert.equal(scaled.scaleX, 1.03125);
      assert.equal(scaled.scaleY, 1);
      // Until the engine reports, the box shows the dragged size.
      assert.equal((await rectOf(page, '.transform-gizmo--selected')).width, 990);
      await screenshot(page, 'gizmo-scaled');

      // Fields: only finite numbers are written; the field shows the last value again.
      await frameReady(page, 6, { ...base, scaleX: 1.03125 });
      const x = page.locator('.properties__input[data-prop="x"]');
      assert.equal(await x.inputValue(), '100');
      // Typed text the field cannot read shows as empty, yet writes nothing.
      await x.selectText();
      await x.pressSequentially('1e999');
      await x.press('Enter');
      assert.equal(await x.inputValue(), '100');
      // An emptied field writes 0.
      const opacity = page.locator('.properties__input[data-prop="opacity"]');
      await opacity.fill('');
      await opacity.press('Enter');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].transform.opacity === 0);
      await opacity.fill('150');
      await opacity.press('Enter');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].transform.opacity === 1.5);
      assert.equal((await lastClip(page)).transform.x, 100);
      const scaleX = page.locator('.properties__input[data-prop="scaleX"]');
      await scaleX.fill('5000');
      await scaleX.press('Enter');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].transform.scaleX === 20);
      await frameReady(page, 7, { ...base, scaleX: 20, opacity: 1.5 });
      await page.waitForFunction(() => document.querySelector('.properties__input[data-prop="scaleX"]').value === '2000');

      // The keyframe button of X: off, then a keyframe here.
      const key = page.locator('.properties__keyframe-btn[data-prop="x"]');
      assert.equal(await key.getAttribute('title'), 'Enable keyframing for this property');
      // The 2000 % box now covers the panel in this test's unclipped preview: click the button itself.
      await key.evaluate((e) => e.click());
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0].keyframes.x?.length === 1);
      assert.equal(await key.getAttribute('title'), 'Remove keyframe at current frame');
      assert.deepEqual((await lastClip(page)).keyframes.x, [{ frame: 0, value: 100, interpolation: 'linear' }]);
      await screenshot(page, 'properties-panel');
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
    } finally {
      await context.close();
    }
  });
});
