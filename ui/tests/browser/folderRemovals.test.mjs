// Library folders removed on one page while another page, not yet synced, moves things out of
// them or removes another record of them (two collaborators through the loopback cloud service,
// with real clicks and drags). What a collaborator moved out keeps everything it holds, at any
// depth; the rest of the removed folder goes; and once no record of a folder is left, what it
// held goes too, on both pages.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import * as Y from 'yjs';
import { serveAndLaunch, testDist } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const libraryPanel = (page) => page.locator('.library.browser-panel');
const folderTile = (panel, name) => panel.locator('.browser-folder-tile', { has: panel.page().locator('.browser-card__name', { hasText: new RegExp(`^${name}$`) }) });
const crumb = (panel, name) => panel.locator('.browser-panel__crumb', { hasText: new RegExp(`^${name}$`) });

/** The folder tiles (name and meta line) and clip names a library panel shows. */
const shown = (page) =>
  libraryPanel(page).evaluate((el) => {
    const name = (card) => card.querySelector('.browser-card__name').textContent;
    return {
      folders: [...el.querySelectorAll('.browser-folder-tile')].map((t) => `${name(t)} (${t.querySelector('.browser-card__meta').textContent})`),
      clips: [...el.querySelectorAll('.library-clip')].map(name),
    };
  });

async function shows(page, want, message) {
  const end = Date.now() + 20000;
  let last;
  while (Date.now() < end) {
    last = await shown(page);
    if (isDeepStrictEqual(last, want)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(last, want, message);
}

/** Clicks the remove button of a tile (shown while the pointer is over it); the question is accepted. */
async function removeTile(tile) {
  await tile.hover();
  await tile.locator('.browser-card__remove').click();
}

/** The library of a page's shared document: folders and clips as `name@parent name`. */
const library = (page) =>
  page.evaluate(() => {
    const { libraryFolders = [], libraryClips = [] } = window.__veltoTest.documents().remote;
    return { libraryFolders, libraryClips };
  });

/** Waits until both pages hold the same library, and gives it. */
async function converged(a, b) {
  const end = Date.now() + 60000;
  for (;;) {
    const [x, y] = [await library(a.page), await library(b.page)];
    if (isDeepStrictEqual(x, y)) return x;
    if (Date.now() > end) assert.fail(`the pages' libraries differ: ${JSON.stringify([x, y]).slice(0, 2000)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Folders and clips as `name@parent's name` (a parent with no record: `name@?`), sorted. */
function where({ libraryFolders, libraryClips }) {
  const names = new Map(libraryFolders.map((f) => [f.id, f.name]));
  const at = (r) => `${r.name}@${r.parentId === null ? 'top' : names.get(r.parentId) ?? '?'}`;
  return { folders: libraryFolders.map(at).sort(), clips: libraryClips.map(at).sort() };
}

let users = 0;
/** Two collaborators, A and B, on one new cloud project, each on a page; A's page first. */
async function twoMembers() {
  const n = ++users;
  const owner = cloud.addUser({ email: `remover${n}@example.com`, password: 'password', name: 'A' });
  const other = cloud.addUser({ email: `mover${n}@example.com`, password: 'password', name: 'B' });
  const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Folders' });
  await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: other.user.email });
  const open = async (who, index) => {
    const opened = await openSharedProject(session, cloud, who, { projectId: project._id, name: 'Folders', index });
    opened.page.on('dialog', (d) => d.accept());
    return opened;
  };
  const a = await open(owner, 1);
  const b = await open(other, 2);
  return { a, b, close: async () => (await a.context.close(), await b.context.close()) };
}

/**
 * Writes the library `folders` and `clips` (records without ids: `parent` names the parent
 * folder's key) into A's page as one collaborator's update, and waits until B holds it too.
 */
async function seed({ a, b }, folders, clips = []) {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, new Uint8Array(await a.page.evaluate(() => window.__veltoTest.remoteState())));
  const since = Y.encodeStateVector(doc);
  doc.transact(() => {
    doc.getArray('libraryFolders').push(folders.map(({ key, name, parent }) => ({ id: key, name, parentId: parent ?? null })));
    doc.getArray('libraryClips').push(clips.map(({ key, name, parent }) => ({ id: key, assetId: 'h', name, inSeconds: 0, outSeconds: 2, parentId: parent ?? null })));
  });
  await a.page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(doc, since)]);
  const count = folders.length;
  await b.page.waitForFunction((count) => window.__veltoTest.mirror.library.folders.length === count, count, { timeout: 60000 });
}

/** Cuts both pages off, runs `offline`, and lets them sync again, `first` first. */
async function apart(pages, offline, first = 0) {
  for (const { page } of pages) await page.evaluate(() => window.__veltoTest.cutSync());
  await offline();
  const order = first === 0 ? pages : [...pages].reverse();
  for (const { page } of order) {
    await page.evaluate(() => window.__veltoTest.restoreSync());
    await page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online');
  }
}

describe('a folder removed while a collaborator moves a sub-folder out of it', () => {
  const cases = [
    { to: 'the top level', first: 0 },
    { to: 'the top level', first: 1 },
    { to: 'G', first: 0 },
    { to: 'G', first: 1 },
  ];
  for (const { to, first } of cases) {
    it(`the sub-folder moved to ${to} keeps what it holds at any depth; the rest goes (${first ? 'B' : 'A'} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        // G holds F (so that B, inside F, can drop on G's crumb); F holds Sub and the clip f1;
        // Sub holds s1, s2 and the folder Deep, which holds d1.
        await seed(members, [
          { key: 'G', name: 'G' },
          { key: 'F', name: 'F', parent: 'G' },
          { key: 'Sub', name: 'Sub', parent: 'F' },
          { key: 'Deep', name: 'Deep', parent: 'Sub' },
        ], [
          { key: 'f1', name: 'f1', parent: 'F' },
          { key: 's1', name: 's1', parent: 'Sub' },
          { key: 's2', name: 's2', parent: 'Sub' },
          { key: 'd1', name: 'd1', parent: 'Deep' },
        ]);
        for (const { page } of [a, b]) {
          await folderTile(libraryPanel(page), 'G').dblclick();
          await shows(page, { folders: ['F (2 items)'], clips: [] }, 'G opened');
        }
        await folderTile(libraryPanel(b.page), 'F').dblclick();
        await shows(b.page, { folders: ['Sub (3 items)'], clips: ['f1'] }, 'B opened F');

        await apart([a, b], async () => {
          // A removes F; B drags Sub out of it, onto a crumb.
          await removeTile(folderTile(libraryPanel(a.page), 'F'));
          await shows(a.page, { folders: [], clips: [] }, 'A removed F');
          await folderTile(libraryPanel(b.page), 'Sub').dragTo(crumb(libraryPanel(b.page), to === 'G' ? 'G' : 'Library'));
          await shows(b.page, { folders: [], clips: ['f1'] }, 'B moved Sub out');
        }, first);

        const doc = await converged(a, b);
        const parent = to === 'G' ? 'G' : 'top';
        assert.deepEqual(where(doc), {
          folders: ['Deep@Sub', 'G@top', `Sub@${parent}`],
          clips: ['d1@Deep', 's1@Sub', 's2@Sub'],
        });
        // Both pages show Sub where B put it, with all it holds.
        for (const { page } of [a, b]) {
          // A is still in G; B, whose open folder is gone, at the top level.
          if (await crumb(libraryPanel(page), 'Library').count()) await crumb(libraryPanel(page), 'Library').click();
          await shows(page, { folders: to === 'G' ? ['G (1 item)'] : ['G (0 items)', 'Sub (3 items)'], clips: [] }, 'the top level');
          if (to === 'G') await folderTile(libraryPanel(page), 'G').dblclick();
          await folderTile(libraryPanel(page), 'Sub').dblclick();
          await shows(page, { folders: ['Deep (1 item)'], clips: ['s1', 's2'] }, 'inside Sub');
        }
      } finally {
        await members.close();
      }
    });
  }

  for (const depth of [5000, 50000]) {
    it(`a chain ${depth} deep: the last folder moved out keeps its clips; the rest of the chain goes`, { timeout: 300000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        const folders = [];
        for (let i = 0; i < depth; i++) folders.push({ key: `c${i}`, name: `c${i}`, parent: i === 0 ? null : `c${i - 1}` });
        const last = `c${depth - 1}`;
        await seed(members, folders, [
          { key: 'top1', name: 'chain clip', parent: 'c1' },
          { key: 'l1', name: 'l1', parent: last },
          { key: 'l2', name: 'l2', parent: last },
        ]);
        await apart([a, b], async () => {
          await removeTile(folderTile(libraryPanel(a.page), 'c0'));
          await shows(a.page, { folders: [], clips: [] }, 'A removed the chain');
          // The last folder is thousands of double-clicks deep: B moves it with the panel's action.
          await b.page.evaluate((last) => window.__veltoTest.actions.library.moveFolder(last, null), last);
          await shows(b.page, { folders: [`c0 (1 item)`, `${last} (2 items)`], clips: [] }, 'B moved the last folder out');
        });
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), { folders: [`${last}@top`], clips: [`l1@${last}`, `l2@${last}`] });
        for (const { page } of [a, b]) await shows(page, { folders: [`${last} (2 items)`], clips: [] }, 'the last folder at the top level');
      } finally {
        await members.close();
      }
    });
  }
});

describe('the last two records of a folder removed by two members at once', () => {
  for (const { first, aRemoves } of [
    { first: 0, aRemoves: 'G' },
    { first: 1, aRemoves: 'H' },
  ]) {
    it(`what the folder held goes on both pages (A removes the record in ${aRemoves}, ${first ? 'B' : 'A'} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        // D has two records, one in G and one in H (two collaborators moved it at once); it holds
        // the clip c1 and the folder E, which holds e1. The clip k stays at the top level.
        await seed(members, [
          { key: 'G', name: 'G' },
          { key: 'H', name: 'H' },
          { key: 'D', name: 'D', parent: 'G' },
          { key: 'D', name: 'D', parent: 'H' },
          { key: 'E', name: 'E', parent: 'D' },
        ], [
          { key: 'c1', name: 'c1', parent: 'D' },
          { key: 'e1', name: 'e1', parent: 'E' },
          { key: 'k', name: 'k' },
        ]);
        const bRemoves = aRemoves === 'G' ? 'H' : 'G';
        for (const [{ page }, folder] of [[a, aRemoves], [b, bRemoves]]) {
          await shows(page, { folders: ['G (1 item)', 'H (1 item)'], clips: ['k'] }, 'set up');
          await folderTile(libraryPanel(page), folder).dblclick();
          await shows(page, { folders: ['D (2 items)'], clips: [] }, `${folder} opened`);
        }
        await apart([a, b], async () => {
          for (const { page } of [a, b]) {
            await removeTile(folderTile(libraryPanel(page), 'D'));
            await shows(page, { folders: [], clips: [] }, 'removed a record of D');
          }
        }, first);
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), { folders: ['G@top', 'H@top'], clips: ['k@top'] });
        for (const { page } of [a, b]) {
          await crumb(libraryPanel(page), 'Library').click();
          await shows(page, { folders: ['G (0 items)', 'H (0 items)'], clips: ['k'] }, 'nothing of D left at the top level');
        }
      } finally {
        await members.close();
      }
    });
  }
});
