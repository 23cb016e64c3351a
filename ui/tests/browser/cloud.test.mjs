// Online projects against the loopback cloud service: Make Online and collaborators, and two page
// instances editing one shared document live, also across a stop of the service.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch } from './harness.mjs';
import { bannerText, cloudApi, openCloudPage, openPanel, startCloudService } from './cloudHarness.mjs';

const session = serveAndLaunch();
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const memberRows = (page) =>
  page.locator('.projectaccess__member').evaluateAll((rows) =>
    rows.map((r) => [...r.children].map((c) => c.textContent).concat(r.lastElementChild.className)),
  );

/** The sync status icon of the top bar: "online", "connecting" or "offline". */
const syncIcon = (page) =>
  page.evaluate(() => {
    const svg = document.querySelector('.topbar__project svg');
    if (!svg) return null;
    if (svg.classList.contains('topbar__spin')) return 'connecting';
    return svg.classList.contains('lucide-cloud-off') ? 'offline' : 'online';
  });

describe('online projects', () => {
  it('makes the project online and adds a collaborator: the members list shows both with roles', async () => {
    const owner = cloud.addUser({ email: 'olga@example.com', password: 'olga-password', name: 'Olga Owner' });
    const colin = cloud.addUser({ email: 'colin@example.com', password: 'colin-password', name: 'Colin' });
    const { context, page } = await openCloudPage(session.browser, session.server.url, { cloud });
    try {
      await openPanel(page, 'Make online / manage access');
      assert.equal(await page.locator('.projectaccess__gate p').textContent(), 'Log in to make this project online.');
      await page.locator('.projectaccess__gate .ui-btn-primary').click();
      await page.locator('.account__form input[type=email]').fill(owner.user.email);
      await page.locator('.account__form input[type=password]').fill('olga-password');
      await page.locator('.account__form button[type=submit]').click();
      await page.waitForSelector('.panel__title >> text=Account', { state: 'detached' });

      await page.waitForSelector('.projectaccess__gate >> text=This project is local-only.', { state: 'attached' });
      await page.locator('.projectaccess__gate .ui-btn-primary', { hasText: 'Make Online' }).click();
      await page.waitForSelector('.projectaccess__member');
      assert.deepEqual(await memberRows(page), [
        ['Olga Owner', 'olga@example.com', 'owner', 'projectaccess__badge projectaccess__badge--owner'],
      ]);
      const cfg = await page.evaluate(() => JSON.parse(localStorage.getItem('velto_backend_config')));
      const cloudId = cfg.projects[0].backendProjectId;
      assert.ok(cloud.projects.has(cloudId));
      assert.equal(cloud.projects.get(cloudId).name, 'Untitled Project');
      await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') !== null);

      const input = page.locator('.projectaccess__row input');
      await input.fill('nobody@example.com');
      await page.locator('.projectaccess__row button').click();
      await page.waitForSelector('.panel__panel .ui-error-banner');
      assert.equal(await bannerText(page), 'No account uses that email');
      assert.equal(await input.inputValue(), 'nobody@example.com');

      await input.fill('  colin@example.com ');
      await page.locator('.projectaccess__row button').click();
      await page.waitForFunction(() => document.querySelectorAll('.projectaccess__member').length === 2);
      assert.deepEqual(await memberRows(page), [
        ['Olga Owner', 'olga@example.com', 'owner', 'projectaccess__badge projectaccess__badge--owner'],
        ['Colin', 'colin@example.com', 'collaborator', 'projectaccess__badge projectaccess__badge--collaborator'],
      ]);
      assert.equal(await input.inputValue(), '');
      assert.equal(await page.locator('.ui-error-banner').count(), 0);
      assert.deepEqual(await cloudApi(cloud, `/projects/${cloudId}/members`, colin.token), [
        { name: 'Olga Owner', email: 'olga@example.com', role: 'owner' },
        { name: 'Colin', email: 'colin@example.com', role: 'collaborator' },
      ]);
      await screenshot(page, 'access-members');

      // With the panel open, a drop and return of the connection reloads the list.
      const loads = () => cloud.requests.filter((r) => r === `GET /projects/${cloudId}/members`).length;
      const before = loads();
      await cloud.stop();
      await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') === null);
      await cloud.start();
      await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') !== null, null, {
        timeout: 20000,
      });
      for (let waited = 0; loads() === before && waited < 5000; waited += 50) await new Promise((r) => setTimeout(r, 50));
      await page.waitForFunction(() => document.querySelectorAll('.projectaccess__member').length === 2);
      assert.equal(loads(), before + 1);

      // Switching to another project closes the connection of the documents left behind;
      // coming back connects again.
      await page.locator('.panel__close').click();
      assert.equal(cloud.openSyncConnections, 1);
      await page.locator('.topbar__project').click();
      await page.locator('.projects__row .ui-text-input').fill('Local Only');
      await page.locator('.projects__row .ui-btn-primary').click();
      await page.waitForFunction(() => document.querySelector('.topbar__project svg:not(.lucide-chevron-down)') === null);
      for (let waited = 0; cloud.openSyncConnections > 0 && waited < 5000; waited += 50) {
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.equal(cloud.openSyncConnections, 0);
      await page.locator('.projects__btn-secondary').click();
      await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') !== null);
      assert.equal(cloud.openSyncConnections, 1);
      await page.locator('.panel__close').click();

      // Log-out closes the connection; the project stays online for the next sign-in.
      await openPanel(page, 'Account');
      await page.locator('.account__signed-in .account__link-btn').click();
      await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud-off') !== null);
      assert.equal(await syncIcon(page), 'offline');
      for (let waited = 0; cloud.openSyncConnections > 0 && waited < 5000; waited += 50) {
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.equal(cloud.openSyncConnections, 0);
    } finally {
      await context.close();
    }
  });

  it('two pages on one online project see each other\'s edits, also those made while the service was down', async () => {
    const a = cloud.addUser({ email: 'anna@example.com', password: 'anna-password', name: 'Anna' });
    const b = cloud.addUser({ email: 'ben@example.com', password: 'ben-password', name: 'Ben' });
    const project = await cloudApi(cloud, '/projects', a.token, { name: 'Shared Cut' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, a.token, { email: b.user.email });
    const entry = (id) =>
      JSON.stringify({ projects: [{ id, name: 'Shared Cut', backendProjectId: project._id }], activeProjectId: id });

    const pa = await openCloudPage(session.browser, session.server.url, {
      cloud,
      signedIn: a,
      storage: { velto_backend_config: entry('a0000000-0000-4000-8000-000000000001') },
    });
    const pb = await openCloudPage(session.browser, session.server.url, {
      cloud,
      signedIn: b,
      storage: { velto_backend_config: entry('b0000000-0000-4000-8000-000000000002') },
    });
    const fpsSeenBy = (page) => page.evaluate(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.fps);
    const setFps = async (page, fps) => {
      await openPanel(page, 'Settings');
      await page.locator('.settings__number-input').nth(2).fill(String(fps));
      await page.locator('.settings__number-input').nth(2).press('Enter');
      await page.locator('.panel__close').click();
    };
    try {
      for (const { page } of [pa, pb]) {
        await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') !== null);
      }
      await setFps(pa.page, 30);
      await pb.page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.fps === 30);
      await setFps(pb.page, 48);
      await pa.page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.fps === 48);
      await screenshot(pb.page, 'sync-online');

      // The service goes down; an edit made meanwhile arrives once it is back.
      await cloud.stop();
      for (const { page } of [pa, pb]) {
        await page.waitForFunction(() => document.querySelector('.topbar__project .lucide-cloud') === null);
      }
      await setFps(pa.page, 25);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await fpsSeenBy(pb.page), 48);
      await screenshot(pa.page, 'sync-offline');
      await cloud.start();
      await pb.page.waitForFunction(
        () => window.__veltoFake.callsOf('update_project').at(-1)?.project.fps === 25,
        null,
        { timeout: 20000 },
      );
      assert.equal(await syncIcon(pb.page), 'online');
      assert.equal(await fpsSeenBy(pa.page), 25);
      for (const { page } of [pa, pb]) {
        assert.ok(!page.consoleLines.some((l) => l.includes('pageerror')), page.consoleLines.join('\n'));
      }
    } finally {
      await pa.context.close();
      await pb.context.close();
    }
  });
});
