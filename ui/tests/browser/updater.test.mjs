// The silent update once the interface has mounted.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { everyCall, openPage, serveAndLaunch, waitForCall } from './harness.mjs';

const session = serveAndLaunch();

const shellCalls = async (page) =>
  (await everyCall(page)).filter(([cmd]) => cmd.startsWith('plugin:updater|') || cmd.startsWith('plugin:process|'));

describe('silent update', () => {
  it('checks after the readiness answer, installs an offered update and restarts, without asking', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: (fake) => {
        fake.hold('wait_for_backend_ready');
        fake.respond('plugin:updater|check', () => ({
          rid: 1, version: '0.2.0', currentVersion: '0.1.0', date: null, body: '',
        }));
      },
    });
    try {
      await page.waitForSelector('#splash');
      assert.deepEqual(await shellCalls(page), [], 'nothing before the interface mounts');
      await page.evaluate(() => window.__veltoFake.release('wait_for_backend_ready', null));
      await waitForCall(page, 'plugin:process|restart');
      assert.deepEqual(await shellCalls(page), [
        ['plugin:updater|check', {}],
        ['plugin:updater|download_and_install', { rid: 1 }],
        ['plugin:process|restart', {}],
      ]);
      assert.equal(await page.locator('.panel__backdrop').count(), 0, 'no question is shown');
    } finally {
      await context.close();
    }
  });

  it('only logs a failed check', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: (fake) => fake.respond('plugin:updater|check', () => {
        throw 'cannot fetch `https://updates.example/velto`: Could not resolve hostname';
      }),
    });
    try {
      await page.waitForSelector('.app');
      await page.waitForFunction(() => window.__veltoFake.callsOf('plugin:updater|check').length === 1);
      const line = 'Update check failed: cannot fetch `https://updates.example/velto`: Could not resolve hostname';
      for (let tries = 0; tries < 200 && !page.consoleLines.includes(line); tries++) await page.waitForTimeout(50);
      assert.ok(page.consoleLines.includes(line), page.consoleLines.join('\n'));
      assert.deepEqual(await shellCalls(page), [['plugin:updater|check', {}]]);
    } finally {
      await context.close();
    }
  });
});
