// The Media page with the fake bridge: importing files and folders, the pool's cards, search,
// removal, the library's folder question, the clip creator, and the source preview's seeks.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { callsOf, openPage, screenshot, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

/**
 * The fake shell and engine: the open dialog answers from window.__dialogAnswers (files) or
 * window.__dialogFolder (a directory), the engine probes "<dir>/<name>" paths into results, and
 * every thumbnail is a 4 × 4 red square.
 */
function setup(fake) {
  window.__dialogAnswers = ['/m/a.mp4', '/m/b.wav'];
  window.__dialogFolder = '/lib';
  window.__folderFiles = ['/lib/top.mp4', '/lib/sub/one.mp4', '/lib/sub/deep/two.png'];
  const probe = (path) => {
    const name = path.slice(path.lastIndexOf('/') + 1);
    const ext = name.slice(name.lastIndexOf('.') + 1);
    if (ext === 'wav') return { path, name, kind: 'audio', duration: 30, fps: null, width: null, height: null, hasAudio: true, hash: '' };
    if (ext === 'png') return { path, name, kind: 'image', duration: 5, fps: null, width: 640, height: 480, hasAudio: false, hash: 'h-' + name };
    return { path, name, kind: 'video', duration: 10, fps: 30000 / 1001, width: 1920, height: 1080, hasAudio: true, hash: 'h-' + name };
  };
  fake.respond('plugin:dialog|open', ({ options }) => (options.directory ? window.__dialogFolder : window.__dialogAnswers));
  fake.respond('plugin:path|dirname', ({ path }) => path.slice(0, path.lastIndexOf('/')));
  fake.respond('import_paths', ({ paths }) => (paths[0] === window.__dialogFolder ? window.__folderFiles : paths).map(probe));
  const px = String.fromCharCode(255, 0, 0, 255).repeat(16);
  fake.respond('generate_thumbnail', () => ({ width: 4, height: 4, rgbaBase64: btoa(px) }));
}

async function openMediaPage() {
  const opened = await openPage(session.browser, session.server.url, { setup });
  const { page } = opened;
  await page.waitForSelector('.app');
  await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.length > 0);
  await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
  await page.waitForSelector('.media.browser-panel');
  return opened;
}

const mediaPanel = (page) => page.locator('.media.browser-panel');
const library = (page) => page.locator('.library.browser-panel');
const metaLines = (page) => mediaPanel(page).locator('.media-asset .browser-card__meta').allTextContents();
const storedMedia = (page) =>
  page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k.startsWith('velto_editor:')) return JSON.parse(localStorage.getItem(k)).media;
    }
    return undefined;
  });

describe('media pool', () => {
  it('imports two files with their meta lines and thumbnails; again adds nothing; remembers "/m"; searches', async () => {
    const { context, page } = await openMediaPage();
    try {
      const importFiles = mediaPanel(page).locator('button[title="Import files"]');
      await importFiles.click();
      await page.waitForFunction(() => document.querySelectorAll('.media-asset .media-asset__thumb-img').length === 2);
      assert.deepEqual(await metaLines(page), ['video · 29.97fps · 1920x1080', 'audio']);
      const dialog = (await callsOf(page, 'plugin:dialog|open'))[0].options;
      assert.equal(dialog.multiple, true);
      assert.deepEqual(dialog.filters[0].extensions.slice(0, 3), ['mp4', 'mov', 'mkv']);
      assert.match(await mediaPanel(page).locator('.media-asset__thumb-img').first().getAttribute('src'), /^data:image\/jpeg;base64,/);
      assert.equal((await storedMedia(page)).lastImportDir, '/m');
      assert.equal(await mediaPanel(page).locator('.browser-panel__count').textContent(), '2');
      await screenshot(page, 'media-imported');

      await importFiles.click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('import_paths').length === 2);
      await page.waitForFunction(() => window.__veltoFake.callsOf('generate_thumbnail').length === 4);
      assert.equal(await mediaPanel(page).locator('.media-asset').count(), 2);
      assert.equal((await callsOf(page, 'plugin:dialog|open'))[1].options.defaultPath, '/m');

      // Names are text, never markup.
      await page.evaluate(() => (window.__dialogAnswers = ['/m/<img id="injected" src="x">.mp4']));
      await importFiles.click();
      await mediaPanel(page).locator('.media-asset').nth(2).waitFor();
      assert.equal(await page.locator('#injected').count(), 0);
      assert.equal(await mediaPanel(page).locator('.media-asset .browser-card__name').nth(2).textContent(), '<img id="injected" src="x">.mp4');

      await mediaPanel(page).locator('.browser-panel__search input').fill('zzz');
      assert.equal(await mediaPanel(page).locator('.browser-panel__empty').textContent(), 'No media matches "zzz"');
      assert.equal(await mediaPanel(page).locator('.browser-panel__count').textContent(), '0');
      assert.equal((await storedMedia(page)).searchQuery, 'zzz');
      await screenshot(page, 'media-search-empty');
    } finally {
      await context.close();
    }
  });

  it('draws every card of a large import, some per frame; a search narrows them at once', async () => {
    const { context, page } = await openMediaPage();
    try {
      await page.evaluate(() => (window.__dialogAnswers = Array.from({ length: 400 }, (_, i) => `/big/f${i}.mp4`)));
      await mediaPanel(page).locator('button[title="Import files"]').click();
      await page.waitForFunction(() => document.querySelectorAll('.media-asset').length === 400);
      assert.equal(await mediaPanel(page).locator('.browser-panel__count').textContent(), '400');
      await mediaPanel(page).locator('.browser-panel__search input').fill('f39');
      await page.waitForFunction(() => document.querySelectorAll('.media-asset').length === 11);
    } finally {
      await context.close();
    }
  });

  it('mirrors an imported folder and removes it at once with its subfolders and assets', async () => {
    const { context, page } = await openMediaPage();
    try {
      await mediaPanel(page).locator('button[title="Import folder"]').click();
      const tile = mediaPanel(page).locator('.browser-folder-tile');
      await tile.first().waitFor();
      assert.equal(await tile.count(), 1);
      assert.equal(await tile.locator('.browser-card__name').textContent(), 'lib');
      assert.equal(await tile.locator('.browser-card__meta').textContent(), '2 items');
      await tile.click();
      await page.waitForSelector('.media .browser-panel__breadcrumb');
      assert.deepEqual(await mediaPanel(page).locator('.browser-card__name').allTextContents(), ['sub', 'top.mp4']);
      await mediaPanel(page).locator('.browser-folder-tile', { hasText: 'sub' }).click();
      assert.deepEqual(await mediaPanel(page).locator('.browser-panel__crumb').allTextContents(), ['Master', 'lib', 'sub']);
      await screenshot(page, 'media-folder-opened');
      await mediaPanel(page).locator('.browser-panel__crumb', { hasText: 'Master' }).click();

      // Importing the folder again makes no new folders and no new assets.
      await mediaPanel(page).locator('button[title="Import folder"]').click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('import_paths').length === 2);
      assert.equal((await storedMedia(page)).lastImportDir, '/lib');
      const pool = async () => (await callsOf(page, 'update_media_pool')).at(-1).mediaPool;
      assert.deepEqual([(await pool()).assets.length, (await pool()).folders.length], [3, 3]);

      await tile.hover();
      await tile.locator('button[title="Remove folder and its contents from project (keeps files on disk)"]').click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_media_pool').at(-1).mediaPool.folders.length === 0);
      assert.equal((await pool()).assets.length, 0);
      assert.equal(await mediaPanel(page).locator('.browser-panel__empty').textContent(), 'This folder is empty');
    } finally {
      await context.close();
    }
  });
});

describe('library', () => {
  it('asks before deleting a folder; adds a clip from the range; opens it for editing', async () => {
    const { context, page } = await openMediaPage();
    try {
      const questions = [];
      let answerConfirm = false;
      page.on('dialog', async (d) => {
        questions.push([d.type(), d.message()]);
        if (d.type() === 'prompt') await d.accept('X');
        else if (answerConfirm) await d.accept();
        else await d.dismiss();
      });
      await library(page).locator('button[title="New folder"]').click();
      const tile = library(page).locator('.browser-folder-tile');
      await tile.waitFor();
      await tile.hover();
      await tile.locator('.browser-card__remove').click();
      assert.deepEqual(questions.at(-1), ['confirm', 'Delete folder "X" and everything inside it?']);
      assert.equal(await tile.count(), 1);
      answerConfirm = true;
      await tile.locator('.browser-card__remove').click();
      await tile.waitFor({ state: 'detached' });

      // A clip of the first four seconds of a.mp4.
      await mediaPanel(page).locator('button[title="Import files"]').click();
      await mediaPanel(page).locator('.media-asset').first().click();
      await page.waitForSelector('.media__clip-creator');
      assert.equal(await page.locator('.media__clip-creator-label').textContent(), 'Create clip from a.mp4');
      await page.evaluate(() => window.__veltoFake.respond('preview_seek', () => null));
      const bar = await page.locator('.range-timeline').boundingBox();
      const out = await page.locator('.range-timeline__handle--out').boundingBox();
      await page.mouse.move(out.x + out.width / 2, out.y + out.height / 2);
      await page.mouse.down();
      await page.mouse.move(bar.x + bar.width * 0.45, out.y + out.height / 2, { steps: 3 });
      await page.mouse.up();
      assert.equal(await page.locator('.media__clip-duration').textContent(), '00:04');
      await page.locator('.media__clip-name').fill('  Opening  ');
      await page.locator('.media__clip-create-btn').click();
      const card = library(page).locator('.library-clip');
      await card.waitFor();
      assert.equal(await card.locator('.browser-card__meta').textContent(), 'a.mp4 · 00:00–00:04');
      assert.equal(await card.locator('.browser-card__name').textContent(), 'Opening');
      await card.locator('.library-clip__thumb-img').waitFor();
      const thumbCall = (await callsOf(page, 'generate_thumbnail')).at(-1);
      assert.deepEqual([thumbCall.path, thumbCall.atSeconds], ['/m/a.mp4', 0]);
      assert.ok(Math.abs(thumbCall.durationSeconds - 4.5) < 0.05, String(thumbCall.durationSeconds));
      await page.waitForSelector('.toast, .toast-host', { state: 'attached' });
      await screenshot(page, 'media-clip-added');

      await card.dblclick();
      assert.equal(await page.locator('.media__clip-creator-label').textContent(), 'Edit clip · a.mp4');
      await page.locator('.media__clip-description').fill('the start');
      // The in point moves to about 2 s, and the playhead (at 0) with it: that frame is shown.
      const inHandle = await page.locator('.range-timeline__handle--in').boundingBox();
      await page.mouse.move(inHandle.x + inHandle.width / 2, inHandle.y + inHandle.height / 2);
      await page.mouse.down();
      await page.mouse.move(bar.x + bar.width * 0.2, inHandle.y + inHandle.height / 2, { steps: 3 });
      await page.mouse.up();
      await page.waitForFunction(() => window.__veltoFake.callsOf('preview_seek').at(-1)?.seconds > 1.5);
      const seeksBefore = (await callsOf(page, 'preview_seek')).length;
      await page.locator('.media__clip-create-btn', { hasText: 'Save changes' }).click();
      await page.waitForSelector('.media__clip-creator', { state: 'detached' });
      assert.equal(await card.locator('.browser-card__name').getAttribute('title'), 'Opening\n\nthe start');
      // Saved: nothing is selected, and the preview keeps the clip's frame (no seek to the start).
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
      assert.deepEqual((await callsOf(page, 'preview_seek')).slice(seeksBefore), []);
      assert.equal(await page.locator('.preview-transport').count(), 0);
      assert.equal(await mediaPanel(page).locator('.media-asset.active').count(), 0);
    } finally {
      await context.close();
    }
  });
});

describe('library folders', () => {
  it('moves folders by drag and drop, back to the top by the root crumb, and deletes a selection after asking', async () => {
    const { context, page } = await openMediaPage();
    try {
      const questions = [];
      const names = ['A', 'B', 'C'];
      page.on('dialog', async (d) => {
        questions.push(d.message());
        if (d.type() === 'prompt') await d.accept(names.shift());
        else await d.accept();
      });
      for (let i = 0; i < 3; i++) await library(page).locator('button[title="New folder"]').click();
      const tile = (name) => library(page).locator('.browser-folder-tile', { hasText: name });
      await tile('C').waitFor();
      await tile('A').dragTo(tile('B'));
      await page.waitForFunction(() => document.querySelectorAll('.library .browser-folder-tile').length === 2);
      await tile('B').dblclick();
      await page.waitForSelector('.library .browser-panel__breadcrumb');
      assert.deepEqual(await library(page).locator('.browser-card__name').allTextContents(), ['Main', 'A']);
      await library(page).locator('.browser-panel__crumb', { hasText: /^B$/ }).click();
      await tile('A').dragTo(library(page).locator('.browser-panel__crumb', { hasText: 'Library' }));
      await page.waitForFunction(() => document.querySelectorAll('.library .browser-folder-tile').length === 0);
      await library(page).locator('.browser-panel__crumb', { hasText: 'Library' }).click();
      assert.deepEqual(await library(page).locator('.browser-folder-tile .browser-card__name').allTextContents(), ['A', 'B', 'C']);
      await screenshot(page, 'library-folders');

      await tile('B').click();
      await tile('C').click({ modifiers: ['Control'] });
      await library(page).locator('.library-timeline').click({ modifiers: ['Control'] });
      await page.keyboard.press('Delete');
      assert.equal(questions.at(-1), 'Delete 2 folders and everything inside them?');
      await page.waitForFunction(() => document.querySelectorAll('.library .browser-folder-tile').length === 1);
      assert.equal(await library(page).locator('.library-timeline').count(), 1);
      assert.equal(await library(page).locator('.browser-folder-tile .browser-card__name').textContent(), 'A');
    } finally {
      await context.close();
    }
  });
});

describe('source preview', () => {
  it('five scrubs while a seek is unanswered send two seeks, the last at the latest position', async () => {
    const { context, page } = await openMediaPage();
    try {
      await mediaPanel(page).locator('button[title="Import files"]').click();
      await mediaPanel(page).locator('.media-asset').first().waitFor();
      await page.evaluate(() => window.__veltoFake.hold('preview_seek'));
      const before = (await callsOf(page, 'preview_seek')).length;
      await mediaPanel(page).locator('.media-asset').first().click();
      await page.waitForSelector('.preview-transport');
      // The selection's seek to 0 is now in flight. The playhead stands over the in handle, which
      // takes presses there: the playhead is taken by its knob.
      const head = await page.locator('.range-timeline__playhead-knob').boundingBox();
      const bar = await page.locator('.range-timeline').boundingBox();
      const y = head.y + head.height / 2;
      await page.mouse.move(head.x + head.width / 2, y);
      await page.mouse.down();
      for (const f of [0.2, 0.4, 0.6, 0.85]) await page.mouse.move(bar.x + bar.width * f, y);
      await page.mouse.up();
      const latest = await page.evaluate(() => document.querySelector('.preview-transport__time').textContent);
      assert.equal(latest, '00:08');
      assert.equal((await callsOf(page, 'preview_seek')).length - before, 1);
      await page.evaluate(() => window.__veltoFake.release('preview_seek'));
      await page.waitForFunction((n) => window.__veltoFake.callsOf('preview_seek').length === n + 2, before);
      await page.evaluate(() => window.__veltoFake.release('preview_seek'));
      const seeks = (await callsOf(page, 'preview_seek')).slice(before);
      assert.equal(seeks.length, 2);
      assert.deepEqual(seeks[0], { path: '/m/a.mp4', seconds: 0 });
      assert.equal(seeks[1].path, '/m/a.mp4');
      assert.ok(Math.abs(seeks[1].seconds - 8.5) < 0.05, JSON.stringify(seeks[1]));
      await screenshot(page, 'media-source-preview');
    } finally {
      await context.close();
    }
  });
});
