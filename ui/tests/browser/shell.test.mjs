// The page shell: splash, readiness wait, theme, pages and panels.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startServer } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const holdReady = (fake) => fake.hold('wait_for_backend_ready');
const splashTheme = (page) => page.evaluate(() => document.getElementById('splash')?.getAttribute('data-theme') ?? 'dark');

describe('splash', () => {
  for (const [name, stored, expected] of [
    ['light', '{"theme":"light"}', 'light'],
    ['dark', '{"theme":"dark"}', 'dark'],
    ['missing', undefined, 'dark'],
    ['unparseable', '{theme: light', 'dark'],
    ['not an object', '"light"', 'dark'],
  ]) {
    it(`follows a stored theme that is ${name}`, async () => {
      const storage = stored === undefined ? undefined : { velto_param: stored };
      const { context, page } = await openPage(browser, server.url, { setup: holdReady, storage });
      try {
        await page.waitForSelector('#splash');
        assert.equal(await splashTheme(page), expected);
        assert.equal(await page.locator('.app').count(), 0, 'nothing mounts before the readiness answer');
        await screenshot(page, `splash-${name}`);
      } finally {
        await context.close();
      }
    });
  }

  it('fades after the readiness answer and the interface mounts in the same theme', async () => {
    const { context, page } = await openPage(browser, server.url, {
      setup: holdReady,
      storage: { velto_param: '{"theme":"light"}' },
    });
    try {
      await page.waitForSelector('#splash');
      await page.evaluate(() => window.__veltoFake.release('wait_for_backend_ready', null));
      await page.waitForSelector('.app');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
      await page.waitForSelector('#splash', { state: 'detached' });
      await screenshot(page, 'mounted-light');
    } finally {
      await context.close();
    }
  });

  it('mounts anyway when the readiness wait rejects, and says so on the console', async () => {
    const { context, page } = await openPage(browser, server.url, { setup: holdReady });
    try {
      await page.waitForSelector('#splash');
      await page.evaluate(() => window.__veltoFake.reject('wait_for_backend_ready', 'state not managed'));
      await page.waitForSelector('.app');
      await page.waitForSelector('#splash', { state: 'detached' });
      assert.ok(
        page.consoleLines.includes('wait_for_backend_ready failed, mounting anyway: state not managed'),
        page.consoleLines.join('\n'),
      );
      await screenshot(page, 'mounted-after-rejection');
    } finally {
      await context.close();
    }
  });
});

describe('application frame', () => {
  it('shows the top bar and the six pages; the chosen page survives a reload', async () => {
    const { context, page } = await openPage(browser, server.url);
    try {
      await page.waitForSelector('.app');
      assert.equal(await page.locator('.topbar__logo').textContent(), 'Velto');
      assert.deepEqual(await page.locator('.bottom-nav__label').allTextContents(), [
        'Media', 'Edit', 'Vezovi', 'Color', 'Mixing', 'Deliver',
      ]);
      assert.equal(await page.locator('.bottom-nav__sep').count(), 2);
      assert.equal(await page.locator('.bottom-nav__item.active .bottom-nav__label').textContent(), 'Edit');
      assert.equal(await page.locator('.middle .preview').count(), 1);
      await page.locator('.bottom-nav__item', { hasText: 'Color' }).click();
      assert.equal(await page.locator('.middle > *').count(), 0);
      await screenshot(page, 'page-color');
      await page.reload();
      await page.waitForSelector('.app');
      assert.equal(await page.locator('.bottom-nav__item.active .bottom-nav__label').textContent(), 'Color');
    } finally {
      await context.close();
    }
  });

  it('shows the sync icon only for a project with a cloud id', async () => {
    const cfg = {
      projects: [
        { id: 'p1', name: 'Online one', backendProjectId: 'cloud-1' },
        { id: 'p2', name: 'Local one', backendProjectId: null },
      ],
      activeProjectId: 'p1',
    };
    const { context, page } = await openPage(browser, server.url, { storage: { velto_backend_config: JSON.stringify(cfg) } });
    try {
      await page.waitForSelector('.app');
      // Icon, name and chevron for the online project; name and chevron for a local one.
      assert.equal(await page.locator('.topbar__project svg').count(), 2);
      await page.locator('.topbar__project').click();
      assert.deepEqual(
        await page.locator('.projects__project-name').evaluateAll((rows) => rows.map((r) => r.querySelectorAll('svg').length)),
        [1, 0],
      );
      await page.locator('.projects__btn-secondary', { hasText: 'Use this project' }).click();
      assert.equal(await page.locator('.topbar__project svg').count(), 1);
    } finally {
      await context.close();
    }
  });

  it('closes an overlay panel on the backdrop but not on a click inside it', async () => {
    const { context, page } = await openPage(browser, server.url);
    try {
      await page.waitForSelector('.app');
      await page.locator('button[title="Settings"]').click();
      await page.locator('.panel__panel').click({ position: { x: 100, y: 60 } });
      assert.equal(await page.locator('.panel__title').textContent(), 'Settings');
      await page.locator('.panel__backdrop').click({ position: { x: 5, y: 5 } });
      assert.equal(await page.locator('.panel__panel').count(), 0);
    } finally {
      await context.close();
    }
  });

  it('switches the theme from the settings and keeps it after a reload', async () => {
    const { context, page } = await openPage(browser, server.url);
    try {
      await page.waitForSelector('.app');
      await page.locator('button[title="Settings"]').click();
      await page.locator('.settings__theme', { hasText: 'Light' }).click();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
      assert.equal(await page.locator('.settings__theme.active .settings__theme-check').count(), 1);
      await screenshot(page, 'settings-light');
      await page.reload();
      assert.equal(await splashTheme(page), 'light');
      await page.waitForSelector('.app');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    } finally {
      await context.close();
    }
  });
});
