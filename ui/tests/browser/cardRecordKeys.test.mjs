// A card stands for one record of the document: a click lights that card alone and Delete, F2 and
// a drag act on its record, where another record of its id is shown beside it (two members who
// changed one clip, folder, timeline entry or media asset at once); a selection stays with the
// record it was made on and goes with it, never passing to another record of its id; and a card
// keeps its element while its record is replaced, so a click or a drag begun on it completes.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import * as Y from 'yjs';
import { openPage, serveAndLaunch, testDist, until } from './harness.mjs';
import { allHold, answerDialogs, noPageErrors, offline, startCloudService, twoMembers as openTwoMembers } from './cloudHarness.mjs';
import { clipCard, folderTile, libraryPanel, mediaPanel } from './cardLocators.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const timelineCards = (page) => libraryPanel(page).locator('.library-timeline');
/** Whether each card matched is drawn as selected (`cls`: the class that shows it). */
const lit = (cards, cls = 'selected') => cards.evaluateAll((els, cls) => els.map((e) => e.classList.contains(cls)), cls);

/** Two members on one cloud project, each on a page of their own, both online; a prompt takes `page.answer`. */
async function twoMembers() {
  const { a, b, close } = await openTwoMembers(session, cloud, { name: 'Keys', ready: answerDialogs });
  return { a: a.page, b: b.page, close };
}

/** The shared document's library: clips as [name, folder name or null], folders as [name, parent name or null]. */
const libraryOf = (page) =>
  page.evaluate(() => {
    const { libraryFolders = [], libraryClips = [] } = window.__veltoTest.documents().remote;
    const folderName = (id) => (id === null || id === undefined ? null : (libraryFolders.find((f) => f.id === id)?.name ?? id));
    return {
      clips: libraryClips.map((c) => [c.name, folderName(c.parentId)]),
      folders: libraryFolders.map((f) => [f.name, folderName(f.parentId)]),
    };
  });
const entryNames = (page) => page.evaluate(() => (window.__veltoTest.documents().remote.timelines ?? []).map((t) => t.name));

/** Renames a library clip through its card: opened by a double-click, saved in the clip editor. */
async function renameClip(page, name, to) {
  await clipCard(libraryPanel(page), name).dblclick();
  const input = page.locator('.media__clip-name');
  await input.waitFor();
  await input.fill(to);
  await page.locator('.media__clip-create-btn').click();
  await page.locator('.media__clip-creator').waitFor({ state: 'detached' });
  await page.locator('.bottom-nav__item', { hasText: 'Edit' }).click();
  await libraryPanel(page).waitFor();
}

describe('a card of one of two records of an id', () => {
  it('a clip renamed by both members at once: a click on "shot A" lights that card alone and Delete removes its record alone', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      await a.evaluate(() => window.__veltoTest.actions.library.addClip({ assetId: 'h', name: 'shot', inSeconds: 0, outSeconds: 4, parentId: null }));
      for (const page of pages) await clipCard(libraryPanel(page), 'shot').waitFor();

      await offline(pages, async () => {
        await renameClip(a, 'shot', 'shot A');
        await renameClip(b, 'shot', 'shot B');
      });
      const lib = await allHold(pages, libraryOf, (l) => l.clips.length === 2, 'both records on both pages');
      assert.deepEqual(lib.clips.map(([n]) => n).sort(), ['shot A', 'shot B']);
      const panel = libraryPanel(b);
      for (const name of ['shot A', 'shot B']) await clipCard(panel, name).waitFor();

      // B clicks the card "shot A": it alone lights up.
      await clipCard(panel, 'shot A').click();
      assert.deepEqual(await lit(clipCard(panel, 'shot A')), [true]);
      assert.deepEqual(await lit(clipCard(panel, 'shot B')), [false]);

      // Delete removes that record; A's page loses it too, and "shot B" stays on both.
      await b.keyboard.press('Delete');
      const left = await allHold(pages, libraryOf, (l) => l.clips.length === 1, 'one record deleted');
      assert.deepEqual(left.clips, [['shot B', null]]);
      for (const page of pages) {
        await until(() => libraryPanel(page).locator('.library-clip .browser-card__name').allTextContents(), (n) => isDeepStrictEqual(n, ['shot B']), 'the card left');
        noPageErrors(page);
      }
    } finally {
      await close();
    }
  });

  it('a clip selected on B whose record A removed while cut off, moving the other record of its id in beside it: nothing lit, and Delete removes nothing', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      // Two records of clip x, ordered [X2, Y, X1, P, Z], X1 in folder G.
      await a.evaluate(() => {
        const T = window.__veltoTest;
        T.actions.library.addFolder('G', null);
        const g = T.documents().remote.libraryFolders[0].id;
        const clip = (id, name, parentId = null) => ({ id, assetId: 'h', name, inSeconds: 0, outSeconds: 4, parentId });
        T.addLibraryClips([clip('x', 'X2'), clip('y', 'Y'), clip('x', 'X1', g), clip('p', 'P'), clip('z', 'Z')]);
      });
      await allHold(pages, libraryOf, (l) => l.clips.length === 5, 'the five records on both pages');
      // B selects X1 in G.
      const panelB = libraryPanel(b);
      await folderTile(panelB, 'G').dblclick();
      await clipCard(panelB, 'X1').click();
      assert.deepEqual(await lit(clipCard(panelB, 'X1')), [true]);

      // A, cut off, deletes X1, then drags X2 and P together into G; A reconnects.
      await a.evaluate(() => window.__veltoTest.cutSync());
      const panelA = libraryPanel(a);
      await folderTile(panelA, 'G').dblclick();
      await clipCard(panelA, 'X1').hover();
      await clipCard(panelA, 'X1').locator('.browser-card__remove').click();
      await clipCard(panelA, 'X1').waitFor({ state: 'detached' });
      await panelA.locator('.browser-panel__crumb', { hasText: 'Library' }).click();
      await clipCard(panelA, 'X2').click();
      await clipCard(panelA, 'P').click({ modifiers: ['Control'] });
      await clipCard(panelA, 'X2').dragTo(folderTile(panelA, 'G'));
      await a.evaluate(() => window.__veltoTest.restoreSync());
      const moved = [['Y', null], ['X2', 'G'], ['P', 'G'], ['Z', null]];
      await allHold(pages, libraryOf, (l) => isDeepStrictEqual(l.clips, moved), 'X1 gone, X2 and P in G on both pages');

      // B's selection named X1 alone: no card of G is lit, and Delete removes nothing.
      await until(() => panelB.locator('.library-clip .browser-card__name').allTextContents(), (n) => isDeepStrictEqual(n, ['X2', 'P']), 'X2 and P shown in G on B');
      assert.deepEqual(await lit(panelB.locator('.library-clip')), [false, false]);
      await b.keyboard.press('Delete');
      // A folder B adds after the Delete reaches A: whatever the Delete wrote has reached it too.
      await b.evaluate(() => window.__veltoTest.actions.library.addFolder('after', null));
      const after = await allHold(pages, libraryOf, (l) => l.folders.length === 2, 'the folder added after the Delete on both pages');
      assert.deepEqual(after.clips, moved);
      for (const page of pages) noPageErrors(page);
    } finally {
      await close();
    }
  });

  it('a folder moved into G by both members at once: a click lights one tile and Delete removes that record alone', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      await a.evaluate(() => {
        const { library } = window.__veltoTest.actions;
        library.addFolder('F', null);
        library.addFolder('G', null);
      });
      for (const page of pages) await folderTile(libraryPanel(page), 'F').waitFor();

      await offline(pages, async () => {
        for (const page of pages) await folderTile(libraryPanel(page), 'F').dragTo(folderTile(libraryPanel(page), 'G'));
      });
      const folders = (l) => [...l.folders].sort();
      await allHold(pages, libraryOf, (l) => isDeepStrictEqual(folders(l), [['F', 'G'], ['F', 'G'], ['G', null]]), 'two records of F in G on both pages');

      const panel = libraryPanel(b);
      await folderTile(panel, 'G').dblclick();
      await until(() => lit(folderTile(panel, 'F')), (s) => s.length === 2, 'two tiles of F');
      await folderTile(panel, 'F').nth(1).click();
      assert.deepEqual(await lit(folderTile(panel, 'F')), [false, true]);

      // Delete (confirmed) removes the record of the tile clicked; the other stays.
      await b.keyboard.press('Delete');
      await allHold(pages, libraryOf, (l) => isDeepStrictEqual(folders(l), [['F', 'G'], ['G', null]]), 'one record of F deleted');
      await until(() => lit(folderTile(panel, 'F')), (s) => isDeepStrictEqual(s, [false]), 'one tile left, not selected');
      for (const page of pages) noPageErrors(page);
    } finally {
      await close();
    }
  });

  it('media pool: of two records of one asset, a click lights the card clicked alone', { timeout: 120000 }, async () => {
    const cfg = { projects: [{ id: 'p1', name: 'Keys', backendProjectId: null }], activeProjectId: 'p1' };
    const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
    try {
      await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
      await page.evaluate(() => window.__veltoTest.ready());
      // Two records of one id, as two windows that each wrote a thumbnail leave them.
      await page.evaluate(() => {
        const T = window.__veltoTest;
        for (const thumbnail of ['data:image/png;base64,b25l', 'data:image/png;base64,dHdv']) {
          T.addAsset({ id: 'asset-1', name: 'a.mp4', type: 'video', duration: 10, path: '/m/a.mp4', hash: 'h-a', hasAudio: false, parentId: null, thumbnail });
        }
      });
      await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
      const cards = mediaPanel(page).locator('.media-asset');
      await until(() => cards.count(), (n) => n === 2, 'two cards');
      await cards.nth(1).click();
      assert.deepEqual(await lit(cards, 'active'), [false, true]);
      await page.locator('.media__clip-creator').waitFor();
      await cards.nth(0).click();
      assert.deepEqual(await lit(cards, 'active'), [true, false], 'the other record picked');
      await cards.nth(0).click();
      assert.deepEqual(await lit(cards, 'active'), [false, false], 'a second click clears the selection');
      noPageErrors(page);
    } finally {
      await context.close();
    }
  });
});

describe('a selection of one of two entries of a timeline', () => {
  /** Two entries of timeline Cut on both pages, left by both members renaming it at once. */
  async function doubledTimeline(a, b) {
    const pages = [a, b];
    await a.evaluate(() => window.__veltoTest.actions.timeline.addTimeline('Cut'));
    for (const page of pages) await timelineCards(page).filter({ hasText: 'Cut' }).waitFor();
    await offline(pages, async () => {
      for (const [page, name] of [[a, 'Cut A'], [b, 'Cut B']]) {
        page.answer = name;
        await timelineCards(page).filter({ hasText: 'Cut' }).click();
        await page.keyboard.press('F2');
        await timelineCards(page).filter({ hasText: name }).waitFor();
      }
    });
    const names = await allHold(pages, entryNames, (n) => n.length === 3, 'both entries on both pages');
    for (const page of pages) await until(() => timelineCards(page).count(), (n) => n === 3, 'three cards');
    // The pages' own selections from the renames are cleared by a click on Main.
    for (const page of pages) await timelineCards(page).nth(0).click();
    return names;
  }

  it('goes when a collaborator removes that entry: the other entry does not show selected, and Delete and F2 do nothing', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      const [, first, second] = await doubledTimeline(a, b);
      // B selects the first entry's card; A removes that entry through its own card.
      await timelineCards(b).nth(1).click();
      assert.deepEqual(await lit(timelineCards(b)), [false, true, false]);
      await timelineCards(a).nth(1).hover();
      await timelineCards(a).nth(1).locator('.browser-card__remove').click();
      assert.deepEqual(await allHold(pages, entryNames, (n) => n.length === 2, 'the first entry removed'), ['Main', second]);
      await until(() => lit(timelineCards(b)), (s) => s.length === 2, 'its card gone on B');
      assert.deepEqual(await lit(timelineCards(b)), [false, false], 'nothing selected on B');
      assert.notEqual(first, second);

      // Delete and F2 on B act on nothing.
      let asked = false;
      b.once('dialog', () => (asked = true));
      b.answer = 'Renamed';
      await b.keyboard.press('F2');
      await b.keyboard.press('Delete');
      assert.deepEqual(await entryNames(b), ['Main', second]);
      assert.equal(asked, false);
      for (const page of pages) noPageErrors(page);
    } finally {
      await close();
    }
  });

  it('stays when a collaborator removes the other entry: Delete then removes the entry selected', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      const [, , second] = await doubledTimeline(a, b);
      // B selects the second entry's card; A removes the first entry.
      await timelineCards(b).nth(2).click();
      await timelineCards(a).nth(1).hover();
      await timelineCards(a).nth(1).locator('.browser-card__remove').click();
      await allHold(pages, entryNames, (n) => n.length === 2, 'the first entry removed');
      await until(() => lit(timelineCards(b)), (s) => isDeepStrictEqual(s, [false, true]), 'the second entry still selected on B');
      assert.match(await timelineCards(b).nth(1).textContent(), new RegExp(second));
      await b.keyboard.press('Delete');
      assert.deepEqual(await allHold(pages, entryNames, (n) => n.length === 1, 'the selected entry removed'), ['Main']);
      for (const page of pages) noPageErrors(page);
    } finally {
      await close();
    }
  });
});

describe('a card whose record is replaced between press and release', () => {
  const cfg = { projects: [{ id: 'p1', name: 'Keys', backendProjectId: null }], activeProjectId: 'p1' };
  async function openLocal() {
    const opened = await openPage(session.browser, session.server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
    await opened.page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
    await opened.page.evaluate(() => window.__veltoTest.ready());
    return opened;
  }
  /** Presses the primary button over the middle of `target`. */
  async function pressOn(page, target) {
    const box = await target.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    return box;
  }
  const PICTURE = 'data:image/png;base64,bmV3';
  /** Applies to the page's shared document what `write` does to a collaborator's copy of it, as one update. */
  async function collaboratorWrites(page, write) {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
    const since = Y.encodeStateVector(doc);
    doc.transact(() => write(doc));
    await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(doc, since)]);
  }

  // Each card list: what is set up, the card pressed, the write that replaces its record (and
  // what shows it drawn), and what the click must then have done.
  const cases = [
    {
      list: 'a Media card whose own thumbnail is written: the clip creator opens',
      setUp: (T) => {
        for (const [id, name] of [['asset-1', 'a.mp4'], ['asset-2', 'b.mp4']]) {
          T.addAsset({ id, name, type: 'video', duration: 10, path: `/m/${name}`, hash: `h-${id}`, hasAudio: false, parentId: null });
        }
      },
      open: (page) => page.locator('.bottom-nav__item', { hasText: 'Media' }).click(),
      card: (page) => mediaPanel(page).locator('.media-asset[data-asset-id="asset-1"]'),
      replace: (page) => page.evaluate((url) => window.__veltoTest.actions.mediaPool.setThumbnail('asset-1', url), PICTURE),
      drawn: (card, url) => card.locator(`img[src="${url}"]`),
      clicked: async (page) => {
        await page.locator('.media__clip-creator').waitFor();
        assert.equal(await page.locator('.media__clip-create-btn').textContent(), 'Add to Library');
        assert.deepEqual(await lit(mediaPanel(page).locator('.media-asset'), 'active'), [true, false]);
      },
    },
    {
      list: 'a library clip card whose thumbnail is written: it is selected',
      setUp: (T) => {
        T.addAsset({ id: 'asset-1', name: 'a.mp4', type: 'video', duration: 10, path: '/m/a.mp4', hash: 'h', hasAudio: false, parentId: null });
        T.actions.library.addClip({ assetId: 'h', name: 'shot', inSeconds: 0, outSeconds: 4, parentId: null });
        T.actions.library.addClip({ assetId: 'h', name: 'take', inSeconds: 0, outSeconds: 4, parentId: null });
      },
      card: (page) => clipCard(libraryPanel(page), 'shot'),
      replace: (page) =>
        page.evaluate((url) => {
          const T = window.__veltoTest;
          T.actions.library.setClipThumbnail(T.mirror.library.clips[0].id, url);
        }, PICTURE),
      drawn: (card, url) => card.locator(`img[src="${url}"]`),
      clicked: async (page) => assert.deepEqual(await lit(libraryPanel(page).locator('.library-clip')), [true, false]),
    },
    {
      list: 'a folder tile renamed by a collaborator: it is selected',
      setUp: (T) => {
        const { library } = T.actions;
        const p = library.addFolder('P', null);
        library.addFolder('F', p);
        library.addFolder('E', p);
      },
      open: (page) => folderTile(libraryPanel(page), 'P').dblclick(),
      card: (page) => folderTile(libraryPanel(page), 'F'),
      replace: (page) =>
        collaboratorWrites(page, (doc) => {
          const folders = doc.getArray('libraryFolders');
          const at = folders.toArray().findIndex((f) => f.name === 'F');
          // As a page writes a replacement: right after the element it replaces, naming it.
          const { client, clock } = Y.createRelativePositionFromTypeIndex(folders, at).item;
          folders.insert(at + 1, [{ ...folders.get(at), name: 'F 2', replaces: `${client}:${clock}` }]);
          folders.delete(at, 1);
        }),
      drawn: (card) => card.page().locator('.browser-folder-tile', { hasText: 'F 2' }),
      clicked: async (page) => assert.deepEqual(await lit(libraryPanel(page).locator('.browser-folder-tile')), [true, false]),
    },
    {
      list: 'a timeline card whose entry is renamed: it is selected',
      setUp: (T) => {
        T.actions.timeline.addTimeline('Cut');
        T.actions.timeline.setActiveTimeline('main');
      },
      card: (page) => timelineCards(page).filter({ hasText: 'Cut' }),
      replace: (page) =>
        page.evaluate(() => {
          const T = window.__veltoTest;
          T.actions.timeline.renameTimeline(T.mirror.timelines.find((t) => t.name === 'Cut').id, 'Cut 2');
        }),
      drawn: (card) => card.page().locator('.library-timeline', { hasText: 'Cut 2' }),
      clicked: async (page) => assert.deepEqual(await lit(timelineCards(page)), [false, true]),
    },
  ];
  for (const c of cases) {
    it(`${c.list}, the element pressed kept`, { timeout: 120000 }, async () => {
      const { context, page } = await openLocal();
      try {
        await page.evaluate(`(${c.setUp})(window.__veltoTest)`);
        await c.open?.(page);
        const card = c.card(page);
        await card.waitFor();
        const pressed = await card.elementHandle();
        await pressOn(page, card);
        await c.replace(page);
        await c.drawn(card, PICTURE).waitFor();
        assert.equal(await pressed.evaluate((e) => e.isConnected), true, 'the card pressed is the one drawn');
        await page.mouse.up();
        await c.clicked(page);
        noPageErrors(page);
      } finally {
        await context.close();
      }
    });
  }

  it('a library card whose record is replaced while it is dragged is still dropped into the folder', { timeout: 120000 }, async () => {
    const { context, page } = await openLocal();
    try {
      await page.evaluate(() => {
        const T = window.__veltoTest;
        const { library } = T.actions;
        // The clip's source is in the pool: an offline clip shows no thumbnail.
        T.addAsset({ id: 'asset-1', name: 'a.mp4', type: 'video', duration: 10, path: '/m/a.mp4', hash: 'h', hasAudio: false, parentId: null });
        library.addFolder('F', null);
        library.addClip({ assetId: 'h', name: 'shot', inSeconds: 0, outSeconds: 4, parentId: null });
      });
      const panel = libraryPanel(page);
      const card = clipCard(panel, 'shot');
      await card.waitFor();
      // Pressed, then replaced, then dragged: the drag starts from the card as it is drawn now;
      // then replaced again while it is under way.
      const pressed = await card.elementHandle();
      const box = await pressOn(page, card);
      const writeThumbnail = async (url) => {
        await page.evaluate((url) => {
          const T = window.__veltoTest;
          T.actions.library.setClipThumbnail(T.mirror.library.clips[0].id, url);
        }, url);
        await card.locator(`img[src="${url}"]`).waitFor();
      };
      await writeThumbnail(PICTURE);
      // An engine that starts a drag from the element pressed finds it still drawn.
      assert.equal(await pressed.evaluate((e) => e.isConnected), true, 'the card pressed is the one drawn');
      await page.mouse.move(box.x + box.width / 2 + 12, box.y + box.height / 2 + 6, { steps: 3 });
      await writeThumbnail('data:image/png;base64,YWdhaW4=');
      const target = await folderTile(panel, 'F').boundingBox();
      await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 5 });
      await page.mouse.up();
      await until(libraryOf.bind(null, page), (l) => isDeepStrictEqual(l.clips, [['shot', 'F']]), 'the clip moved into F');
      noPageErrors(page);
    } finally {
      await context.close();
    }
  });
});
