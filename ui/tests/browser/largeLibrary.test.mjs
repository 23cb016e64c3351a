// A library of 50,000 clips arriving in one update: the panel draws the rows in view, each card
// where it would stand in the whole grid, scrolling shows the right rows, and selection, range
// selection and deletion (one document update) work on cards drawn after a scroll; a marquee
// dragged past the panel's edge takes the cards it covers, also those of rows never drawn.
// Names far longer than a card are shown cut, whole in their tooltips and in the document. A
// selection dragged onto a folder moves in one update, all 50,000 clips of it too.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, serveAndLaunch, testDist } from './harness.mjs';

const session = serveAndLaunch(testDist);
const COUNT = 50000;
const cfg = { projects: [{ id: 'p1', name: 'Big library', backendProjectId: null }], activeProjectId: 'p1' };

/**
 * The cards drawn in the library grid, with their display place (0 is the main timeline, clip
 * `lc<k>` is k + 1) and their box relative to the grid's content, and the grid's measures.
 */
const drawn = (page) =>
  page.evaluate(() => {
    const grid = document.querySelector('.library .browser-panel__grid');
    const g = grid.getBoundingClientRect();
    const cards = [...grid.querySelectorAll(':scope > .browser-card')].map((el) => {
      const r = el.getBoundingClientRect();
      const id = el.dataset.selectId;
      return {
        id,
        place: id === 'main' ? 0 : Number(id.slice(2)) + 1,
        name: el.querySelector('.browser-card__name').textContent,
        top: r.top - g.top + grid.scrollTop,
        left: r.left - g.left,
        height: r.height,
        selected: el.classList.contains('selected'),
      };
    });
    const columns = getComputedStyle(grid).gridTemplateColumns.split(' ').length;
    return { cards, columns, scrollTop: grid.scrollTop, height: grid.clientHeight, scrollHeight: grid.scrollHeight };
  });

/** Checks that the cards drawn run on in display order and each stands in its row and column. */
function assertLaidOut({ cards, columns }) {
  assert.ok(cards.length > 0);
  const pitch = (() => {
    const second = cards.find((c) => c.place === cards[0].place + columns);
    return second.top - cards[0].top;
  })();
  assert.ok(pitch > cards[0].height, `pitch ${pitch}`);
  cards.forEach((c, i) => {
    assert.equal(c.place, cards[0].place + i, `card ${i} is ${c.id}`);
    assert.equal(c.name, c.place === 0 ? 'Main' : `clip ${c.place - 1}`);
    const row = Math.floor(c.place / columns);
    assert.ok(Math.abs(c.top - row * pitch) < 1.5, `${c.id} at ${c.top}, row ${row} at ${row * pitch}`);
  });
  return pitch;
}

/** Checks that the box shows no empty row: the cards drawn cover it from top to bottom. */
function assertCovers(state, pitch) {
  const { cards, scrollTop, height } = state;
  assert.ok(cards[0].top <= scrollTop, `first drawn at ${cards[0].top}, view from ${scrollTop}`);
  const last = cards.at(-1);
  assert.ok(last.top + last.height >= Math.min(scrollTop + height, state.scrollHeight) - pitch / 2 || last.place === COUNT, 'rows drawn to the bottom');
}

const scrollTo = (page, top) =>
  page.evaluate(
    (top) =>
      new Promise((resolve) => {
        const grid = document.querySelector('.library .browser-panel__grid');
        grid.scrollTop = top;
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(grid.scrollTop)));
      }),
    top,
  );

const countBadge = (page) => page.locator('.library .browser-panel__count').textContent();

/** Opens the project on a fresh page, once its documents have loaded and the library is drawn. */
async function openLibrary() {
  const opened = await openPage(session.browser, session.server.url + 'edit.html', {
    storage: { velto_backend_config: JSON.stringify(cfg) },
  });
  const { page } = opened;
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  await page.evaluate(() => window.__veltoTest.ready());
  await page.waitForSelector('.library .library-timeline');
  return opened;
}

/** Adds the clips `lc0` to `lc<COUNT-1>` at the top level in one update; waits until the panel counts them. */
async function fillLibrary(page) {
  await page.evaluate((n) =>
    window.__veltoTest.addLibraryClips(
      Array.from({ length: n }, (_, i) => ({ id: `lc${i}`, assetId: 'a', name: `clip ${i}`, inSeconds: 0, outSeconds: 3, parentId: null })),
    ), COUNT);
  await page.waitForFunction((n) => document.querySelector('.library .browser-panel__count')?.textContent === String(n), COUNT);
}

describe('large library', () => {
  it(`${COUNT} clips: draws the rows in view where they belong; scrolling shows the right rows; selection and deletion work`, async () => {
    const { context, page } = await openLibrary();
    try {
      await fillLibrary(page);

      // At the top: the main timeline, then the first clips, and far fewer cards than clips.
      const top = await drawn(page);
      assert.ok(top.columns >= 1);
      assert.equal(top.cards[0].id, 'main');
      const pitch = assertLaidOut(top);
      const rowsInView = Math.ceil(top.height / pitch);
      assert.ok(top.cards.length <= (rowsInView + 5) * top.columns, `${top.cards.length} cards drawn`);
      // The grid is as tall as the whole library would be.
      const rows = Math.ceil((COUNT + 1) / top.columns);
      assert.ok(Math.abs(top.scrollHeight - (rows * pitch - (pitch - top.cards[0].height))) < rows * 0.01 + 2, `scroll height ${top.scrollHeight}`);
      await screenshot(page, 'library-50000-top');

      // The middle: the rows under the box's top are those of that place.
      const row = Math.floor((30001) / top.columns);
      await scrollTo(page, row * pitch);
      const middle = await drawn(page);
      assertLaidOut(middle);
      assertCovers(middle, pitch);
      assert.ok(middle.cards.some((c) => c.name === 'clip 30000'));
      assert.ok(middle.cards.length <= (rowsInView + 5) * top.columns);
      await screenshot(page, 'library-50000-middle');

      // Selection on cards drawn after the scroll: a click, then a shift-click two rows on, then Delete.
      const first = middle.cards.find((c) => c.name === 'clip 30000');
      await page.locator(`.library [data-select-id="${first.id}"]`).click();
      const lastId = `lc${30000 + 2 * top.columns}`;
      await page.locator(`.library [data-select-id="${lastId}"]`).click({ modifiers: ['Shift'] });
      const selected = (await drawn(page)).cards.filter((c) => c.selected).map((c) => c.name);
      assert.deepEqual(selected, Array.from({ length: 2 * top.columns + 1 }, (_, i) => `clip ${30000 + i}`));
      // Scrolled away and back, the selection is still shown.
      await scrollTo(page, 0);
      assert.equal((await drawn(page)).cards.filter((c) => c.selected).length, 0);
      await scrollTo(page, row * pitch);
      assert.equal((await drawn(page)).cards.filter((c) => c.selected).length, selected.length);
      // The deletion of the selection is one change of the document: one update stored.
      await page.evaluate(() => window.__veltoTest.whenStored());
      const rowsBefore = await page.evaluate(() => window.__veltoTest.storedRows());
      await page.keyboard.press('Delete');
      await page.waitForFunction((n) => document.querySelector('.library .browser-panel__count').textContent === String(n), COUNT - selected.length);
      await page.evaluate(() => window.__veltoTest.whenStored());
      assert.equal(await page.evaluate(() => window.__veltoTest.storedRows()), rowsBefore + 1);
      const after = await drawn(page);
      assertLaidOut({ ...after, cards: after.cards.filter((c) => c.place <= 30000) });
      assert.ok(after.cards.every((c) => !selected.includes(c.name)));
      assert.ok(after.cards.some((c) => c.name === `clip ${30000 + selected.length}`));

      // The end: the last clip is drawn, at the bottom of the box.
      await scrollTo(page, 1e9);
      const end = await drawn(page);
      assert.equal(end.cards.at(-1).name, `clip ${COUNT - 1}`);
      const last = end.cards.at(-1);
      assert.ok(last.top + last.height <= end.scrollTop + end.height + 1);
      assert.ok(last.top >= end.scrollTop);
      await screenshot(page, 'library-50000-end');
      assert.equal(await countBadge(page), String(COUNT - selected.length));

      // A marquee from the top, dragged past the bottom of the panel over the last column, takes
      // the cards of that column down to the pointer, also those of rows far out of view.
      await scrollTo(page, 0);
      const atTop = await drawn(page);
      const grid = await page.locator('.library .browser-panel__grid').boundingBox();
      const [a, b] = atTop.cards;
      const x = grid.x + (a.left + (b.left - a.left)) - 3; // in the gap before the last column
      const y = grid.y + a.top + a.height / 2;
      const bottom = (page.viewportSize()?.height ?? 800) - 5;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 20, bottom, { steps: 5 });
      await page.mouse.up();
      const boxTop = y - grid.y;
      const boxBottom = bottom - grid.y;
      const taken = [];
      for (let row = 0; row * pitch < boxBottom; row++) {
        const place = row * atTop.columns + atTop.columns - 1;
        if (row * pitch + a.height > boxTop && place > 0) taken.push(`clip ${place - 1}`);
      }
      assert.ok(taken.length * pitch > grid.height + 2 * pitch, `${taken.length} rows: some never drawn`);
      const remaining = await countBadge(page);
      await page.keyboard.press('Delete');
      await page.waitForFunction((n) => document.querySelector('.library .browser-panel__count').textContent === String(n), Number(remaining) - taken.length);
      const names = new Set(await page.evaluate(() => window.__veltoTest.mirror.library.clips.map((c) => c.name)));
      assert.deepEqual(taken.filter((n) => names.has(n)), []);
    } finally {
      await context.close();
    }
  });

  it('long names of clips, timelines and folders are shown cut, whole in the tooltip and the document', async () => {
    const { context, page } = await openLibrary();
    try {
      const long = (c) => c.repeat(200_000);
      await page.evaluate(([clipName, timelineName, folderName]) => {
        const T = window.__veltoTest;
        const folder = T.actions.library.addFolder(folderName, null);
        T.addLibraryClips([
          { id: 'long', assetId: 'a', name: clipName, description: 'About it', inSeconds: 0, outSeconds: 3, parentId: null },
          { id: 'short', assetId: 'a', name: 'Short', inSeconds: 0, outSeconds: 3, parentId: null },
          { id: 'inside', assetId: 'a', name: 'Inside', inSeconds: 0, outSeconds: 3, parentId: folder },
        ]);
        T.actions.timeline.renameTimeline('main', timelineName);
      }, [long('c'), long('t'), long('f')]);
      await page.waitForFunction(() => document.querySelectorAll('.library .browser-card').length === 4);
      const cards = await page.evaluate(() =>
        [...document.querySelectorAll('.library .browser-card')].map((el) => {
          const name = el.querySelector('.browser-card__name');
          return { text: name.textContent, title: name.getAttribute('title') };
        }),
      );
      const cut = (c) => `${c.repeat(299)}…`;
      assert.deepEqual(cards, [
        { text: cut('t'), title: long('t') },
        { text: cut('f'), title: long('f') },
        { text: cut('c'), title: `${long('c')}\n\nAbout it` },
        { text: 'Short', title: 'Short' },
      ]);
      const doc = await page.evaluate(() => window.__veltoTest.documents().remote);
      assert.equal(doc.libraryClips[0].name, long('c'));
      assert.equal(doc.timelines[0].name, long('t'));
      assert.equal(doc.libraryFolders[0].name, long('f'));
      // Inside the folder, its crumb is cut too.
      await page.locator('.library .browser-folder-tile').dblclick();
      const crumb = page.locator('.library .browser-panel__crumb').nth(1);
      await crumb.waitFor();
      assert.equal(await crumb.textContent(), cut('f'));
      assert.equal(await crumb.getAttribute('title'), long('f'));
    } finally {
      await context.close();
    }
  });

  it('a selection of clips dragged onto a folder moves in one document update', async () => {
    const { context, page } = await openLibrary();
    try {
      await page.evaluate(() => {
        const T = window.__veltoTest;
        T.actions.library.addFolder('Box', null);
        T.addLibraryClips(['a', 'b', 'c', 'd'].map((id) => ({ id, assetId: 'x', name: `clip ${id}`, inSeconds: 0, outSeconds: 3, parentId: null })));
      });
      const card = (id) => page.locator(`.library [data-select-id="${id}"]`);
      await card('d').waitFor();
      await card('a').click();
      await card('c').click({ modifiers: ['Control'] });
      await page.evaluate(() => window.__veltoTest.whenStored());
      const rowsBefore = await page.evaluate(() => window.__veltoTest.storedRows());
      await card('c').dragTo(page.locator('.library .browser-folder-tile'));
      await page.waitForFunction(() => document.querySelector('.library .browser-panel__count').textContent === '2');
      await page.evaluate(() => window.__veltoTest.whenStored());
      assert.equal(await page.evaluate(() => window.__veltoTest.storedRows()), rowsBefore + 1);
      const shown = await page.evaluate(() => [...document.querySelectorAll('.library .library-clip')].map((el) => el.dataset.selectId));
      assert.deepEqual(shown, ['b', 'd']);
      assert.equal(await page.locator('.library .browser-folder-tile .browser-card__meta').textContent(), '2 items');
    } finally {
      await context.close();
    }
  });

  it(`all ${COUNT} clips of a selection dragged onto a folder move in one document update`, async () => {
    const { context, page } = await openLibrary();
    try {
      const folder = await page.evaluate(() => window.__veltoTest.actions.library.addFolder('Box', null));
      await fillLibrary(page);
      // The whole library selected: a click on the first clip, a shift-click on the last.
      await page.locator('.library [data-select-id="lc0"]').click();
      await scrollTo(page, 1e9);
      await page.locator(`.library [data-select-id="lc${COUNT - 1}"]`).click({ modifiers: ['Shift'] });
      await scrollTo(page, 0);
      await page.evaluate(() => window.__veltoTest.whenStored());
      const rowsBefore = await page.evaluate(() => window.__veltoTest.storedRows());
      await page.locator('.library [data-select-id="lc0"]').dragTo(page.locator('.library .browser-folder-tile'));
      await page.waitForFunction(() => document.querySelector('.library .browser-panel__count').textContent === '0', null, { timeout: 60000 });
      await page.evaluate(() => window.__veltoTest.whenStored());
      assert.equal(await page.evaluate(() => window.__veltoTest.storedRows()), rowsBefore + 1);
      const inside = await page.evaluate((id) => window.__veltoTest.documents().remote.libraryClips.filter((c) => c.parentId === id).length, folder);
      assert.equal(inside, COUNT);
      assert.equal(await page.locator('.library .browser-folder-tile .browser-card__meta').textContent(), `${COUNT} items`);
      // The page goes on: the folder opens with every clip in it.
      await page.locator('.library .browser-folder-tile').dblclick();
      await page.waitForFunction((n) => document.querySelector('.library .browser-panel__count').textContent === String(n), COUNT);
      assert.equal(await page.locator('.library .library-clip').first().getAttribute('data-select-id'), 'lc0');
    } finally {
      await context.close();
    }
  });
});
