// Accounts and sign-in against the loopback cloud service: log-in errors, the signed-in panel,
// the token kept out of the page's storage, and the browser sign-in's callback links.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch } from './harness.mjs';
import { bannerText, openCloudPage, openPanel, startCloudService, storedTexts, toastTexts } from './cloudHarness.mjs';

const session = serveAndLaunch();
let cloud;
let ann;
before(async () => {
  cloud = await startCloudService();
  ann = cloud.addUser({ email: 'ann@example.com', password: 'correct-horse', name: 'Ann Editor' });
});
after(() => cloud?.close());

async function fillLogin(page, email, password) {
  await page.locator('.account__form input[type=email]').fill(email);
  await page.locator('.account__form input[type=password]').fill(password);
  await page.locator('.account__form button[type=submit]').click();
}

const signedInText = (page) => page.locator('.account__signed-in').textContent();
const secretToken = (page) => page.evaluate(() => window.__veltoFake.secrets.get('auth-token') ?? null);

describe('log-in and registration', () => {
  it('shows the service refusal exactly, "Request failed (500)" for a body that is not JSON, and stops a short password', async () => {
    const { context, page } = await openCloudPage(session.browser, session.server.url, { cloud });
    try {
      await openPanel(page, 'Account');
      await fillLogin(page, 'ann@example.com', 'wrong-password');
      await page.waitForSelector('.panel__panel .ui-error-banner');
      assert.equal(await bannerText(page), 'Invalid email or password');
      await screenshot(page, 'account-refused');

      cloud.override('POST /auth/login', (req, res) => {
        res.writeHead(500, { 'content-type': 'text/html' });
        res.end('<h1>upstream exploded</h1>');
      });
      await fillLogin(page, 'ann@example.com', 'correct-horse');
      await page.waitForFunction(() => document.querySelector('.ui-error-banner')?.textContent === 'Request failed (500)');
      cloud.clearOverrides();
      await screenshot(page, 'account-500');

      await page.locator('.account__form .account__link-btn').click();
      assert.equal(await page.locator('.account__form button[type=submit]').textContent(), 'Create account');
      const registers = cloud.requests.filter((r) => r === 'POST /auth/register').length;
      await page.locator('.account__form input[name=name]').fill('Short Pw');
      await fillLogin(page, 'short@example.com', '1234567');
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(cloud.requests.filter((r) => r === 'POST /auth/register').length, registers);
      assert.equal(await secretToken(page), null);
    } finally {
      await context.close();
    }
  });

  it('signs in, shows the name, keeps the token out of the page storage, survives a restart and logs out', async () => {
    const { context, page } = await openCloudPage(session.browser, session.server.url, { cloud });
    try {
      await openPanel(page, 'Account');
      await fillLogin(page, 'ann@example.com', 'correct-horse');
      await page.waitForSelector('.panel__panel', { state: 'detached' });
      await openPanel(page, 'Account');
      assert.equal(await signedInText(page), 'Signed in as Ann Editorann@example.com Log out');
      assert.equal(await page.locator('.account__signed-in b').textContent(), 'Ann Editor');
      await screenshot(page, 'account-signed-in');

      const token = await secretToken(page);
      assert.ok(token, 'the token is in the secret store');
      const stored = await storedTexts(page);
      assert.deepEqual(JSON.parse(stored.find(([k]) => k === 'velto_auth')[1]), { user: ann.user });
      for (const [key, text] of stored) assert.ok(!text.includes(token), `${key} holds the token`);

      // A restart finds the user record and the token in the secret store.
      const again = await openCloudPage(session.browser, session.server.url, { cloud, signedIn: { token, user: ann.user } });
      await openPanel(again.page, 'Account');
      assert.match(await signedInText(again.page), /^Signed in as Ann Editor/);
      await again.context.close();

      await page.locator('.account__signed-in .account__link-btn').click();
      await page.waitForSelector('.account__form');
      assert.equal(await secretToken(page), null);
      assert.equal(await page.evaluate(() => localStorage.getItem('velto_auth')), null);
    } finally {
      await context.close();
    }
  });
});

describe('browser sign-in links', () => {
  const callback = (query) => `velto://auth-callback?${query}`;

  it('takes a callback only for a sign-in started here, once', async () => {
    const { context, page } = await openCloudPage(session.browser, session.server.url, { cloud });
    try {
      const bob = cloud.addUser({ email: 'bob@example.com', password: 'bob-password', name: 'Bob' });
      const emit = (urls) => page.evaluate((u) => window.__veltoFake.emit('deep-link://new-url', u), urls);

      // A link of another host changes nothing, and shows nothing.
      await emit(['velto://elsewhere?token=x']);
      // Not started here: ignored with a toast, whatever it carries.
      await emit([callback(`token=${bob.token}`)]);
      await page.waitForFunction(() => document.querySelectorAll('.toast').length > 0);
      assert.deepEqual(await toastTexts(page), ['Ignored a sign-in link that Velto did not ask for']);

      // Started here: the provider's page opens in the system browser.
      await openPanel(page, 'Account');
      await page.locator('.account__oauth-btn', { hasText: 'Continue with Google' }).click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('plugin:opener|open_url').length === 1);
      assert.deepEqual(await page.evaluate(() => window.__veltoFake.callsOf('plugin:opener|open_url')), [
        { url: `${cloud.origin}/auth/google` },
      ]);
      assert.deepEqual(
        await page.locator('.account__oauth-btn').allTextContents(),
        ['Continue with Google', 'Continue with GitHub', 'Continue with Microsoft', 'Continue with Apple'],
      );
      await screenshot(page, 'account-signed-out');

      // error with token: the error shows, nobody is signed in.
      await emit([callback(`token=${bob.token}&error=access%20denied`)]);
      await page.waitForFunction(() => document.querySelector('.ui-error-banner')?.textContent === 'Sign-in failed: access denied');
      assert.equal(await page.locator('.account__signed-in').count(), 0);
      assert.equal(await secretToken(page), null);

      // A token the service does not accept.
      await page.locator('.account__oauth-btn').first().click();
      await emit([callback('token=not-a-token')]);
      await page.waitForFunction(
        () => document.querySelector('.ui-error-banner')?.textContent === "Sign-in failed: couldn't load your profile",
      );

      // A good token signs in and closes the panel.
      await page.locator('.account__oauth-btn').first().click();
      await emit([callback(`token=${bob.token}`)]);
      await page.waitForSelector('.panel__panel', { state: 'detached' });
      await openPanel(page, 'Account');
      assert.match(await signedInText(page), /^Signed in as Bob/);
      assert.equal(await page.locator('.ui-error-banner').count(), 0);

      // The same sign-in cannot be completed twice: a second link changes nothing.
      const count = (await toastTexts(page)).length;
      await emit([callback(`token=${ann.token}`)]);
      await page.waitForFunction((n) => document.querySelectorAll('.toast').length > n, count);
      assert.match(await signedInText(page), /^Signed in as Bob/);
      assert.equal(await secretToken(page), bob.token);
    } finally {
      await context.close();
    }
  });

  it('a link that starts the program completes a sign-in begun within ten minutes, not an older one', async () => {
    const cases = [
      { minutesAgo: 5, signedIn: true },
      { minutesAgo: 11, signedIn: false },
    ];
    for (const c of cases) {
      const { context, page } = await openCloudPage(session.browser, session.server.url, {
        cloud,
        storage: { velto_pending_sign_in: JSON.stringify({ startedAt: Date.now() - c.minutesAgo * 60000 }) },
        startLinks: [callback(`token=${ann.token}`)],
      });
      try {
        if (c.signedIn) {
          await page.waitForFunction(() => window.__veltoFake.secrets.has('auth-token'));
          await openPanel(page, 'Account');
          assert.match(await signedInText(page), /^Signed in as Ann Editor/);
        } else {
          await page.waitForFunction(() => document.querySelectorAll('.toast').length > 0);
          assert.deepEqual(await toastTexts(page), ['Ignored a sign-in link that Velto did not ask for']);
          assert.equal(await secretToken(page), null);
        }
        assert.equal(await page.evaluate(() => localStorage.getItem('velto_pending_sign_in')), null, JSON.stringify(c));
      } finally {
        await context.close();
      }
    }
  });
});
