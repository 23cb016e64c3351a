// The page shell: splash, readiness wait, theme, pages and panels.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { callsOf, openPage, screenshot, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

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
      const { context, page } = await openPage(session.browser, session.server.url, { setup: holdReady, storage });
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
    const { context, page } = await openPage(session.browser, session.server.url, {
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
    const { context, page } = await openPage(session.browser, session.server.url, { setup: holdReady });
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
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      assert.equal(await page.locator('.topbar__logo').textContent(), 'Velto');
      assert.deepEqual(await page.locator('.bottom-nav__label').allTextContents(), [
        'Media', 'Edit', 'Vezovi', 'Color', 'Mixing', 'Deliver',
      ]);
      assert.equal(await page.locator('.bottom-nav__sep').count(), 2);
      assert.equal(await page.locator('.bottom-nav__item.active .bottom-nav__label').textContent(), 'Edit');
      assert.equal(await page.locator('.middle .preview').count(), 1);
      // The Color page shows nothing but paints its whole area with the base background.
      await page.locator('.bottom-nav__item', { hasText: 'Color' }).click();
      assert.equal(await page.locator('.middle .middle__blank').count(), 1);
      assert.equal(await page.locator('.middle__blank *').count(), 0);
      const blank = await page.locator('.middle__blank').evaluate((e) => {
        const m = e.parentElement.getBoundingClientRect();
        const b = e.getBoundingClientRect();
        return { same: m.x === b.x && m.y === b.y && m.width === b.width && m.height === b.height, bg: getComputedStyle(e).backgroundColor };
      });
      assert.deepEqual(blank, { same: true, bg: 'rgb(20, 20, 20)' });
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
    const { context, page } = await openPage(session.browser, session.server.url, { storage: { velto_backend_config: JSON.stringify(cfg) } });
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
    const { context, page } = await openPage(session.browser, session.server.url);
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
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      await page.locator('button[title="Settings"]').click();
      await page.locator('.settings__theme', { hasText: 'Light' }).click();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
      assert.equal(await page.locator('.settings__theme.active .settings__theme-check').count(), 1);
      await screenshot(page, 'settings-light');
      // The splash is removed once the page has mounted, which on a busy machine can be before the
      // reload's promise settles: its theme is read as soon as the document is parsed.
      await page.addInitScript(() =>
        document.addEventListener('DOMContentLoaded', () => {
          window.splashThemeAtParse = document.getElementById('splash')?.getAttribute('data-theme') ?? 'dark';
        }),
      );
      await page.reload();
      assert.equal(await page.evaluate(() => window.splashThemeAtParse), 'light');
      await page.waitForSelector('.app');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    } finally {
      await context.close();
    }
  });
});

describe('panel texts', () => {
  const texts = (page, selector) => page.locator(selector).allTextContents();
  const attrs = (page, selector, names) =>
    page.locator(selector).evaluateAll((els, ns) => els.map((e) => ns.map((n) => e.getAttribute(n))), names);

  it('top bar, Settings and Projects panels carry their exact labels, classes and bounds', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      assert.deepEqual(await attrs(page, '.topbar button', ['title']), [
        ['Switch project'], ['Make online / manage access'], ['Account'], ['Settings'],
      ]);

      await page.locator('button[title="Settings"]').click();
      assert.equal(await page.locator('.panel__title').textContent(), 'Settings');
      assert.equal(await page.locator('.panel__panel').evaluate((e) => e.style.width), '260px');
      assert.deepEqual(await texts(page, '.ui-section-title'), ['Project', 'Theme', 'Frame cache']);
      assert.equal(await page.locator('.ui-section-title.settings__section-spaced').count(), 2);
      assert.deepEqual(await texts(page, '.settings__project-grid .settings__field > span'), ['Width', 'Height', 'FPS']);
      assert.deepEqual(await attrs(page, '.settings__field input.ui-text-input.settings__number-input', ['type', 'min', 'max', 'step']), [
        ['number', '2', '7680', '1'],
        ['number', '2', '7680', '1'],
        ['number', '1', '240', '0.001'],
      ]);
      assert.deepEqual(await texts(page, '.settings__cache-hint'), [
        "The project canvas every clip's transform is fit against (see the Properties panel's Scale) and the timeline's frame rate. Existing clips keep their transform values, so resizing the canvas can change how they're framed.",
        "How much memory the engine may use to keep recently-decoded video frames around, so scrubbing back to an already-visited position (e.g. near a cut point) doesn't redecode it. Shared across every clip in the project, not per clip.",
      ]);
      assert.deepEqual(await texts(page, '.settings__themes .settings__theme'), ['Dark', 'Light']);
      assert.deepEqual(await texts(page, '.settings__theme.active'), ['Dark']);
      assert.deepEqual(await attrs(page, '.settings__cache input.settings__cache-slider', ['type', 'min', 'max', 'step']), [
        ['range', '64', '4096', '64'],
      ]);
      assert.equal(await page.locator('.settings__cache-value').textContent(), '1024 MB');
      await page.locator('.panel__close').click();

      await page.locator('.topbar__project').click();
      assert.equal(await page.locator('.panel__title').textContent(), 'Projects');
      assert.equal(await page.locator('.panel__panel').evaluate((e) => e.style.width), '320px');
      assert.equal(await page.locator('.projects__project.active .projects__badge').textContent(), 'Active');
      assert.deepEqual(
        await attrs(page, '.projects__project.active button.ui-icon-btn.projects__icon-btn.projects__icon-btn--danger', ['title']),
        [['Delete project']],
      );
      assert.equal(await page.locator('.projects__row input.ui-text-input').getAttribute('placeholder'), 'New project name');
      assert.equal(await page.locator('.projects__row button.ui-btn-primary').textContent(), 'Create');
    } finally {
      await context.close();
    }
  });
});

describe('settings panel', () => {
  it('writes what each project field shows after limiting and rounding the typed text', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      await page.locator('button[title="Settings"]').click();
      // [field, typed, shown, then the project's width, height and fps]
      for (const [label, typed, shown, expected] of [
        ['Width', '1919.6', '1920', [1920, 1080, 24]],
        ['Width', '10000', '7680', [7680, 1080, 24]],
        ['Width', '1', '2', [2, 1080, 24]],
        ['Width', '', '2', [2, 1080, 24]],
        ['Height', '719.5', '720', [2, 720, 24]],
        ['Height', '', '2', [2, 2, 24]],
        ['FPS', '29.97', '29.97', [2, 2, 29.97]],
        ['FPS', '0', '1', [2, 2, 1]],
        ['FPS', '500', '240', [2, 2, 240]],
      ]) {
        const input = page.locator('.settings__field', { hasText: label }).locator('input');
        await input.fill(typed);
        await input.press('Enter');
        await page.waitForFunction(
          (want) => {
            const p = window.__veltoFake.callsOf('update_project').at(-1).project;
            return JSON.stringify([p.width, p.height, p.fps]) === JSON.stringify(want);
          },
          expected,
        );
        assert.equal(await input.inputValue(), shown, `${label} typed ${JSON.stringify(typed)}`);
      }
      const t = (await callsOf(page, 'update_timelines')).at(-1).timelines[0];
      assert.deepEqual([t.width, t.height, t.fps], [2, 2, 240]);
    } finally {
      await context.close();
    }
  });

  it('saves and pushes each step of the frame-cache slider, and keeps it after a reload', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await page.waitForSelector('.app');
      await page.locator('button[title="Settings"]').click();
      await page.locator('.settings__theme', { hasText: 'Light' }).click();
      await page.locator('.settings__cache-slider').fill('2048');
      assert.equal(await page.locator('.settings__cache-value').textContent(), '2048 MB');
      assert.deepEqual((await callsOf(page, 'update_frame_cache_budget')).at(-1), { mb: 2048 });
      assert.equal(
        await page.evaluate(() => localStorage.getItem('velto_param')),
        '{"theme":"light","frameCacheBudgetMb":2048}',
      );
      await page.reload();
      await page.waitForSelector('.app');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_frame_cache_budget').length > 0);
      assert.deepEqual(await callsOf(page, 'update_frame_cache_budget'), [{ mb: 2048 }]);
    } finally {
      await context.close();
    }
  });
});
