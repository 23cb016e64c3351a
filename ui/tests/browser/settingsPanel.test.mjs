// The Settings panel's project fields: typing a number input cannot read writes nothing.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

const projectPushes = (page) => page.evaluate(() => window.__veltoFake.callsOf('update_project').map((a) => a.project));

describe('settings project fields', () => {
  it('text the input cannot read ("1e999", "1e", "-") writes nothing and shows the current value again', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      await page.locator('button[title="Settings"]').click();
      const inputs = page.locator('.settings__number-input');
      const shown = { 0: '1920', 1: '1080', 2: '24' };
      for (const [index, text] of [[0, '1e999'], [0, '1e'], [1, '-'], [2, '1e999'], [2, '-']]) {
        const input = inputs.nth(index);
        await input.selectText();
        await input.pressSequentially(text);
        assert.equal(await input.evaluate((e) => e.validity.badInput), true, `${text} is unreadable`);
        await input.press('Enter');
        assert.equal(await input.inputValue(), shown[index], `field ${index} after ${text}`);
      }
      // A readable value still writes, and nothing before it did.
      const before = (await projectPushes(page)).length;
      await inputs.nth(0).fill('1280');
      await inputs.nth(0).press('Enter');
      await page.waitForFunction((n) => window.__veltoFake.callsOf('update_project').length > n, before);
      const pushes = await projectPushes(page);
      assert.deepEqual(pushes.slice(before).map((p) => [p.width, p.height, p.fps]), [[1280, 1080, 24]]);
      assert.ok(pushes.every((p) => p.width !== 2 && p.height !== 2 && p.fps !== 1), JSON.stringify(pushes));
    } finally {
      await context.close();
    }
  });
});
