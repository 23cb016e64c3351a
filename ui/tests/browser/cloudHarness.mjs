// Opening the page against the loopback cloud service: the API origin setting points at it, and
// a sign-in can be put in place before the page's script runs (the user record in "velto_auth",
// the token in the fake bridge's secret store), as a restart finds them. Two members of one
// shared project, each on a page of their own, and what tests of their edits wait for.

import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { startCloudService } from '../cloud/service.mjs';
import { until } from './harness.mjs';

export { startCloudService };

/**
 * Opens a fresh context on the page. Options: `cloud` (the service), `signedIn` ({token, user}),
 * `storage` (more localStorage entries), `startLinks` (what the deep-link start query answers),
 * `prepare` (called with the context before the page opens, e.g. to route its sync socket).
 */
export async function openCloudPage(browser, baseUrl, { cloud, signedIn, storage = {}, startLinks, prepare } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const entries = { velto_param: JSON.stringify({ apiOrigin: cloud.origin }), ...storage };
  if (signedIn) entries.velto_auth = JSON.stringify({ user: signedIn.user });
  await context.addInitScript(
    ({ entries, token, startLinks }) => {
      if (!sessionStorage.getItem('__seeded')) {
        sessionStorage.setItem('__seeded', '1');
        for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      }
      window.__veltoFakeSetup = (fake) => {
        if (token) fake.secrets.set('auth-token', token);
        if (startLinks) fake.respond('plugin:deep-link|get_current', () => startLinks);
      };
    },
    { entries, token: signedIn?.token ?? null, startLinks: startLinks ?? null },
  );
  await prepare?.(context);
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  page.on('pageerror', (e) => page.consoleLines.push('pageerror: ' + e.message));
  await page.goto(baseUrl);
  await page.waitForSelector('.app');
  return { context, page };
}

/**
 * Opens the tests' page (`session` of serveAndLaunch) signed in as `who`, on a project list whose
 * one entry, a local project numbered `index`, is the cloud project `projectId` named `name`, and
 * (unless `online` is false) waits until it syncs.
 */
export async function openSharedProject(session, cloud, who, { projectId, name, index, online = true, prepare }) {
  const localId = `c${index}000000-0000-4000-8000-00000000000${index}`;
  const storage = {
    velto_backend_config: JSON.stringify({ projects: [{ id: localId, name, backendProjectId: projectId }], activeProjectId: localId }),
  };
  const opened = await openCloudPage(session.browser, session.server.url + 'edit.html', { cloud, signedIn: who, storage, prepare });
  if (online) await opened.page.waitForFunction(() => window.__veltoTest?.syncStatus() === 'online');
  return opened;
}

/** Calls the service's API as the holder of `token`: a POST of `body` as JSON, or a GET without one. */
export async function cloudApi(cloud, path, token, body) {
  const response = await fetch(cloud.origin + path, {
    method: body ? 'POST' : 'GET',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: body ? JSON.stringify(body) : undefined,
  });
  return response.json();
}

let projects = 0;
/**
 * Members of one new cloud project named `name`, on the pages `pages` (labels whose first letter
 * names the member: 'A', 'B', or 'A1' and 'A2' for two pages of member A, each in a context of its
 * own, as on two machines). The first member owns the project and adds the others as collaborators;
 * the pages open in order, each signed in and waited for until it syncs. `prepare(context, label)`
 * is called with each context before its page opens, `ready(page, label)` with each page once it
 * syncs, before the next one opens. Gives the pages by label (as openSharedProject does), the
 * members' sign-ins (`users`, by letter: {token, user}, password "password") and `close`.
 */
export async function members(session, cloud, { name, pages, prepare, ready }) {
  const n = ++projects;
  const letters = [...new Set(pages.map((label) => label[0]))];
  const users = Object.fromEntries(
    letters.map((l) => [l, cloud.addUser({ email: `${l.toLowerCase()}${n}@example.com`, password: 'password', name: l })]),
  );
  const owner = users[letters[0]];
  const project = await cloudApi(cloud, '/projects', owner.token, { name });
  for (const l of letters.slice(1)) await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: users[l].user.email });
  const opened = {};
  for (const [i, label] of pages.entries()) {
    opened[label] = await openSharedProject(session, cloud, users[label[0]], {
      projectId: project._id,
      name,
      index: i + 1,
      prepare: prepare && ((context) => prepare(context, label)),
    });
    await ready?.(opened[label].page, label);
  }
  return { pages: opened, users, close: () => Promise.all(Object.values(opened).map((o) => o.context.close())) };
}

/**
 * Two members of one new cloud project named `name` (see members): A, its owner, and B, each on a
 * page of their own; `prepare` and `ready` are called with 'a' or 'b'. Gives `a`, `b` and `close`.
 */
export async function twoMembers(session, cloud, { name, prepare, ready } = {}) {
  const { pages, close } = await members(session, cloud, {
    name,
    pages: ['A', 'B'],
    prepare: prepare && ((context, label) => prepare(context, label.toLowerCase())),
    ready: ready && ((page, label) => ready(page, label.toLowerCase())),
  });
  return { a: pages.A, b: pages.B, close };
}

/**
 * Accepts every dialog the page shows; a prompt is answered with `page.answer` (none unless a
 * test sets it).
 */
export function answerDialogs(page) {
  page.answer = undefined;
  page.on('dialog', (d) => d.accept(d.type() === 'prompt' ? page.answer : undefined));
}

/** Runs `edits` on both pages while neither sees the other, then reconnects both. */
export async function offline(pages, edits) {
  for (const page of pages) await page.evaluate(() => window.__veltoTest.cutSync());
  await edits();
  for (const page of pages) await page.evaluate(() => window.__veltoTest.restoreSync());
}

/** Waits until every page holds the same value of `read`, one that `want` takes; gives it. */
export async function allHold(pages, read, want, message) {
  const [first] = await until(
    () => Promise.all(pages.map(read)),
    ([x, ...rest]) => rest.every((y) => isDeepStrictEqual(x, y)) && want(x),
    message,
  );
  return first;
}

/** Fails if the page (opened by openPage or openCloudPage, which keep its console) threw an uncaught error. */
export const noPageErrors = (page) => assert.deepEqual(page.consoleLines.filter((l) => l.startsWith('pageerror')), []);

export const openPanel = (page, title) => page.locator(`.topbar button[title="${title}"]`).click();

export const bannerText = (page) => page.locator('.panel__panel .ui-error-banner').textContent();

export const toastTexts = (page) => page.locator('.toast').allTextContents();

/** Every value of the page's localStorage and sessionStorage, as [key, text] pairs. */
export const storedTexts = (page) =>
  page.evaluate(() =>
    [localStorage, sessionStorage].flatMap((s) => Object.keys(s).map((k) => [k, s.getItem(k)])),
  );
