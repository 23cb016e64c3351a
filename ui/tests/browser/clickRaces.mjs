// Three collaborators click on one shared timeline at once. In each round every page selects with
// real pointer input (a clip, a Shift range, a marquee), then some of the pages' changes reach some
// of the others, then every page edits what it selected (Delete, a split at the playhead, the
// opacity field, or a drag, also to another lane), and again some changes are relayed. The relays
// are partial, so pages hold picks on tracks that others have replaced meanwhile. At the end everything reaches
// everyone: the three documents must be equal, each page must have pushed what its document holds,
// and every clip that was ever on the timeline must still be there unless somebody deleted it.
//
//   node tests/browser/clickRaces.mjs [rounds] [seed]     (built test page: npm run build:test-pages)
//
// The browser test clickRaces.test.mjs runs a few rounds of it.
import * as Y from 'yjs';
import { isDeepStrictEqual } from 'node:util';
import { fileURLToPath } from 'node:url';
import { storeUpdate } from './editSeed.mjs';
import { seededRandom } from './seededRandom.mjs';

const DOC_NAME = 'project-p1';
const CONFIG = { projects: [{ id: 'p1', name: 'Races', backendProjectId: null }], activeProjectId: 'p1' };
const FPS = 24;

const clip = (id, startFrame, length) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, speed: 1,
});

/** The shared document every page starts from: three video tracks of four clips each on "main". */
function seedUpdate() {
  const doc = new Y.Doc();
  const project = doc.getMap('project');
  for (const [k, v] of Object.entries({
    id: 'races', name: 'Races', fps: FPS, width: 1920, height: 1080, bitdepth: 24, samplerate: 44.1, createdAt: 'x', updatedAt: 'x',
  })) {
    project.set(k, v);
  }
  doc.getArray('timelines').push([{ id: 'main', name: 'Main' }]);
  const tracks = [0, 1, 2].map((t) => ({
    id: `video-${t}`,
    name: `V${t + 1}`,
    clips: [0, 1, 2, 3].map((c) => clip(`t${t}c${c}`, c * 72 + t * 12, 48)),
  }));
  doc.getArray('videoTracks:main').push(tracks);
  return [...Y.encodeStateAsUpdate(doc)];
}

/** Writes `update` as the page's stored shared document before the app first opens it. */
async function storeBeforeOpen(page, baseUrl, update) {
  // An empty page of the same origin, so that the app's scripts do not run yet.
  await page.route(baseUrl + 'seed.html', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
  await page.goto(baseUrl + 'seed.html');
  await storeUpdate(page, DOC_NAME, update);
}

async function openCollaborator(browser, baseUrl, update) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1400 } });
  await context.addInitScript((config) => localStorage.setItem('velto_backend_config', config), JSON.stringify(CONFIG));
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  page.on('pageerror', (e) => page.consoleLines.push('pageerror: ' + e.message));
  await storeBeforeOpen(page, baseUrl, update);
  await page.goto(baseUrl + 'edit.html');
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => (window.__veltoTest?.documents().remote['videoTracks:main'] ?? []).length === 3);
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
  // Low lanes, so that the copies collaborators leave of a track stay in view.
  await page.evaluate(() => window.__veltoTest.actions.editor.timeline.setScaleY(0.4));
  return { context, page };
}

/** Every clip id on "main"'s video tracks, as the document holds them (every copy of a track). */
const clipIdsOf = (remote) => {
  const ids = new Set();
  for (const t of remote['videoTracks:main'] ?? []) for (const c of Array.isArray(t?.clips) ? t.clips : []) ids.add(c.id);
  return ids;
};

/**
 * The page's clips in view: id, its lane's index and the box of each. Copies of tracks pile up
 * while collaborators race, so first a lane that holds clips (the `pick`-th of them, 0 to 1) is
 * scrolled into view.
 */
const clipBoxes = (page, pick) =>
  page.evaluate((pick) => {
    const full = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')].filter((l) => l.querySelector('[data-select-id]'));
    full[Math.floor(pick * full.length)]?.scrollIntoView({ block: 'center' });
    const view = document.querySelector('.timeline__pane--video .timeline__lanes').getBoundingClientRect();
    const shown = (r) => r.top >= view.top && r.bottom <= view.bottom;
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')].filter((l) => shown(l.getBoundingClientRect()));
    const out = [];
    lanes.forEach((lane, index) => {
      for (const el of lane.querySelectorAll('[data-select-id]')) {
        const r = el.getBoundingClientRect();
        if (r.width >= 12 && r.left >= view.left && r.right <= view.right) out.push({ id: el.dataset.selectId, lane: index, x: r.x, y: r.y, w: r.width, h: r.height });
      }
    });
    const boxes = lanes.map((l) => l.getBoundingClientRect().toJSON());
    return { clips: out, lanes: boxes };
  }, pick);

const selectedIds = (page) => page.evaluate(() => [...window.__veltoTest.editorState.timeline.selectedClipIds]);

async function clickAt(page, box, modifiers = []) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(box.x + box.w / 2, box.y + box.h / 2);
  for (const m of modifiers) await page.keyboard.up(m);
}

/** Presses Delete, noting every clip id the selection named as deleted by this page. */
async function pressDelete(page, deleted) {
  for (const id of await selectedIds(page)) deleted.add(id);
  await page.keyboard.press('Delete');
}

/** A page selects with real clicks: a clip, a Shift range or a marquee. Gives its name, or null. */
async function select(page, rand) {
  const { clips, lanes } = await clipBoxes(page, rand());
  if (clips.length === 0) return null;
  const pick = () => clips[Math.floor(rand() * clips.length)];
  const kind = rand();
  if (kind < 0.5) {
    await clickAt(page, pick());
    return 'click';
  }
  if (kind < 0.75) {
    await clickAt(page, pick());
    await clickAt(page, pick(), ['Shift']);
    return 'shift range';
  }
  // From the right end of a lane (past its clips) leftwards over part of it and maybe the next.
  const from = lanes[Math.floor(rand() * lanes.length)];
  const to = lanes[Math.min(lanes.length - 1, lanes.indexOf(from) + (rand() < 0.5 ? 0 : 1))];
  await page.mouse.move(from.x + from.width - 8, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 20 + rand() * (from.width / 2), to.y + to.height / 2, { steps: 6 });
  await page.mouse.up();
  return 'marquee';
}

/**
 * A page edits with real input what it selected (its collaborators' changes may have reached it
 * since): Delete, a split at the playhead, the opacity field, or a drag. Gives its name, or null.
 */
async function edit(page, rand, removed) {
  const { clips, lanes } = await clipBoxes(page, rand());
  if (clips.length === 0) return null;
  const kind = Math.floor(rand() * 4);
  if (kind === 0) {
    for (const id of await selectedIds(page)) removed.add(id);
    await page.keyboard.press('Delete');
    return 'delete';
  }
  if (kind === 1) {
    const selected = new Set(await selectedIds(page));
    const c = clips.find((b) => selected.has(b.id));
    if (!c) return null;
    // A split replaces each cut clip by two new ones: the clip's id is gone by this page's doing.
    for (const id of selected) removed.add(id);
    // The playhead to the clip's middle through the ruler, then the toolbar's split.
    const ruler = await page.locator('.timeline__ruler').first().boundingBox();
    await page.mouse.click(c.x + c.w / 2, ruler.y + ruler.height / 2);
    // The engine answers a seek with the frame it drew; the fake bridge leaves that to the test.
    await page.evaluate(() => {
      const frame = window.__veltoFake.callsOf('seek_to').at(-1)?.frame ?? 0;
      window.__racesSequence = (window.__racesSequence ?? 1000) + 1;
      window.__veltoFake.emit('frame-ready', {
        sequence: window.__racesSequence,
        activeClips: {},
        playback: { currentFrame: frame, isPlaying: false, loop: false, volume: 1, speed: 1 },
      });
    });
    const split = page.locator('[title="Split selected clips at the playhead (S)"]');
    if (await split.isDisabled()) return 'split (nothing at the playhead)';
    await split.click({ timeout: 2000 });
    return 'split';
  }
  if (kind === 2) {
    const field = page.locator('.properties__input[data-prop="opacity"]');
    if ((await field.count()) === 0) return 'opacity (no clip shown)';
    await field.fill(String(Math.floor(rand() * 100)), { timeout: 2000 });
    await field.press('Enter');
    return 'opacity';
  }
  const c = clips[Math.floor(rand() * clips.length)];
  const [x, y] = [c.x + c.w / 2, c.y + c.h / 2];
  const dx = Math.round((rand() - 0.4) * 200);
  const toLane = rand() < 0.3 ? lanes[Math.floor(rand() * lanes.length)] : null;
  const dy = toLane ? toLane.y + toLane.height / 2 - y : 0;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y + dy, { steps: 6 });
  await page.mouse.up();
  return toLane ? 'drag to a lane' : 'drag';
}

/** Sends what page `from` holds to page `to`, as a relay would. */
async function relay(from, to) {
  const state = await from.page.evaluate(() => window.__veltoTest.remoteState());
  await to.page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), state);
}

/** Pushes the page last made of "main"'s video tracks, with the document's tracks in the same form. */
const pushedAndHeld = (page) =>
  page.evaluate(() => {
    const form = (tracks) => (tracks ?? []).map((t) => ({ id: t.id, clips: (t.clips ?? []).map((c) => [c.id, c.startFrame, c.inPoint, c.outPoint, c.transform?.opacity ?? 1]) }));
    const pushed = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main')?.videoTrack;
    return { pushed: form(pushed), held: form(window.__veltoTest.documents().remote['videoTracks:main']) };
  });

/**
 * Runs the races. Gives { seed, rounds, actions, deleted, lost, converged, pushesMatch, faults, tracks }:
 * `lost` lists clip ids seen on the timeline that nobody deleted and that are gone at the end.
 */
export async function runClickRaces(browser, baseUrl, { rounds = 10, seed = 1, log = () => {}, trace } = {}) {
  const rand = seededRandom(seed);
  const update = seedUpdate();
  const pages = [];
  try {
    for (let i = 0; i < 3; i++) pages.push(await openCollaborator(browser, baseUrl, update));
    const deleted = new Set();
    const seen = clipIdsOf((await pages[0].page.evaluate(() => window.__veltoTest.documents())).remote);
    const actions = {};
    // Partial relays: each page's changes reach each other page now and then.
    const relayPartly = async () => {
      for (const from of pages) for (const to of pages) if (from !== to && rand() < 0.3) await relay(from, to);
    };
    for (let round = 0; round < rounds; round++) {
      const rands = pages.map(() => seededRandom(Math.floor(rand() * 2 ** 31)));
      const all = (step) =>
        Promise.all(
          pages.map((p, i) =>
            step(p.page, rands[i]).catch((e) => {
              log(`round ${round}, page ${i}: ${String(e.message).split('\n')[0]}`);
              return 'failed';
            }),
          ),
        );
      const picked = await all(select);
      await relayPartly();
      const edited = await all((page, r) => edit(page, r, deleted));
      const done = pages.map((_, i) => `${picked[i]} → ${edited[i]}`);
      for (const name of [...picked, ...edited]) if (name) actions[name] = (actions[name] ?? 0) + 1;
      const held = [];
      const tracks = [];
      for (const p of pages) {
        const remote = (await p.page.evaluate(() => window.__veltoTest.documents())).remote;
        held.push(clipIdsOf(remote));
        tracks.push((remote['videoTracks:main'] ?? []).map((t) => `${t.id}: ${(t.clips ?? []).map((c) => `${c.id.slice(0, 6)}@${c.startFrame}+${c.outPoint - c.inPoint}`).join(' ')}`));
      }
      if (trace) trace.push({ round, done, held: held.map((h) => [...h]), tracks, deleted: [...deleted] });
      for (const h of held) for (const id of h) seen.add(id);
      await relayPartly();
    }
    // Everything reaches everyone.
    for (let pass = 0; pass < 2; pass++) for (const from of pages) for (const to of pages) if (from !== to) await relay(from, to);
    const docs = [];
    for (const p of pages) docs.push((await p.page.evaluate(() => window.__veltoTest.documents())).remote);
    const converged = docs.every((d) => isDeepStrictEqual(d, docs[0]));
    let pushesMatch = true;
    for (const p of pages) {
      try {
        await p.page.waitForFunction(() => {
          const form = (tracks) => JSON.stringify((tracks ?? []).map((t) => [t.id, (t.clips ?? []).map((c) => c.id)]));
          const pushed = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main')?.videoTrack;
          return form(pushed) === form(window.__veltoTest.documents().remote['videoTracks:main']);
        }, undefined, { timeout: 5000 });
      } catch {
        pushesMatch = false;
        log(`pushed and held differ: ${JSON.stringify(await pushedAndHeld(p.page))}`);
      }
    }
    const final = clipIdsOf(docs[0]);
    const lost = [...seen].filter((id) => !deleted.has(id) && !final.has(id)).sort();
    const faults = pages.flatMap((p) => p.page.consoleLines.filter((l) => l.startsWith('pageerror') || l.includes('found no')));
    const tracks = (docs[0]['videoTracks:main'] ?? []).length;
    return { seed, rounds, actions, deleted: deleted.size, lost, converged, pushesMatch, faults, tracks, clips: final.size };
  } finally {
    for (const p of pages) await p.context.close().catch(() => {});
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { startServer, launchBrowser, testDist } = await import('./harness.mjs');
  const rounds = Number(process.argv[2] ?? 50);
  const seed = Number(process.argv[3] ?? Math.floor(Math.random() * 2 ** 31));
  const server = await startServer(testDist);
  const browser = await launchBrowser();
  let failed = false;
  try {
    const result = await runClickRaces(browser, server.url, { rounds, seed, log: (l) => console.log(l) });
    console.log(JSON.stringify(result, null, 1));
    failed = !result.converged || !result.pushesMatch || result.lost.length > 0 || result.faults.length > 0;
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(failed ? 'FAILED' : 'ok');
  process.exit(failed ? 1 : 0);
}
