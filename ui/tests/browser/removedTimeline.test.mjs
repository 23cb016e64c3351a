// B has the timeline "Cut" open when A removes it. B's page opens Main and says so in a toast, and
// B's next edit lands in Main on both pages: with both members online, and when both were cut off
// (B adding a track inside "Cut" meanwhile, and reloading), whichever member reconnects first.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { noPageErrors, startCloudService, twoMembers as openTwoMembers } from './cloudHarness.mjs';
import { screenshot, serveAndLaunch, testDist, until } from './harness.mjs';
import { projectLoaded } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);
const WAIT_MS = 20000;

/**
 * Routes a context's sync socket to the service through a switch: `down` closes the connection
 * and refuses new ones, `up` lets them through again and has the page connect at once.
 */
function syncSwitch() {
  const net = { open: true, routes: new Set() };
  return {
    prepare: (context) =>
      context.routeWebSocket(/\/sync\?/, (ws) => {
        if (!net.open) {
          ws.close();
          return;
        }
        const server = ws.connectToServer();
        net.routes.add({ ws, server });
      }),
    async down(page) {
      net.open = false;
      for (const { ws, server } of net.routes) {
        await ws.close();
        await server.close();
      }
      net.routes.clear();
      await page.waitForFunction(() => window.__veltoTest.syncStatus() !== 'online');
    },
    async up(page) {
      net.open = true;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online', null, { timeout: WAIT_MS });
    },
  };
}

/** Keeps every toast the page shows, from each load on, in `window.__toastLog`. */
const TOAST_LOG = () => {
  window.__toastLog = [];
  new MutationObserver(() => {
    for (const t of document.querySelectorAll('.toast')) {
      if (!t.dataset.logged) {
        t.dataset.logged = '1';
        window.__toastLog.push(t.textContent);
      }
    }
  }).observe(document, { childList: true, subtree: true });
};
const toastLog = (page) => page.evaluate(() => window.__toastLog);

const cards = (page) => page.locator('.library-timeline .browser-card__name').allTextContents();
const activeCard = (page) => page.locator('.library-timeline.active .browser-card__name').allTextContents();
const trackHeaders = (page) => page.locator('.timeline__track-header').count();
const tracksOf = (page, id) => page.evaluate((id) => (window.__veltoTest.documents().remote[`videoTracks:${id}`] ?? []).length, id);
const addVideoTrack = (page) => page.locator('.timeline__tool-btn[title="Add video track"]').click();

/** A and B on one cloud project; A makes "Cut" by its button, B opens it and adds a track in it. */
async function twoMembers() {
  const cloud = await startCloudService();
  const switches = { a: syncSwitch(), b: syncSwitch() };
  const { a, b, close: closePages } = await openTwoMembers(session, cloud, {
    name: 'Shared',
    prepare: async (context, member) => {
      await context.addInitScript(TOAST_LOG);
      await switches[member].prepare(context);
    },
    ready: projectLoaded,
  });
  a.page.once('dialog', (d) => d.accept('Cut'));
  await a.page.locator('.browser-panel__icon-btn[title="New timeline"]').click();
  await until(() => cards(b.page), (n) => n.join() === 'Main,Cut', 'B lists Cut', WAIT_MS);
  await b.page.locator('.library-timeline', { hasText: 'Cut' }).dblclick();
  await until(() => activeCard(b.page), (n) => n.join() === 'Cut', 'B shows Cut');
  await addVideoTrack(b.page);
  await until(() => trackHeaders(b.page), (n) => n === 1, 'B draws its track in Cut');
  const close = async () => {
    await closePages();
    await cloud.close();
  };
  return { a, b, swA: switches.a, swB: switches.b, close };
}

/** A removes "Cut" by its card's button, confirming. */
async function removeCut(page) {
  page.once('dialog', (d) => d.accept());
  const card = page.locator('.library-timeline', { hasText: 'Cut' });
  await card.hover();
  await card.locator('[title="Delete timeline"]').click();
  await until(() => cards(page), (n) => n.join() === 'Main', 'A no longer lists Cut');
}

/** B shows Main and said why; its next track lands in Main on both pages. */
async function bOnMain({ a, b }, toasts) {
  await until(() => activeCard(b.page), (n) => n.join() === 'Main', 'B shows Main', WAIT_MS);
  assert.deepEqual(await cards(b.page), ['Main']);
  assert.deepEqual(await toastLog(b.page), toasts);
  assert.deepEqual(await toastLog(a.page), [], 'A removed it itself');
  assert.equal(await trackHeaders(b.page), 0);
  await addVideoTrack(b.page);
  await until(() => trackHeaders(b.page), (n) => n === 1, 'B draws its new track in Main');
  await until(() => tracksOf(a.page, 'main'), (n) => n === 1, 'A holds B\'s track in Main', WAIT_MS);
  await until(() => trackHeaders(a.page), (n) => n === 1, 'A draws B\'s track in Main', WAIT_MS);
  for (const p of [a.page, b.page]) noPageErrors(p);
}

const SAID = 'Timeline "Cut" was removed by a collaborator: Main is open.';

describe('a timeline removed while a collaborator has it open', () => {
  it('online: B is taken to Main at once, with a toast', async () => {
    const m = await twoMembers();
    try {
      await removeCut(m.a.page);
      await bOnMain(m, [SAID]);
      await screenshot(m.b.page, 'removed-timeline-online');
      // After a reload B stays on Main, without a word more.
      await m.b.page.reload();
      await projectLoaded(m.b.page);
      assert.deepEqual(await activeCard(m.b.page), ['Main']);
      assert.deepEqual(await toastLog(m.b.page), []);
      // A page that kept "Cut" as the timeline shown (closed before the removal reached it, or
      // stranded by an earlier version) opens Main at load, and says so.
      await m.b.page.evaluate(() => {
        const key = Object.keys(localStorage).find((k) => k.startsWith('velto_editor:project-'));
        const state = JSON.parse(localStorage.getItem(key));
        state.timeline.activeTimelineId = 'cut-gone';
        localStorage.setItem(key, JSON.stringify(state));
      });
      await m.b.page.reload();
      await projectLoaded(m.b.page);
      await until(() => activeCard(m.b.page), (n) => n.join() === 'Main', 'B shows Main after loading', WAIT_MS);
      assert.deepEqual(await toastLog(m.b.page), ['The open timeline was removed by a collaborator: Main is open.']);
    } finally {
      await m.close();
    }
  });

  for (const first of ['A', 'B']) {
    it(`both cut off, B adds a track in Cut and reloads, ${first} reconnects first: B is taken to Main, with a toast`, async () => {
      const m = await twoMembers();
      try {
        await m.swA.down(m.a.page);
        await m.swB.down(m.b.page);
        await removeCut(m.a.page);
        // B, cut off, edits inside Cut and reloads: still Cut, as it knows of no removal.
        await addVideoTrack(m.b.page);
        await until(() => trackHeaders(m.b.page), (n) => n === 2, 'B draws its second track in Cut');
        await m.b.page.reload();
        await projectLoaded(m.b.page);
        assert.deepEqual(await activeCard(m.b.page), ['Cut']);

        const order = first === 'A' ? [[m.swA, m.a.page], [m.swB, m.b.page]] : [[m.swB, m.b.page], [m.swA, m.a.page]];
        for (const [sw, page] of order) await sw.up(page);
        await bOnMain(m, [SAID]);
      } finally {
        await m.close();
      }
    });
  }
});
