// A folder removed on one page while another puts things in it: once the two pages' changes have
// met, the things put there name a folder that no longer exists. The library (shared through the
// loopback cloud service, two collaborators) and the media pool (two windows of one machine,
// whose local documents meet in their common storage) show them at the top level, where they can
// be found, searched, opened, moved and removed, also after a reload; the documents keep them as
// they were written.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { openPage, serveAndLaunch, testDist } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';
import { libraryPanel, mediaPanel } from './cardLocators.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

/**
 * What a browser panel shows: its folder tiles (name and meta line), the names on its cards of
 * `cardClass`, its count badge, its crumbs and its empty-state text.
 */
const shown = (panel, cardClass) =>
  panel.evaluate((el, cardClass) => {
    const name = (card) => card.querySelector('.browser-card__name').textContent;
    return {
      folders: [...el.querySelectorAll('.browser-folder-tile')].map((t) => `${name(t)} (${t.querySelector('.browser-card__meta').textContent})`),
      cards: [...el.querySelectorAll(`.${cardClass}`)].map(name),
      count: el.querySelector('.browser-panel__count').textContent,
      crumbs: [...el.querySelectorAll('.browser-panel__crumb')].map((c) => c.textContent),
      empty: el.querySelector('.browser-panel__empty')?.textContent ?? null,
    };
  }, cardClass);

/** Waits until the panel shows `want` (see `shown`); fails with what it shows. */
async function shows(panel, cardClass, want, message) {
  const end = Date.now() + 10000;
  let last;
  while (Date.now() < end) {
    last = await shown(panel, cardClass);
    if (isDeepStrictEqual(last, want)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(last, want, message);
}

const search = (panel, text) => panel.locator('.browser-panel__search input').fill(text);
const card = (panel, cardClass, name) => panel.locator(`.${cardClass}`, { has: panel.page().locator('.browser-card__name', { hasText: name }) });
const folderTile = (panel, name) => panel.locator('.browser-folder-tile', { has: panel.page().locator('.browser-card__name', { hasText: name }) });
/** Clicks the remove button of a card or tile (shown while the pointer is over it). */
async function removeBy(item) {
  await item.hover();
  await item.locator('.browser-card__remove').click();
}

/** Checks what the top level of a panel shows of the items left in a folder that is gone, and that search finds them. */
async function checkTopLevel(panel, cardClass, { folders, cards }, searchFor, message) {
  await shows(panel, cardClass, { folders, cards, count: String(cards.length), crumbs: [], empty: null }, `${message}: the top level`);
  await search(panel, searchFor);
  await shows(panel, cardClass, { folders: [], cards: [searchFor], count: '1', crumbs: [], empty: null }, `${message}: searched`);
  await search(panel, '');
}

describe('a folder removed while another page puts things in it', () => {
  it('library: the clips and the folder left in it are shown at the top level on both pages, also after a reload', { timeout: 120000 }, async () => {
    const owner = cloud.addUser({ email: 'remover@example.com', password: 'password', name: 'A' });
    const other = cloud.addUser({ email: 'filler@example.com', password: 'password', name: 'B' });
    const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Races' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: other.user.email });
    const open = async (who, index) => {
      const opened = await openSharedProject(session, cloud, who, { projectId: project._id, name: 'Races', index });
      opened.page.on('dialog', (d) => d.accept(d.type() === 'prompt' ? 'Inner' : undefined));
      return opened;
    };
    const a = await open(owner, 1);
    const b = await open(other, 2);
    try {
      const folder = await a.page.evaluate(() => {
        const T = window.__veltoTest;
        const id = T.actions.library.addFolder('Reels', null);
        T.actions.library.addClip({ assetId: 'h', name: 'Loose', inSeconds: 0, outSeconds: 4, parentId: null });
        return id;
      });
      for (const { page } of [a, b]) await shows(libraryPanel(page), 'library-clip', { folders: ['Reels (0 items)'], cards: ['Loose'], count: '1', crumbs: [], empty: null }, 'set up');

      // Neither sees the other's changes until both are done.
      for (const { page } of [a, b]) await page.evaluate(() => window.__veltoTest.cutSync());
      // A removes the folder.
      await removeBy(folderTile(libraryPanel(a.page), 'Reels'));
      await shows(libraryPanel(a.page), 'library-clip', { folders: [], cards: ['Loose'], count: '1', crumbs: [], empty: null }, 'A removed the folder');
      // B moves a clip into it, makes a folder in it and adds a clip to it.
      const lib = libraryPanel(b.page);
      await card(lib, 'library-clip', 'Loose').dragTo(folderTile(lib, 'Reels'));
      await shows(lib, 'library-clip', { folders: ['Reels (1 item)'], cards: [], count: '0', crumbs: [], empty: null }, 'B moved the clip');
      await folderTile(lib, 'Reels').dblclick();
      await lib.locator('button[title="New folder"]').click();
      await b.page.evaluate((parentId) => {
        window.__veltoTest.actions.library.addClip({ assetId: 'h', name: 'Made inside', inSeconds: 0, outSeconds: 2, parentId });
      }, folder);
      await shows(lib, 'library-clip', { folders: ['Inner (0 items)'], cards: ['Loose', 'Made inside'], count: '2', crumbs: ['Library', 'Reels'], empty: null }, 'B filled the folder');

      for (const { page } of [a, b]) await page.evaluate(() => window.__veltoTest.restoreSync());
      // Both pages come to hold the same library, without the removed folder.
      const library = (c) => c.page.evaluate(() => {
        const { libraryFolders = [], libraryClips = [] } = window.__veltoTest.documents().remote;
        return { libraryFolders, libraryClips };
      });
      let docA;
      for (const end = Date.now() + 20000; ; ) {
        const [x, y] = [await library(a), await library(b)];
        const settled = isDeepStrictEqual(x, y) && x.libraryFolders.every((f) => f.id !== folder) && x.libraryClips.length === 2;
        if (settled) {
          docA = x;
          break;
        }
        if (Date.now() > end) assert.fail(`the pages' libraries differ: ${JSON.stringify([x, y])}`);
        await new Promise((r) => setTimeout(r, 100));
      }
      // The document keeps what B wrote: every item names the removed folder.
      assert.deepEqual(docA.libraryFolders.map((f) => [f.name, f.parentId]), [['Inner', folder]]);
      assert.deepEqual(docA.libraryClips.map((c) => [c.name, c.parentId]), [['Loose', folder], ['Made inside', folder]]);

      // Both show them at the top level (B, who had the folder open, is taken there), and after a reload.
      const left = { folders: ['Inner (0 items)'], cards: ['Loose', 'Made inside'] };
      for (const [who, { page }] of [['A', a], ['B', b]]) {
        await checkTopLevel(libraryPanel(page), 'library-clip', left, 'Made inside', who);
        await page.evaluate(() => window.__veltoTest.whenStored());
        await page.reload();
        await page.waitForFunction(() => window.__veltoTest?.syncStatus() === 'online');
        await checkTopLevel(libraryPanel(page), 'library-clip', left, 'Made inside', `${who} after a reload`);
      }

      // They can be opened, moved and deleted.
      const panel = libraryPanel(b.page);
      await folderTile(panel, 'Inner').dblclick();
      await shows(panel, 'library-clip', { folders: [], cards: [], count: '0', crumbs: ['Library', 'Inner'], empty: null }, 'Inner opened (the timelines show in every folder)');
      await panel.locator('.browser-panel__crumb', { hasText: 'Library' }).click();
      await removeBy(card(panel, 'library-clip', 'Made inside'));
      await card(panel, 'library-clip', 'Loose').dragTo(folderTile(panel, 'Inner'));
      const rest = { folders: ['Inner (1 item)'], cards: [], count: '0', crumbs: [], empty: null };
      for (const { page } of [a, b]) await shows(libraryPanel(page), 'library-clip', rest, 'removed one, moved the other');
      await folderTile(panel, 'Inner').dblclick();
      await card(panel, 'library-clip', 'Loose').dblclick();
      await b.page.locator('.media__clip-name').waitFor();
      assert.equal(await b.page.locator('.media__clip-name').inputValue(), 'Loose');
      for (const { page } of [a, b]) {
        const faults = page.consoleLines.filter((l) => /pageerror/.test(l));
        assert.deepEqual(faults, []);
      }
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });

  it('media pool: the assets and the folder left in it are shown at the top level in both windows, also after a reload', { timeout: 120000 }, async () => {
    const cfg = { projects: [{ id: 'p1', name: 'Races', backendProjectId: null }], activeProjectId: 'p1' };
    const setup = (fake) => {
      const probe = (path) => ({ path, name: path.slice(path.lastIndexOf('/') + 1), kind: 'video', duration: 10, fps: 25, width: 640, height: 360, hasAudio: false, hash: 'h-' + path });
      fake.respond('plugin:dialog|open', () => '/shoot');
      fake.respond('plugin:path|dirname', ({ path }) => path.slice(0, path.lastIndexOf('/')));
      fake.respond('import_paths', () => (window.__folderFiles ?? []).map(probe));
      fake.respond('generate_thumbnail', () => null);
    };
    const { context, page: first } = await openPage(session.browser, session.server.url + 'edit.html', { setup, storage: { velto_backend_config: JSON.stringify(cfg) } });
    /** Opens the Media page of a window once its project has loaded. */
    const mediaPage = async (page) => {
      await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
      await page.evaluate(() => window.__veltoTest.ready());
      await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
      await mediaPanel(page).waitFor();
    };
    const importFolder = async (page, files) => {
      await page.evaluate((files) => (window.__folderFiles = files), files);
      await mediaPanel(page).locator('button[title="Import folder"]').click();
    };
    try {
      await mediaPage(first);
      await importFolder(first, ['/shoot/a.mp4']);
      await shows(mediaPanel(first), 'media-asset', { folders: ['shoot (1 item)'], cards: [], count: '0', crumbs: [], empty: null }, 'imported');
      await first.evaluate(() => window.__veltoTest.whenStored());
      // A second window of the same project.
      const second = await context.newPage();
      second.consoleLines = [];
      second.on('pageerror', (e) => second.consoleLines.push('pageerror: ' + e.message));
      await second.goto(session.server.url + 'edit.html');
      await mediaPage(second);
      await shows(mediaPanel(second), 'media-asset', { folders: ['shoot (1 item)'], cards: [], count: '0', crumbs: [], empty: null }, 'the second window');

      // The first removes the folder; the second imports more of it: a file and a subfolder.
      await removeBy(folderTile(mediaPanel(first), 'shoot'));
      await importFolder(second, ['/shoot/late.mp4', '/shoot/day2/b.mp4']);
      await shows(mediaPanel(second), 'media-asset', { folders: ['shoot (3 items)'], cards: [], count: '0', crumbs: [], empty: null }, 'imported more');
      const pages = [first, second];
      for (const page of pages) await page.evaluate(() => window.__veltoTest.whenStored());

      // Each window, reloaded, reads what both stored.
      const left = { folders: ['day2 (1 item)'], cards: ['late.mp4'] };
      for (const [i, page] of pages.entries()) {
        await page.reload();
        await mediaPage(page);
        const local = await page.evaluate(() => window.__veltoTest.documents().local);
        assert.deepEqual(local.mediaFolders.map((f) => f.name), ['day2']);
        assert.deepEqual(local.mediaAssets.map((a) => a.name), ['late.mp4', 'b.mp4']);
        assert.equal(local.mediaAssets[0].parentId, local.mediaFolders[0].parentId, 'the document still names the removed folder');
        await checkTopLevel(mediaPanel(page), 'media-asset', left, 'late.mp4', `window ${i + 1}`);
      }

      // The folder left opens; the asset left is selected by a click and removed.
      const panel = mediaPanel(second);
      await folderTile(panel, 'day2').click();
      await shows(panel, 'media-asset', { folders: [], cards: ['b.mp4'], count: '1', crumbs: ['Master', 'day2'], empty: null }, 'day2 opened');
      await panel.locator('.browser-panel__crumb', { hasText: 'Master' }).click();
      await card(panel, 'media-asset', 'late.mp4').click();
      await second.waitForSelector('.media-asset.active');
      await removeBy(card(panel, 'media-asset', 'late.mp4'));
      await shows(panel, 'media-asset', { folders: ['day2 (1 item)'], cards: [], count: '0', crumbs: [], empty: null }, 'removed');
      await second.evaluate(() => window.__veltoTest.whenStored());
      await second.reload();
      await mediaPage(second);
      await shows(panel, 'media-asset', { folders: ['day2 (1 item)'], cards: [], count: '0', crumbs: [], empty: null }, 'removed, after a reload');
      for (const page of pages) assert.deepEqual(page.consoleLines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
    }
  });
});
