// Library folders moved and removed by two collaborators at once, through the loopback cloud
// service, with real clicks and drags, in both orders of reconnecting. A move writes the moved
// record alone: what the folder holds is neither doubled nor undone by an edit, a thumbnail, a
// deletion or a second move made meanwhile. What a collaborator moved out of a folder being
// removed keeps everything it holds, at any depth; the rest of the removed folder goes; once no
// record of a folder is left, what it held goes too, on both pages, also when both reloaded before
// they synced. A loop of folders made by two moves is shown as one tree on both pages, removals
// take what it shows, and drags take folders out of it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import * as Y from 'yjs';
import { serveAndLaunch, testDist } from './harness.mjs';
import { answerDialogs, members, openPanel, startCloudService, twoMembers as openTwoMembers } from './cloudHarness.mjs';
import { clipCard, folderTile, libraryPanel } from './cardLocators.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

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

/** Waits until all pages (two, or a list) hold the same library, and gives it. */
async function converged(...opened) {
  const pages = opened.flat();
  const end = Date.now() + 60000;
  for (;;) {
    const [x, ...rest] = await Promise.all(pages.map(({ page }) => library(page)));
    if (rest.every((y) => isDeepStrictEqual(x, y))) return x;
    if (Date.now() > end) assert.fail(`the pages' libraries differ: ${JSON.stringify([x, ...rest]).slice(0, 2000)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * `converged`, looked at again until `done` holds of the library or a minute has passed: what a
 * removal takes is deleted once every page has recorded the removal, a round after the pages agree.
 */
async function convergedUntil(done, ...opened) {
  const end = Date.now() + 60000;
  for (;;) {
    const doc = await converged(...opened);
    if (done(doc) || Date.now() > end) return doc;
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Folders and clips as `name@parent's name` (a parent with no record: `name@?`), sorted. */
function where({ libraryFolders, libraryClips }) {
  const names = new Map(libraryFolders.map((f) => [f.id, f.name]));
  const at = (r) => `${r.name}@${r.parentId === null ? 'top' : names.get(r.parentId) ?? '?'}`;
  return { folders: libraryFolders.map(at).sort(), clips: libraryClips.map(at).sort() };
}

/** Two collaborators, A and B, on one new cloud project, each on a page; A's page first. */
const twoMembers = () => openTwoMembers(session, cloud, { name: 'Folders', ready: answerDialogs });

/**
 * Keeps a member's page off the sync service while `blocked.on`, also across reloads: its sync
 * socket is closed as soon as it opens. Connections made afterwards reach the service.
 */
async function blockable({ page }) {
  const blocked = { on: false };
  await page.context().routeWebSocket(/\/sync/, (ws) => {
    if (blocked.on) ws.close();
    else ws.connectToServer();
  });
  return blocked;
}

/**
 * Writes the library `folders` and `clips` (records without ids: `parent` names the parent
 * folder's key) into the first page as one collaborator's update, and waits until every page
 * holds it (`{a, b}`, or a list of pages).
 */
async function seed(pages, folders, clips = []) {
  const [first, ...rest] = Array.isArray(pages) ? pages : [pages.a, pages.b];
  const doc = new Y.Doc();
  Y.applyUpdate(doc, new Uint8Array(await first.page.evaluate(() => window.__veltoTest.remoteState())));
  const since = Y.encodeStateVector(doc);
  doc.transact(() => {
    doc.getArray('libraryFolders').push(folders.map(({ key, name, parent }) => ({ id: key, name, parentId: parent ?? null })));
    doc.getArray('libraryClips').push(clips.map(({ key, name, parent }) => ({ id: key, assetId: 'h', name, inSeconds: 0, outSeconds: 2, parentId: parent ?? null })));
  });
  await first.page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(doc, since)]);
  for (const { page } of rest) {
    await page.waitForFunction(([f, c]) => window.__veltoTest.mirror.library.folders.length === f && window.__veltoTest.mirror.library.clips.length === c, [folders.length, clips.length], { timeout: 60000 });
  }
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
        const kept = { folders: ['G@top', 'H@top'], clips: ['k@top'] };
        const doc = await convergedUntil((d) => isDeepStrictEqual(where(d), kept), a, b);
        assert.deepEqual(where(doc), kept);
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

describe('the last two records of a folder removed by two members who both reload before they sync', () => {
  for (const first of [0, 1]) {
    it(`what the folder held goes on both pages (${first ? 'B' : 'A'} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        const gates = [await blockable(a), await blockable(b)];
        // The socket routed from now on: each page connects again.
        for (const { page } of [a, b]) {
          await page.evaluate(() => (window.__veltoTest.cutSync(), window.__veltoTest.restoreSync()));
          await page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online');
        }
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
        for (const [{ page }, folder] of [[a, 'G'], [b, 'H']]) {
          await shows(page, { folders: ['G (1 item)', 'H (1 item)'], clips: ['k'] }, 'set up');
          await folderTile(libraryPanel(page), folder).dblclick();
          await shows(page, { folders: ['D (2 items)'], clips: [] }, `${folder} opened`);
        }
        for (const gate of gates) gate.on = true;
        for (const { page } of [a, b]) await page.evaluate(() => window.__veltoTest.cutSync());
        for (const { page } of [a, b]) {
          await removeTile(folderTile(libraryPanel(page), 'D'));
          await shows(page, { folders: [], clips: [] }, 'removed a record of D');
          await page.evaluate(() => window.__veltoTest.whenStored());
          await page.reload();
          await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
          const left = page === a.page ? ['G (0 items)', 'H (1 item)'] : ['G (1 item)', 'H (0 items)'];
          await shows(page, { folders: left, clips: ['k'] }, 'reloaded, offline');
        }
        const order = first === 0 ? [[a, gates[0]], [b, gates[1]]] : [[b, gates[1]], [a, gates[0]]];
        for (const [{ page }, gate] of order) {
          gate.on = false;
          await page.evaluate(() => (window.__veltoTest.cutSync(), window.__veltoTest.restoreSync()));
          await page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online');
        }
        const kept = { folders: ['G@top', 'H@top'], clips: ['k@top'] };
        const doc = await convergedUntil((d) => isDeepStrictEqual(where(d), kept), a, b);
        assert.deepEqual(where(doc), kept);
        for (const { page } of [a, b]) await shows(page, { folders: ['G (0 items)', 'H (0 items)'], clips: ['k'] }, 'nothing of D left at the top level');
      } finally {
        await members.close();
      }
    });
  }
});

describe('a folder moved while a collaborator changes what it holds', () => {
  /** Both pages show `want` at the top level, and after opening each folder of `inside`, what it shows. */
  async function bothShow(members, top, inside = []) {
    for (const { page } of [members.a, members.b]) {
      const panel = libraryPanel(page);
      if (await crumb(panel, 'Library').count()) await crumb(panel, 'Library').click();
      await shows(page, top, 'the top level');
      for (const [path, want] of inside) {
        await crumb(panel, 'Library').count().then((n) => (n ? crumb(panel, 'Library').click() : undefined));
        for (const name of path) await folderTile(panel, name).dblclick();
        await shows(page, want, `inside ${path.join('/')}`);
      }
    }
  }

  for (const first of [0, 1]) {
    const who = first ? 'B' : 'A';
    it(`two members move one folder to two places: what it holds is there once (${who} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        await seed(members, [
          { key: 'G', name: 'G' },
          { key: 'H', name: 'H' },
          { key: 'F', name: 'F' },
          { key: 'Sub', name: 'Sub', parent: 'F' },
        ], [
          { key: 'f1', name: 'f1', parent: 'F' },
          { key: 'f2', name: 'f2', parent: 'F' },
          { key: 's1', name: 's1', parent: 'Sub' },
        ]);
        for (const { page } of [a, b]) await shows(page, { folders: ['G (0 items)', 'H (0 items)', 'F (3 items)'], clips: [] }, 'set up');
        await apart([a, b], async () => {
          await folderTile(libraryPanel(a.page), 'F').dragTo(folderTile(libraryPanel(a.page), 'G'));
          await shows(a.page, { folders: ['G (1 item)', 'H (0 items)'], clips: [] }, 'A moved F into G');
          await folderTile(libraryPanel(b.page), 'F').dragTo(folderTile(libraryPanel(b.page), 'H'));
          await shows(b.page, { folders: ['G (0 items)', 'H (1 item)'], clips: [] }, 'B moved F into H');
        }, first);
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), {
          folders: ['F@G', 'F@H', 'G@top', 'H@top', 'Sub@F'],
          clips: ['f1@F', 'f2@F', 's1@Sub'],
        });
        const inF = { folders: ['Sub (1 item)'], clips: ['f1', 'f2'] };
        await bothShow(members, { folders: ['G (1 item)', 'H (1 item)'], clips: [] }, [[['G', 'F'], inF], [['H', 'F'], inF], [['H', 'F', 'Sub'], { folders: [], clips: ['s1'] }]]);
      } finally {
        await members.close();
      }
    });

    it(`thumbnails written into a folder's clips while a collaborator moves it: each clip once (${who} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        const names = Array.from({ length: 20 }, (_, i) => `t${i}`);
        await seed(members, [{ key: 'G', name: 'G' }, { key: 'F', name: 'F' }], names.map((n) => ({ key: n, name: n, parent: 'F' })));
        for (const { page } of [a, b]) await shows(page, { folders: ['G (0 items)', 'F (20 items)'], clips: [] }, 'set up');
        await apart([a, b], async () => {
          // A's page writes a thumbnail into each clip of F, as an import or the backfill does.
          await a.page.evaluate((names) => {
            for (const id of names) window.__veltoTest.actions.library.setClipThumbnail(id, 'data:image/jpeg;base64,/9j/');
          }, names);
          await folderTile(libraryPanel(b.page), 'F').dragTo(folderTile(libraryPanel(b.page), 'G'));
          await shows(b.page, { folders: ['G (1 item)'], clips: [] }, 'B moved F into G');
        }, first);
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), { folders: ['F@G', 'G@top'], clips: names.map((n) => `${n}@F`).sort() });
        assert.ok(doc.libraryClips.every((c) => c.thumbnail === 'data:image/jpeg;base64,/9j/'), 'every clip keeps its thumbnail');
        // The grid draws the rows in view only: the tile counts what F holds.
        await bothShow(members, { folders: ['G (1 item)'], clips: [] }, [[['G'], { folders: ['F (20 items)'], clips: [] }]]);
      } finally {
        await members.close();
      }
    });

    it(`a clip deleted, one renamed and one moved out while a collaborator moves their folder: each as left, once (${who} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        await seed(members, [{ key: 'G', name: 'G' }, { key: 'F', name: 'F' }], [
          { key: 'gone', name: 'gone', parent: 'F' },
          { key: 'renamed', name: 'renamed', parent: 'F' },
          { key: 'out', name: 'out', parent: 'F' },
          { key: 'kept', name: 'kept', parent: 'F' },
        ]);
        await folderTile(libraryPanel(b.page), 'F').dblclick();
        await shows(b.page, { folders: [], clips: ['gone', 'renamed', 'out', 'kept'] }, 'B opened F');
        await apart([a, b], async () => {
          await folderTile(libraryPanel(a.page), 'F').dragTo(folderTile(libraryPanel(a.page), 'G'));
          await shows(a.page, { folders: ['G (1 item)'], clips: [] }, 'A moved F into G');
          const panel = libraryPanel(b.page);
          await clipCard(panel, 'gone').hover();
          await clipCard(panel, 'gone').locator('.browser-card__remove').click();
          await b.page.evaluate(() => window.__veltoTest.actions.library.updateClip('renamed', { name: 'Renamed' }));
          await clipCard(panel, 'out').dragTo(crumb(panel, 'Library'));
          await shows(b.page, { folders: [], clips: ['Renamed', 'kept'] }, 'B changed the clips of F');
        }, first);
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), { folders: ['F@G', 'G@top'], clips: ['Renamed@F', 'kept@F', 'out@top'] });
        await bothShow(members, { folders: ['G (1 item)'], clips: ['out'] }, [[['G', 'F'], { folders: [], clips: ['Renamed', 'kept'] }]]);
      } finally {
        await members.close();
      }
    });
  }
});

describe('a loop of folders made by two members moving two folders into each other', () => {
  /** F holds Sub (with s1), G holds g1, H stays apart; A drags F into G while B drags G into F. */
  async function loop(members, first) {
    const { a, b } = members;
    await seed(members, [
      { key: 'F', name: 'F' },
      { key: 'G', name: 'G' },
      { key: 'H', name: 'H' },
      { key: 'Sub', name: 'Sub', parent: 'F' },
    ], [
      { key: 's1', name: 's1', parent: 'Sub' },
      { key: 'g1', name: 'g1', parent: 'G' },
    ]);
    for (const { page } of [a, b]) await shows(page, { folders: ['F (1 item)', 'G (1 item)', 'H (0 items)'], clips: [] }, 'set up');
    await apart([a, b], async () => {
      await folderTile(libraryPanel(a.page), 'F').dragTo(folderTile(libraryPanel(a.page), 'G'));
      await shows(a.page, { folders: ['G (2 items)', 'H (0 items)'], clips: [] }, 'A moved F into G');
      await folderTile(libraryPanel(b.page), 'G').dragTo(folderTile(libraryPanel(b.page), 'F'));
      await shows(b.page, { folders: ['F (2 items)', 'H (0 items)'], clips: [] }, 'B moved G into F');
    }, first);
    assert.deepEqual(where(await converged(a, b)), { folders: ['F@G', 'G@F', 'H@top', 'Sub@F'], clips: ['g1@G', 's1@Sub'] });
  }

  for (const first of [0, 1]) {
    const who = first ? 'B' : 'A';
    it(`both pages show one tree, and removing a folder takes what it showed inside (${who} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        await loop(members, first);
        // The loop is cut at F on both pages: F at the top holding G and Sub, with a crumb to take F out.
        for (const { page } of [a, b]) {
          await shows(page, { folders: ['F (2 items)', 'H (0 items)'], clips: [] }, 'the loop cut at F');
          assert.deepEqual(await libraryPanel(page).locator('.browser-panel__crumb').allTextContents(), ['Library']);
          await folderTile(libraryPanel(page), 'F').dblclick();
          await shows(page, { folders: ['G (1 item)', 'Sub (1 item)'], clips: [] }, 'inside F');
        }
        // A removes G, shown inside F: G and g1 go; F, Sub and s1 stay.
        await removeTile(folderTile(libraryPanel(a.page), 'G'));
        await shows(a.page, { folders: ['Sub (1 item)'], clips: [] }, 'A removed G');
        const doc = await converged(a, b);
        assert.deepEqual(where(doc).clips, ['s1@Sub']);
        assert.deepEqual(where(doc).folders.filter((f) => !f.startsWith('F@')), ['H@top', 'Sub@F']);
        for (const { page } of [a, b]) {
          await shows(page, { folders: ['Sub (1 item)'], clips: [] }, 'F still holds Sub');
          await crumb(libraryPanel(page), 'Library').click();
          await shows(page, { folders: ['F (1 item)', 'H (0 items)'], clips: [] }, 'F at the top level');
        }
      } finally {
        await members.close();
      }
    });

    it(`dragging folders of the loop to the top level and onto another folder moves them (${who} syncs first)`, { timeout: 180000 }, async () => {
      const members = await twoMembers();
      const { a, b } = members;
      try {
        await loop(members, first);
        const panel = libraryPanel(a.page);
        // F, shown at the top level, onto the top level's crumb: the loop is gone from the document.
        await folderTile(panel, 'F').dragTo(crumb(panel, 'Library'));
        assert.deepEqual(where(await converged(a, b)).folders, ['F@top', 'G@F', 'H@top', 'Sub@F']);
        for (const { page } of [a, b]) {
          await shows(page, { folders: ['F (2 items)', 'H (0 items)'], clips: [] }, 'F at the top level for good');
          assert.equal(await libraryPanel(page).locator('.browser-panel__crumb').count(), 0);
        }
        // G out of F to the top level, then onto H.
        await folderTile(panel, 'F').dblclick();
        await folderTile(panel, 'G').dragTo(crumb(panel, 'Library'));
        await shows(a.page, { folders: ['Sub (1 item)'], clips: [] }, 'G taken out of F');
        await crumb(panel, 'Library').click();
        await folderTile(panel, 'G').dragTo(folderTile(panel, 'H'));
        const doc = await converged(a, b);
        assert.deepEqual(where(doc), { folders: ['F@top', 'G@H', 'H@top', 'Sub@F'], clips: ['g1@G', 's1@Sub'] });
        for (const { page } of [a, b]) await shows(page, { folders: ['F (1 item)', 'H (1 item)'], clips: [] }, 'two trees apart');
      } finally {
        await members.close();
      }
    });
  }
});

describe('a removal settled while a page that has not seen it holds a move', () => {
  // G, H, F{f1 f2, S{s1 s2 s3, T{t1 t2 t3}}, M{m1}} and the clip x at the top level.
  const folders = [
    { key: 'G', name: 'G' },
    { key: 'H', name: 'H' },
    { key: 'F', name: 'F' },
    { key: 'S', name: 'S', parent: 'F' },
    { key: 'T', name: 'T', parent: 'S' },
    { key: 'M', name: 'M', parent: 'F' },
  ];
  const clips = [
    ...['f1', 'f2'].map((key) => ({ key, name: key, parent: 'F' })),
    ...['s1', 's2', 's3'].map((key) => ({ key, name: key, parent: 'S' })),
    ...['t1', 't2', 't3'].map((key) => ({ key, name: key, parent: 'T' })),
    { key: 'm1', name: 'm1', parent: 'M' },
    { key: 'x', name: 'x' },
  ];
  const inT = ['t1@T', 't2@T', 't3@T', 'x@top'];
  /** What the moves keep: F moved into G whole, or S moved out whole (the rest of F gone). */
  const outcomes = {
    'F onto G': {
      doc: { folders: ['F@G', 'G@top', 'H@top', 'M@F', 'S@F', 'T@S'], clips: ['f1@F', 'f2@F', 'm1@M', 's1@S', 's2@S', 's3@S', ...inT] },
      shown: [[[], { folders: ['G (1 item)', 'H (0 items)'], clips: ['x'] }], [['G', 'F'], { folders: ['S (4 items)', 'M (1 item)'], clips: ['f1', 'f2'] }], [['G', 'F', 'S', 'T'], { folders: [], clips: ['t1', 't2', 't3'] }]],
    },
    'S out': {
      doc: { folders: ['G@top', 'H@top', 'S@top', 'T@S'], clips: ['s1@S', 's2@S', 's3@S', ...inT] },
      shown: [[[], { folders: ['G (0 items)', 'H (0 items)', 'S (4 items)'], clips: ['x'] }], [['S', 'T'], { folders: [], clips: ['t1', 't2', 't3'] }]],
    },
  };
  // Each shape: the pages (a letter per member), the page that moves while cut off (and what),
  // the remover, the pages that come back in that order; `signedOut`: the remover logs out
  // before and signs in again when it comes back.
  const shapes = [
    { name: 'three members: A cut off drags F onto G, B removes F, C online, A reconnects', pages: ['A', 'B', 'C'], mover: 'A', move: 'F onto G', remover: 'B', back: ['A'] },
    { name: 'A on two pages: A1 cut off drags F onto G, B removes F, A2 online, A1 reconnects', pages: ['A1', 'A2', 'B'], mover: 'A1', move: 'F onto G', remover: 'B', back: ['A1'] },
    { name: 'B cut off drags S out, A removes F, C online, B reconnects', pages: ['A', 'B', 'C'], mover: 'B', move: 'S out', remover: 'A', back: ['B'] },
    { name: 'B and C cut off, B drags S out, A removes F, C reconnects before B', pages: ['A', 'B', 'C'], mover: 'B', move: 'S out', remover: 'A', cut: ['C'], back: ['C', 'B'] },
    { name: 'B and C cut off, B drags S out, A removes F, B reconnects before C', pages: ['A', 'B', 'C'], mover: 'B', move: 'S out', remover: 'A', cut: ['C'], back: ['B', 'C'] },
    { name: "B1 cut off drags S out, A removes F, B's second page online, B1 reconnects", pages: ['A', 'B1', 'B2'], mover: 'B1', move: 'S out', remover: 'A', back: ['B1'] },
    { name: 'A logged out removes F while B cut off has dragged S out; A signs in again, then B reconnects', pages: ['A', 'B'], mover: 'B', move: 'S out', remover: 'A', signedOut: true, back: ['A', 'B'] },
    { name: 'A logged out removes F while B cut off has dragged S out; B reconnects, then A signs in again', pages: ['A', 'B'], mover: 'B', move: 'S out', remover: 'A', signedOut: true, back: ['B', 'A'] },
  ];

  /** Logs the page out, or in as `user`, through the Account panel. */
  async function account(page, user) {
    await openPanel(page, 'Account');
    if (user) {
      await page.locator('.account__form input[type=email]').fill(user.email);
      await page.locator('.account__form input[type=password]').fill('password');
      await page.locator('.account__form button[type=submit]').click();
    } else {
      await page.locator('.account__link-btn', { hasText: 'Log out' }).click();
      await page.locator('.panel__backdrop').click({ position: { x: 5, y: 5 } });
    }
    await page.waitForSelector('.panel__panel', { state: 'detached' });
  }

  for (const shape of shapes) {
    it(shape.name, { timeout: 180000 }, async () => {
      const project = await members(session, cloud, { name: 'Settle', pages: shape.pages, ready: answerDialogs });
      const all = Object.values(project.pages);
      const at = (label) => project.pages[label].page;
      try {
        await seed(all, folders, clips);
        const mover = libraryPanel(at(shape.mover));
        if (shape.move === 'S out') await folderTile(mover, 'F').dblclick();
        if (shape.signedOut) {
          await account(at(shape.remover), null);
          await at(shape.remover).waitForFunction(() => window.__veltoTest.syncStatus() === 'offline');
        }
        for (const label of [shape.mover, ...(shape.cut ?? [])]) await at(label).evaluate(() => window.__veltoTest.cutSync());
        if (shape.move === 'F onto G') await folderTile(mover, 'F').dragTo(folderTile(mover, 'G'));
        else await folderTile(mover, 'S').dragTo(crumb(mover, 'Library'));
        await shows(at(shape.mover), shape.move === 'F onto G' ? { folders: ['G (1 item)', 'H (0 items)'], clips: ['x'] } : { folders: ['M (1 item)'], clips: ['f1', 'f2'] }, 'moved');
        await removeTile(folderTile(libraryPanel(at(shape.remover)), 'F'));
        await shows(at(shape.remover), { folders: ['G (0 items)', 'H (0 items)'], clips: ['x'] }, 'removed F');
        // The pages online have the removal (and settle what they may) before anyone comes back.
        const online = shape.pages.filter((l) => l !== shape.mover && !(shape.cut ?? []).includes(l) && !(shape.signedOut && l === shape.remover));
        for (const label of online) await at(label).waitForFunction(() => !window.__veltoTest.mirror.library.folders.some((f) => f.id === 'F'));
        await new Promise((r) => setTimeout(r, 500));
        for (const label of shape.back) {
          if (shape.signedOut && label === shape.remover) await account(at(label), project.users[label[0]].user);
          else await at(label).evaluate(() => window.__veltoTest.restoreSync());
          await at(label).waitForFunction(() => window.__veltoTest.syncStatus() === 'online');
          await new Promise((r) => setTimeout(r, 500));
        }
        const { doc, shown: places } = outcomes[shape.move];
        assert.deepEqual(where(await converged(all)), doc);
        for (const { page } of all) {
          // Every mark settled and dropped.
          await page.waitForFunction(() => (window.__veltoTest.documents().remote.libraryRemovals ?? []).length === 0);
          const panel = libraryPanel(page);
          for (const [path, want] of places) {
            if (await crumb(panel, 'Library').count()) await crumb(panel, 'Library').click();
            for (const name of path) await folderTile(panel, name).dblclick();
            await shows(page, want, `inside ${path.join('/') || 'the top level'}`);
          }
        }
      } finally {
        await project.close();
      }
    });
  }
});

describe('thumbnails the pages make of the clips of a folder being removed', () => {
  /** The page's thumbnails are made at once, or held (localStorage "test_hold_thumbnails") until released. */
  const thumbnails = (context) =>
    context.addInitScript(() => {
      const setup = window.__veltoFakeSetup;
      window.__veltoFakeSetup = (fake) => {
        setup?.(fake);
        fake.respond('generate_thumbnail', () => ({ width: 4, height: 4, rgbaBase64: btoa(String.fromCharCode(255, 0, 0, 255).repeat(16)) }));
        if (localStorage.getItem('test_hold_thumbnails')) fake.hold('generate_thumbnail');
      };
    });
  /** The media file the clips are cut from, on this page's machine (its own thumbnail made). */
  const addSource = (page) =>
    page.evaluate(() =>
      window.__veltoTest.addAsset({
        id: 'a1', name: 'a.mp4', type: 'video', duration: 10, fps: 30, width: 4, height: 4, path: '/media/a.mp4',
        hasAudio: false, hash: 'h', parentId: null, thumbnail: 'data:image/jpeg;base64,AA',
      }),
    );
  const inF = (n) => Array.from({ length: n }, (_, i) => ({ key: `c${i}`, name: `c${i}`, parent: 'F' }));
  /** Reloads the page and waits until its project has loaded. */
  async function reload(page) {
    await page.evaluate(() => window.__veltoTest.whenStored());
    await page.reload();
    await page.waitForFunction(() => window.__veltoTest?.mirror.library.folders.length > 0);
  }

  it("one member: F removed while the page's backfill writes its 10 thumbnails; no clip comes back", { timeout: 180000 }, async () => {
    const project = await members(session, cloud, { name: 'Backfill', pages: ['A'], prepare: thumbnails, ready: answerDialogs });
    const { page } = project.pages.A;
    try {
      await seed([project.pages.A], [{ key: 'F', name: 'F' }], inF(10));
      await addSource(page);
      await page.evaluate(() => localStorage.setItem('test_hold_thumbnails', '1'));
      await reload(page);
      // The backfill waits for the first clip's thumbnail while F is removed.
      await page.waitForFunction(() => window.__veltoFake.callsOf('generate_thumbnail').length === 1);
      await removeTile(folderTile(libraryPanel(page), 'F'));
      await shows(page, { folders: [], clips: [] }, 'F removed');
      await page.evaluate(() => window.__veltoFake.release('generate_thumbnail', { width: 4, height: 4, rgbaBase64: btoa(String.fromCharCode(255, 0, 0, 255).repeat(16)) }));
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      assert.deepEqual(where(await library(page)), { folders: [], clips: [] });
      await shows(page, { folders: [], clips: [] }, 'nothing of F back');
    } finally {
      await project.close();
    }
  });

  it("a collaborator's page reopened offline backfills F's 30 clips while B removes F: none is left on either page", { timeout: 180000 }, async () => {
    const project = await members(session, cloud, { name: 'Backfill', pages: ['A', 'B'], prepare: thumbnails, ready: answerDialogs });
    const { A: a, B: b } = project.pages;
    try {
      await seed([a, b], [{ key: 'F', name: 'F' }], inF(30));
      await addSource(a.page);
      const gate = await blockable(a);
      gate.on = true;
      await reload(a.page);
      await a.page.waitForFunction(() => (window.__veltoTest.documents().remote.libraryClips ?? []).filter((c) => c.thumbnail).length === 30);
      await removeTile(folderTile(libraryPanel(b.page), 'F'));
      await shows(b.page, { folders: [], clips: [] }, 'B removed F');
      gate.on = false;
      await a.page.evaluate(() => (window.__veltoTest.cutSync(), window.__veltoTest.restoreSync()));
      await a.page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online');
      assert.deepEqual(where(await converged([a, b])), { folders: [], clips: [] });
      for (const { page } of [a, b]) await shows(page, { folders: [], clips: [] }, 'nothing of F on either page');
    } finally {
      await project.close();
    }
  });
});
