// Two collaborators who replace one record at once (both move a library clip, one into F and the
// other into G, or one moves it while the other renames it) leave two records of its id, each
// shown by its own card. Every action on a card (delete, move, rename, on clips, timelines and
// media assets alike) acts on the record that card shows: the other record stays as it is on both
// pages. Each action is taken on the card of the record that comes second in the document, which
// an action taking the first record of the id would miss.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { openPage, serveAndLaunch, testDist, until } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';
import { clipCard, folderTile, libraryPanel, mediaPanel } from './cardLocators.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

/** Clicks the remove button of a card or tile (shown while the pointer is over it). */
async function removeBy(item) {
  await item.hover();
  await item.locator('.browser-card__remove').click();
}

/** The names on the clip cards of the library panel's open folder, in order. */
const clipNames = (page) => libraryPanel(page).locator('.library-clip .browser-card__name').allTextContents();

/** Opens a folder of the library panel (null: the top level). */
async function openFolder(page, name) {
  const panel = libraryPanel(page);
  if (await panel.locator('.browser-panel__crumb').count()) await panel.locator('.browser-panel__crumb', { hasText: 'Library' }).click();
  if (name !== null) await folderTile(panel, name).dblclick();
}

/** The shared document's library clips as [name, folder name or null], and timeline names. */
const libraryOf = (page) =>
  page.evaluate(() => {
    const { libraryFolders = [], libraryClips = [], timelines = [] } = window.__veltoTest.documents().remote;
    const folderName = (id) => (id === null || id === undefined ? null : (libraryFolders.find((f) => f.id === id)?.name ?? id));
    return { clips: libraryClips.map((c) => [c.name, folderName(c.parentId)]), timelines: timelines.map((t) => t.name) };
  });

/** Waits until both pages hold the same library, one that `want` takes; gives it. */
async function bothHold(pages, want, message) {
  return until(
    async () => Promise.all(pages.map(libraryOf)),
    ([x, ...rest]) => rest.every((y) => isDeepStrictEqual(x, y)) && want(x),
    message,
  ).then(([x]) => x);
}

/** Renames a library clip through its card: opened by a double-click, saved in the clip editor. */
async function renameClip(page, name, to) {
  await clipCard(libraryPanel(page), name).dblclick();
  const input = page.locator('.media__clip-name');
  await input.waitFor();
  assert.equal(await input.inputValue(), name);
  await input.fill(to);
  await page.locator('.media__clip-create-btn').click();
  await page.locator('.media__clip-creator').waitFor({ state: 'detached' });
  await page.locator('.bottom-nav__item', { hasText: 'Edit' }).click();
  await libraryPanel(page).waitFor();
}

/** Where the records of `name` stand in the document, in order: their folders. */
const foldersOf = (lib, name) => lib.clips.filter(([n]) => n === name).map(([, f]) => f);

describe('an action on a library card acts on the record that card shows', () => {
  it('concurrent moves into two folders, a move beside a rename and concurrent timeline renames: delete, move and rename of each card', { timeout: 240000 }, async () => {
    const owner = cloud.addUser({ email: 'a@example.com', password: 'password', name: 'A' });
    const other = cloud.addUser({ email: 'b@example.com', password: 'password', name: 'B' });
    const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Cards' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: other.user.email });
    const open = async (who, index) => {
      const opened = await openSharedProject(session, cloud, who, { projectId: project._id, name: 'Cards', index });
      opened.page.answer = undefined;
      opened.page.on('dialog', (d) => d.accept(d.type() === 'prompt' ? opened.page.answer : undefined));
      return opened;
    };
    const a = await open(owner, 1);
    const b = await open(other, 2);
    const pages = [a.page, b.page];
    try {
      await a.page.evaluate(() => {
        const { library, timeline } = window.__veltoTest.actions;
        library.addFolder('F', null);
        library.addFolder('G', null);
        for (const name of ['Alpha', 'Bravo', 'Charlie', 'Delta']) library.addClip({ assetId: 'h', name, inSeconds: 0, outSeconds: 4, parentId: null });
        timeline.addTimeline('Cut');
      });
      for (const page of pages) {
        await until(() => clipNames(page), (n) => n.length === 4, 'set up');
        await libraryPanel(page).locator('.library-timeline', { hasText: 'Cut' }).waitFor();
      }

      // Neither sees the other's edits until both are done.
      for (const page of pages) await page.evaluate(() => window.__veltoTest.cutSync());
      for (const [page, folder] of [[a.page, 'F'], [b.page, 'G']]) {
        const panel = libraryPanel(page);
        for (const name of ['Alpha', 'Bravo', 'Charlie']) await clipCard(panel, name).dragTo(folderTile(panel, folder));
      }
      await clipCard(libraryPanel(a.page), 'Delta').dragTo(folderTile(libraryPanel(a.page), 'F'));
      await renameClip(b.page, 'Delta', 'Delta renamed');
      for (const [page, name] of [[a.page, 'Cut A'], [b.page, 'Cut B']]) {
        page.answer = name;
        await libraryPanel(page).locator('.library-timeline', { hasText: 'Cut' }).click();
        await page.keyboard.press('F2');
        await libraryPanel(page).locator('.library-timeline', { hasText: name }).waitFor();
      }
      for (const page of pages) await page.evaluate(() => window.__veltoTest.restoreSync());

      // Both records of each stay, each shown by its own card.
      let lib = await bothHold(pages, (l) => l.clips.length === 8 && l.timelines.length === 3, 'the pages meet');
      for (const name of ['Alpha', 'Bravo', 'Charlie']) assert.deepEqual([...foldersOf(lib, name)].sort(), ['F', 'G'], name);
      assert.deepEqual(lib.clips.filter(([n]) => n.startsWith('Delta')).sort(), [['Delta', 'F'], ['Delta renamed', null]].sort());
      for (const page of pages) {
        await openFolder(page, null);
        await until(() => clipNames(page), (n) => isDeepStrictEqual(n, ['Delta renamed']), 'the top level');
        await openFolder(page, 'F');
        await until(() => clipNames(page), (n) => isDeepStrictEqual(n, ['Alpha', 'Bravo', 'Charlie', 'Delta']), 'F');
        await openFolder(page, 'G');
        await until(() => clipNames(page), (n) => isDeepStrictEqual(n, ['Alpha', 'Bravo', 'Charlie']), 'G');
        await openFolder(page, null);
      }
      const second = (name) => foldersOf(lib, name)[1];
      const first = (name) => foldersOf(lib, name)[0];

      // A deletes the card of Alpha's second record.
      const alpha = { gone: second('Alpha'), kept: first('Alpha') };
      await openFolder(a.page, alpha.gone);
      await removeBy(clipCard(libraryPanel(a.page), 'Alpha'));
      lib = await bothHold(pages, (l) => l.clips.length === 7, 'Alpha deleted');
      assert.deepEqual(foldersOf(lib, 'Alpha'), [alpha.kept], 'the other record of Alpha stays');

      // B moves the card of Bravo's second record to the top level (onto the crumb).
      const bravo = { moved: second('Bravo'), kept: first('Bravo') };
      await openFolder(b.page, bravo.moved);
      await clipCard(libraryPanel(b.page), 'Bravo').dragTo(libraryPanel(b.page).locator('.browser-panel__crumb', { hasText: 'Library' }));
      lib = await bothHold(pages, (l) => foldersOf(l, 'Bravo').includes(null), 'Bravo moved');
      assert.deepEqual([...foldersOf(lib, 'Bravo')].sort(), [bravo.kept, null].sort(), 'the other record of Bravo stays where it was');

      // A renames the card of Charlie's second record.
      const charlie = { renamed: second('Charlie'), kept: first('Charlie') };
      await openFolder(a.page, charlie.renamed);
      await renameClip(a.page, 'Charlie', 'Charlie renamed');
      lib = await bothHold(pages, (l) => foldersOf(l, 'Charlie renamed').length === 1, 'Charlie renamed');
      assert.deepEqual([foldersOf(lib, 'Charlie'), foldersOf(lib, 'Charlie renamed')], [[charlie.kept], [charlie.renamed]]);

      // The moved and the renamed Delta: B deletes the second record's card, A moves the other into G.
      const deltas = lib.clips.filter(([n]) => n.startsWith('Delta'));
      const [kept, gone] = deltas;
      await openFolder(b.page, gone[1]);
      // First B drags the card of the second record onto a lane: the clip made is of that record.
      await b.page.evaluate(() => {
        const T = window.__veltoTest;
        T.addAsset({ id: 'asset-1', hash: 'h', name: 'file', type: 'video', duration: 10 });
        T.actions.timeline.addTrack('video');
      });
      const lane = b.page.locator('.timeline__pane--video .timeline__lane').first();
      await lane.waitFor();
      await clipCard(libraryPanel(b.page), gone[0]).dragTo(lane, { targetPosition: { x: 120, y: 10 } });
      const placed = () => b.page.evaluate(() => (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).flatMap((t) => t.clips.map((c) => c.name)));
      assert.deepEqual(await until(placed, (n) => n.length === 1, 'the card dropped on a lane'), [gone[0]]);
      await removeBy(clipCard(libraryPanel(b.page), gone[0]));
      lib = await bothHold(pages, (l) => l.clips.filter(([n]) => n.startsWith('Delta')).length === 1, 'a Delta deleted');
      assert.deepEqual(lib.clips.filter(([n]) => n.startsWith('Delta')), [kept]);
      // Into G from the top level, or out of F onto the crumb.
      const to = kept[1] === null ? 'G' : null;
      await openFolder(a.page, kept[1]);
      const panelA = libraryPanel(a.page);
      await clipCard(panelA, kept[0]).dragTo(to ? folderTile(panelA, to) : panelA.locator('.browser-panel__crumb', { hasText: 'Library' }));
      lib = await bothHold(pages, (l) => l.clips.some(([n, f]) => n === kept[0] && f === to), 'the other Delta moved');
      assert.deepEqual(lib.clips.filter(([n]) => n.startsWith('Delta')), [[kept[0], to]]);

      // The timeline renamed by both: B deletes the card of the second entry.
      const [keptCut, goneCut] = lib.timelines.filter((n) => n.startsWith('Cut'));
      await openFolder(b.page, null);
      await removeBy(libraryPanel(b.page).locator('.library-timeline', { hasText: goneCut }));
      lib = await bothHold(pages, (l) => l.timelines.length === 2, 'a timeline entry deleted');
      assert.deepEqual(lib.timelines, ['Main', keptCut]);

      // Both pages show the same.
      for (const page of pages) {
        for (const folder of ['G', null]) {
          await openFolder(page, folder);
          const shown = lib.clips.filter(([, f]) => f === folder).map(([n]) => n);
          await until(() => clipNames(page), (n) => isDeepStrictEqual(n, shown), `${folder ?? 'the top level'} at the end`);
        }
      }
      for (const page of pages) assert.deepEqual(page.consoleLines.filter((l) => /pageerror/.test(l)), []);
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });

  it('media pool: two windows leave two records of one asset; each card shows its own and removes it', { timeout: 120000 }, async () => {
    const cfg = { projects: [{ id: 'p1', name: 'Cards', backendProjectId: null }], activeProjectId: 'p1' };
    const setup = (fake) => {
      fake.respond('plugin:dialog|open', () => ['/m/a.mp4']);
      fake.respond('import_paths', ({ paths }) =>
        (paths ?? ['/m/a.mp4']).map((path) => ({ path, name: 'a.mp4', kind: 'video', duration: 10, fps: 25, width: 640, height: 360, hasAudio: false, hash: 'h-a' })),
      );
      fake.respond('generate_thumbnail', () => null);
    };
    const { context, page: first } = await openPage(session.browser, session.server.url + 'edit.html', { setup, storage: { velto_backend_config: JSON.stringify(cfg) } });
    const mediaPage = async (page) => {
      await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
      await page.evaluate(() => window.__veltoTest.ready());
      await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
      await mediaPanel(page).waitFor();
    };
    const thumbs = (page) => mediaPanel(page).locator('.media-asset').evaluateAll((cards) => cards.map((c) => c.querySelector('img')?.getAttribute('src') ?? null));
    const pool = (page) => page.evaluate(() => window.__veltoTest.documents().local.mediaAssets.map((x) => x.thumbnail ?? null));
    try {
      await mediaPage(first);
      await mediaPanel(first).locator('button[title="Import files"]').click();
      await until(() => thumbs(first), (t) => t.length === 1, 'imported');
      await first.evaluate(() => window.__veltoTest.whenStored());
      const second = await context.newPage();
      second.consoleLines = [];
      second.on('pageerror', (e) => second.consoleLines.push('pageerror: ' + e.message));
      await second.goto(session.server.url + 'edit.html');
      await mediaPage(second);
      await until(() => thumbs(second), (t) => t.length === 1, 'the second window');

      // Each window gives the asset a thumbnail of its own before it sees the other's.
      const [one, two] = ['data:image/png;base64,b25l', 'data:image/png;base64,dHdv'];
      for (const [page, url] of [[first, one], [second, two]]) {
        await page.evaluate((url) => {
          const T = window.__veltoTest;
          T.actions.mediaPool.setThumbnail(T.mirror.mediaPool.assets[0].id, url);
        }, url);
        await page.evaluate(() => window.__veltoTest.whenStored());
      }
      const windows = [first, second];
      for (const page of windows) {
        await page.reload();
        await mediaPage(page);
      }
      const both = await until(() => pool(second), (p) => p.length === 2, 'two records');
      assert.deepEqual([...both].sort(), [one, two].sort());
      // Each card shows its own record.
      for (const page of windows) await until(() => thumbs(page), (t) => isDeepStrictEqual(t, both), 'the cards of both records');

      // The second window removes the card of the second record; the first record stays.
      const card = (page, url) => mediaPanel(page).locator('.media-asset', { has: page.locator(`img[src="${url}"]`) });
      await removeBy(card(second, both[1]));
      await until(() => pool(second), (p) => isDeepStrictEqual(p, [both[0]]), 'removed the second record');
      await until(() => thumbs(second), (t) => isDeepStrictEqual(t, [both[0]]), 'its card gone');
      await second.evaluate(() => window.__veltoTest.whenStored());
      await first.reload();
      await mediaPage(first);
      await until(() => thumbs(first), (t) => isDeepStrictEqual(t, [both[0]]), 'the first window, reloaded');
      for (const page of windows) assert.deepEqual(page.consoleLines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
    }
  });
});
