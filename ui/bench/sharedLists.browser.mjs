// Large shared lists in Chromium: a collaborator's single update that adds many library clips
// (10,000 and 50,000) or many timelines (10,000 and 20,000) to an open project on the Edit page,
// whose library panel shows them. For each, on a fresh page: the time to apply the update (the
// transaction with its observers and effects) and to the next frame drawn after it, the longest
// gap between two frames in the STALL_MS after that frame (the page unresponsive: pushes, storage,
// late effects), the elements of the page once drawn, and the time from a reload (the project
// reopened from its storage) to the first frame that shows the library with all of them.
//
// Then edits of a large library, each on a fresh page holding the clips: deleting a selection of
// 100 and 1,000 of 50,000 clips with the Delete key (the cards chosen by a click and a
// shift-click), moving 1,000, 10,000 and all 50,000 of 50,000 clips into a folder, 50,000 behind
// an element the page cannot read, and every 2nd, 3rd, 5th and 10th clip (the library action a
// drop on a folder calls; for all 50,000 and the every 2nd, 3rd and 10th, also a collaborator's
// page applying the mover's update, as one update of what the move wrote), renaming one clip at 100 and at 50,000 clips (here and by a collaborator),
// moving a folder of 2,000 clips with thumbnails into another folder (also the size of what the
// move writes, and a collaborator's page applying it), a collaborator's reconnection carrying 4,000 and 16,000 replacements that three writers made of a
// timeline's ten video tracks (the page follows each replaced track to its replacement), and a name
// of 34 MiB given to a library clip and to the main timeline, both shown by the library, and
// renames of one of 50,000 clips (here and by a collaborator) while 1 or 100 folder removal marks
// are unsettled (each names a folder a record still shows, written by a collaborator whose page
// has not seen them): the time of the edit (the transaction with its observers and effects), to
// the next frame drawn after it, and the longest gap between two frames in the STALL_MS after that
// frame. A page that crashes during an edit is reported as such, and the run goes on.
//
// Last, a one-member cloud project (signed in, offline) on one page: 20 folders of 100 clips with
// thumbnails of about 8 KB, each folder removed in turn; the bytes of its shared document after
// the removals, and the time from a reload to the first frame that shows the library.
//
// VELTO_BENCH_BEFORE=REV first plays the same cases on the test page of an earlier revision,
// exported into build/bench/ui-before-REV and built there, for a before/after table in one run.
//
//   npm run bench:lists
//   VELTO_BENCH_BEFORE=main npm run bench:lists
//   node bench/sharedLists.browser.mjs --only=clips      # (or =timelines, =edits, =removals) one of the parts
//   node bench/sharedLists.browser.mjs --profile         # also the functions of each update
//   node bench/sharedLists.browser.mjs --only=edits --match=rename   # the edits whose name holds the text
//   node bench/sharedLists.browser.mjs --only=edits --match=move --profile

import * as Y from 'yjs';
import { launchBrowser, openPage, startServer, testDist } from '../tests/browser/harness.mjs';
import { pageOf } from './beforePage.mjs';
import { topFunctions } from './cpuProfile.mjs';

const PROFILE = process.argv.includes('--profile');
const ONLY = process.argv.find((a) => a.startsWith('--only='))?.slice('--only='.length);
const MATCH = process.argv.find((a) => a.startsWith('--match='))?.slice('--match='.length);
const BEFORE = process.env.VELTO_BENCH_BEFORE;
const STALL_MS = 3000;
/**
 * How many renames the cases with unsettled marks time, one after the other, after as many
 * unmeasured ones (the median is shown).
 */
const TURNS = 31;
const cfg = { projects: [{ id: 'p1', name: 'Lists', backendProjectId: null }], activeProjectId: 'p1' };

/** The cases: a name, the kind of list and its length. */
const CASES = [
  ['10,000 library clips', 'clips', 10000],
  ['50,000 library clips', 'clips', 50000],
  ['10,000 timelines', 'timelines', 10000],
  ['20,000 timelines', 'timelines', 20000],
].filter(([, kind]) => ONLY === undefined || ONLY === kind);

/** Edits of a large library: a name, the clips the library holds, and the edit. */
const EDITS = [
  ['delete 100 of 50,000 clips', 50000, { kind: 'delete', count: 100 }],
  ['delete 1,000 of 50,000 clips', 50000, { kind: 'delete', count: 1000 }],
  ['move 1,000 of 50,000 into a folder', 50000, { kind: 'move', count: 1000 }],
  ['move 10,000 of 50,000 into a folder', 50000, { kind: 'move', count: 10000 }],
  ['move 50,000 of 50,000 into a folder', 50000, { kind: 'move', count: 50000, peer: true }],
  ['move 50,000 of 50,000, one unreadable', 50000, { kind: 'move', count: 50000, unreadableFront: true }],
  ['move every 5th of 50,000 (10,000)', 50000, { kind: 'move', count: 10000, every: 5 }],
  ['move every 2nd of 50,000 (25,000)', 50000, { kind: 'move', count: 25000, every: 2, peer: true }],
  ['move every 3rd of 50,000 (16,667)', 50000, { kind: 'move', count: 16667, every: 3, peer: true }],
  ['move every 10th of 50,000 (5,000)', 50000, { kind: 'move', count: 5000, every: 10, peer: true }],
  ['move a folder of 2,000 clips, thumbnails', 2000, { kind: 'moveFolder', count: 0, peer: true }],
  ['rename one of 100 clips', 100, { kind: 'rename' }],
  ['rename one of 50,000 clips', 50000, { kind: 'rename', turns: TURNS }],
  ['rename one of 50,000, 1 unsettled mark', 50000, { kind: 'rename', marks: 1, turns: TURNS }],
  ['rename one of 50,000, 100 unsettled marks', 50000, { kind: 'rename', marks: 100, turns: TURNS }],
  ['peer renames one of 100', 100, { kind: 'peerRename' }],
  ['peer renames one of 50,000', 50000, { kind: 'peerRename', turns: TURNS }],
  ['peer renames one of 50,000, 100 marks', 50000, { kind: 'peerRename', marks: 100, turns: TURNS }],
  ['peers replace 4,000 times, 10 tracks', 100, { kind: 'peerReplaces', count: 4000 }],
  ['peers replace 16,000 times, 10 tracks', 100, { kind: 'peerReplaces', count: 16000 }],
  ['34 MiB clip name (100 clips)', 100, { kind: 'longClipName' }],
  ['34 MiB timeline name', 100, { kind: 'longTimelineName' }],
].filter(([name]) => (ONLY === undefined || ONLY === 'edits') && (MATCH === undefined || name.includes(MATCH)));

/**
 * The library clips of the edit cases: `lc0` to `lc<n-1>`, at the top level, after an element the
 * page cannot read (a clip without a name) when `unreadableFront` is set.
 */
const libraryClips = (n, unreadableFront = false) => [
  ...(unreadableFront ? [{ id: 'unreadable', assetId: 'a', inSeconds: 0, outSeconds: 5, parentId: null }] : []),
  ...Array.from({ length: n }, (_, i) => ({ id: `lc${i}`, assetId: 'a', name: `clip ${i}`, inSeconds: i % 60, outSeconds: (i % 60) + 5, parentId: null })),
];

/** A collaborator's update to the page's shared document `state` adding `n` elements of `kind`. */
function peerUpdate(state, kind, n) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, state);
  const known = Y.encodeStateVector(peer);
  peer.transact(() => {
    if (kind === 'clips') {
      peer.getArray('libraryClips').push(
        Array.from({ length: n }, (_, i) => ({
          id: `lc${i}`, assetId: 'a', name: `clip ${i}`, inSeconds: i % 60, outSeconds: (i % 60) + 5, parentId: null,
        })),
      );
    } else {
      peer.getArray('timelines').push(Array.from({ length: n }, (_, i) => ({ id: `t${i}`, name: `Timeline ${i}` })));
    }
  });
  return Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
}

/**
 * A collaborator's update to the page's shared document `state` adding the folders G and F (both
 * at the top level) and `n` clips in F, each with a thumbnail.
 */
function folderUpdate(state, n) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, state);
  const known = Y.encodeStateVector(peer);
  peer.transact(() => {
    peer.getArray('libraryFolders').push([{ id: 'G', name: 'G', parentId: null }, { id: 'F', name: 'F', parentId: null }]);
    peer.getArray('libraryClips').push(
      Array.from({ length: n }, (_, i) => ({ id: `lc${i}`, assetId: 'a', name: `clip ${i}`, inSeconds: 0, outSeconds: 5, parentId: 'F', thumbnail: FOLDER_THUMBNAIL })),
    );
  });
  return Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
}

/**
 * A collaborator's update to the page's shared document `state` that leaves `n` folder removal
 * marks unsettled on the page: the collaborator's page record (it has seen none of them), the
 * folders R0 to R<n-1> at the top level, each holding a clip, and a mark of each folder that
 * names it (another record of the folder still shows it, so the mark takes nothing).
 */
function marksUpdate(state, n) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, state);
  const known = Y.encodeStateVector(peer);
  peer.transact(() => {
    peer.getArray('libraryPages').push([{ page: 'other', seen: [] }]);
    peer.getArray('libraryFolders').push(Array.from({ length: n }, (_, i) => ({ id: `R${i}`, name: `R${i}`, parentId: null })));
    peer.getArray('libraryClips').push(
      Array.from({ length: n }, (_, i) => ({ id: `r${i}`, assetId: 'a', name: `r ${i}`, inSeconds: 0, outSeconds: 5, parentId: `R${i}` })),
    );
    peer.getArray('libraryRemovals').push(
      Array.from({ length: n }, (_, i) => ({ id: `m${i}`, folderIds: [`R${i}`], seen: [[peer.clientID, 1]], cut: [], by: 'other@example.com' })),
    );
  });
  return Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
}

/** `n` updates of a collaborator, one after the other from the page's shared document `state`, each renaming the clip `id`. */
function peerRenames(state, id, n) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, state);
  const clips = peer.getArray('libraryClips');
  return Array.from({ length: n }, (_, k) => {
    const known = Y.encodeStateVector(peer);
    const index = clips.toArray().findIndex((c) => c.id === id);
    peer.transact(() => {
      const clip = clips.get(index);
      clips.delete(index, 1);
      clips.insert(index, [{ ...clip, name: `renamed ${k}` }]);
    });
    return Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
  });
}

/**
 * Renames the clip `lc50` 2 × `n` times (here, or by applying a collaborator's `updates`), a frame
 * apart; gives the median time (ms) of one of the last `n`, with the work it queues for the same
 * turn of the page (the microtasks that follow it), before anything is drawn.
 */
async function turnsOnPage([kind, n, updates]) {
  const T = window.__veltoTest;
  const times = [];
  for (let k = 0; k < 2 * n; k++) {
    const t0 = performance.now();
    if (kind === 'rename') T.actions.library.updateClip('lc50', { name: `renamed ${k}` });
    else T.applyRemoteUpdate(Uint8Array.from(atob(updates[k]), (c) => c.charCodeAt(0)));
    for (let i = 0; i < 5; i++) await Promise.resolve();
    if (k >= n) times.push(performance.now() - t0);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(n / 2)];
}

/** A collaborator's update to the page's shared document `state` renaming the library clip `id`. */
function peerRename(state, id, name) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, state);
  const known = Y.encodeStateVector(peer);
  const clips = peer.getArray('libraryClips');
  const index = clips.toArray().findIndex((c) => c.id === id);
  peer.transact(() => {
    const clip = clips.get(index);
    clips.delete(index, 1);
    clips.insert(index, [{ ...clip, name }]);
  });
  return Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
}

/** The tracks of the replacement cases: ten video tracks of ten clips. */
const TRACKS = Array.from({ length: 10 }, (_, t) =>
  Array.from({ length: 10 }, (_, i) => ({
    id: `t${t}c${i}`, type: 'video', assetId: 'a', name: `t${t}c${i}`, startFrame: i * 48, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1,
  })),
);

/**
 * What a collaborator sends on reconnection after three writers, offline from the page's shared
 * document `state`, replaced its video tracks `count` times in turn (one clip moved each time, each
 * track replaced whole): their updates as one difference.
 */
function peerReplaces(state, count) {
  const writers = [11, 22, 33].map((client) => {
    const d = new Y.Doc();
    d.clientID = client;
    Y.applyUpdate(d, state);
    return d;
  });
  for (let k = 0; k < count; k++) {
    const tracks = writers[k % writers.length].getArray('videoTracks:main');
    const i = k % tracks.length;
    const track = tracks.get(i);
    tracks.doc.transact(() => {
      tracks.delete(i, 1);
      tracks.insert(i, [{ ...track, clips: track.clips.map((c, j) => (j === k % track.clips.length ? { ...c, startFrame: c.startFrame + 1 } : c)) }]);
    });
  }
  const relay = new Y.Doc();
  Y.applyUpdate(relay, state);
  const known = Y.encodeStateVector(relay);
  for (const d of writers) Y.applyUpdate(relay, Y.encodeStateAsUpdate(d, known));
  return Buffer.from(Y.encodeStateAsUpdate(relay, known)).toString('base64');
}

/**
 * Makes one edit on the page (in it: `edit` is `{kind, update?, count?, every?, folder?}`) and
 * gives the times (ms) of the edit and to the next frame drawn, and the longest frame gap in the
 * `stallMs` after that frame.
 */
async function editOnPage([edit, stallMs]) {
  const T = window.__veltoTest;
  const big = edit.kind === 'longClipName' || edit.kind === 'longTimelineName' ? 'n'.repeat(34 * 2 ** 20) : '';
  const bytes = edit.update ? Uint8Array.from(atob(edit.update), (c) => c.charCodeAt(0)) : undefined;
  const moving = edit.kind === 'move' ? Array.from({ length: edit.count }, (_, i) => `lc${i * edit.every}`) : [];
  const panel = document.querySelector('.library');
  const t0 = performance.now();
  if (edit.kind === 'delete') panel.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
  else if (edit.kind === 'move') T.actions.library.moveItems(moving, [], edit.folder);
  else if (edit.kind === 'moveFolder') T.actions.library.moveFolder('F', 'G');
  else if (edit.kind === 'rename') T.actions.library.updateClip('lc50', { name: 'renamed' });
  else if (edit.kind === 'peerRename' || edit.kind === 'peerReplaces') T.applyRemoteUpdate(bytes);
  else if (edit.kind === 'longClipName') T.actions.library.updateClip('lc0', { name: big });
  else T.actions.timeline.renameTimeline('main', big);
  const applied = performance.now() - t0;
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const drawn = performance.now() - t0;
  const stall = await new Promise((resolve) => {
    const end = performance.now() + stallMs;
    let last = performance.now();
    let longest = 0;
    const tick = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (now >= end) resolve(longest);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return { applied, drawn, stall };
}

/** Selects the first `count` clip cards of the library: a click on the first, a shift-click on the last. */
async function selectFirstClips(page, count) {
  await page.locator('.library [data-select-id="lc0"]').click();
  const last = `lc${count - 1}`;
  // Scrolls the grid until the last card is drawn (only the rows in view are).
  await page.waitForFunction(
    (id) => {
      const grid = document.querySelector('.library .browser-panel__grid');
      if (grid.querySelector(`[data-select-id="${id}"]`)) return true;
      grid.scrollTop += grid.clientHeight / 2;
      return false;
    },
    last,
    { polling: 'raf', timeout: 120_000 },
  );
  await page.locator(`.library [data-select-id="${last}"]`).click({ modifiers: ['Shift'] });
}

/**
 * Opens the project on a fresh page of the Edit page, its documents loaded and its library drawn,
 * and with `clips` > 0 fills the library with `lc0` to `lc<clips-1>` (one update; `unreadableFront`
 * as for `libraryClips`), waiting until the panel counts them.
 */
async function openProject(browser, server, clips = 0, unreadableFront = false, inFolder = false) {
  const opened = await openPage(browser, server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
  const { page } = opened;
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  await page.evaluate(() => window.__veltoTest.ready());
  await page.waitForSelector('.library .library-timeline');
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
  if (clips > 0 && inFolder) {
    const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
    await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(Uint8Array.from(atob(u), (c) => c.charCodeAt(0))), folderUpdate(state, clips));
    await page.waitForFunction(folderTileShows, ['F', clips], { timeout: 120_000 });
  } else if (clips > 0) {
    await page.evaluate((list) => window.__veltoTest.addLibraryClips(list), libraryClips(clips, unreadableFront));
    await page.waitForFunction(countShown, clips, { timeout: 120_000 });
  }
  return opened;
}

/** A thumbnail of about 8 KB, as the page makes them (a JPEG data URL). */
const FOLDER_THUMBNAIL = 'data:image/jpeg;base64,' + 'A'.repeat(8 * 1024);

/** Whether the library panel shows the folder tile `name` holding `count` items. */
const folderTileShows = ([name, count]) =>
  [...document.querySelectorAll('.library .browser-folder-tile')].some(
    (t) => t.querySelector('.browser-card__name')?.textContent === name && t.querySelector('.browser-card__meta')?.textContent === `${count} item${count === 1 ? '' : 's'}`,
  );

/** Whether the library panel's count badge reads `count`. */
const countShown = (count) => document.querySelector('.library .browser-panel__count')?.textContent === String(count);

/** Runs `fn` on the page; a crash of the page gives null instead of failing the run. */
async function unlessCrashed(page, fn) {
  const crashed = new Promise((resolve) => page.once('crash', () => resolve(null)));
  try {
    return await Promise.race([fn(), crashed]);
  } catch (e) {
    if (/crash/i.test(String(e))) return null;
    throw e;
  }
}

async function runEdit(browser, server, [name, n, edit]) {
  const folderMove = edit.kind === 'moveFolder';
  const { context, page } = await openProject(browser, server, n, edit.unreadableFront, folderMove);
  try {
    const arg = { kind: edit.kind, count: edit.count, every: edit.every ?? 1 };
    if (edit.marks) {
      const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
      await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(Uint8Array.from(atob(u), (c) => c.charCodeAt(0))), marksUpdate(state, edit.marks));
      await page.waitForFunction((n) => window.__veltoTest.mirror.library.folders.length === n, edit.marks);
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    if (edit.kind === 'delete') await selectFirstClips(page, edit.count);
    if (edit.kind === 'peerRename') {
      const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
      arg.update = peerRename(state, 'lc50', 'renamed');
    }
    if (edit.kind === 'peerReplaces') {
      await page.evaluate((tracks) => window.__veltoTest.fillTracks('video', tracks), TRACKS);
      const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
      arg.update = peerReplaces(state, edit.count);
    }
    if (edit.kind === 'move') {
      arg.folder = await page.evaluate(() => window.__veltoTest.actions.library.addFolder('Box', null));
      await page.waitForSelector('.library .browser-folder-tile');
    }
    let turn;
    if (edit.turns) {
      const state = edit.kind === 'peerRename' ? new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())) : undefined;
      const updates = state ? peerRenames(state, 'lc50', 2 * edit.turns) : [];
      turn = await page.evaluate(turnsOnPage, [edit.kind, edit.turns, updates]);
      if (state) arg.update = peerRename(new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())), 'lc50', 'renamed');
    }
    const stateBefore = edit.peer ? new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())) : undefined;
    const cdp = PROFILE ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const times = await unlessCrashed(page, async () => {
      const measured = await page.evaluate(editOnPage, [arg, STALL_MS]);
      if (cdp) console.log(`${name}:\n${topFunctions((await cdp.send('Profiler.stop')).profile).join('\n')}`);
      // What the library shows after the edit.
      const expected = edit.kind === 'delete' || edit.kind === 'move' ? n - edit.count : n;
      if (folderMove) await page.waitForFunction(folderTileShows, ['G', 1], { timeout: 600_000 });
      else await page.waitForFunction(countShown, expected, { timeout: 600_000 });
      return measured;
    });
    if (!times) return { name, crashed: true };
    if (edit.kind === 'delete') {
      const left = await page.evaluate((count) => window.__veltoTest.mirror.library.clips.filter((c) => Number(c.id.slice(2)) < count).length, edit.count);
      if (left !== 0) throw new Error(`${name}: ${left} of the selected clips are still there`);
    }
    if (edit.kind === 'peerReplaces') {
      const copies = await page.evaluate(() => window.__veltoTest.mirror.timelines.find((t) => t.id === 'main').videoTrack.length);
      if (copies !== 30) throw new Error(`${name}: ${copies} video tracks, not each writer's copy of the ten`);
    }
    if (edit.kind === 'move') {
      const inside = await page.evaluate((folder) => window.__veltoTest.mirror.library.clips.filter((c) => c.parentId === folder).length, arg.folder);
      if (inside !== edit.count) throw new Error(`${name}: ${inside} clips in the folder`);
    }
    if (!stateBefore) return { name, ...times, turn };
    const stateAfter = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
    const bytes = Buffer.from(updateBetween(stateBefore, stateAfter), 'base64').length;
    return { name, ...times, bytes, peer: await applyOnCollaborator(browser, server, name, stateBefore, stateAfter, n - edit.count, folderMove) };
  } finally {
    await context.close();
  }
}

/** What the mover wrote between two states of its document, as one update (base64). */
function updateBetween(before, after) {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, before);
  const known = Y.encodeStateVector(doc);
  Y.applyUpdate(doc, after);
  return Buffer.from(Y.encodeStateAsUpdate(doc, known)).toString('base64');
}

/**
 * A collaborator's fresh page holding the mover's document as it was before the move, applying
 * what the move wrote: the times of `apply`, once its library shows the `left` clips at the top.
 */
async function applyOnCollaborator(browser, server, name, before, after, left, folderMove = false) {
  const { context, page } = await openProject(browser, server);
  try {
    const n = await page.evaluate((state) => {
      window.__veltoTest.applyRemoteUpdate(Uint8Array.from(atob(state), (c) => c.charCodeAt(0)));
      return window.__veltoTest.mirror.library.clips.length;
    }, Buffer.from(before).toString('base64'));
    if (folderMove) await page.waitForFunction(folderTileShows, ['F', n], { timeout: 120_000 });
    else await page.waitForFunction(countShown, n, { timeout: 120_000 });
    const cdp = PROFILE ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const times = await unlessCrashed(page, async () => {
      const measured = await page.evaluate(apply, [updateBetween(before, after), STALL_MS]);
      if (cdp) console.log(`${name}, a collaborator applying it:\n${topFunctions((await cdp.send('Profiler.stop')).profile).join('\n')}`);
      if (folderMove) await page.waitForFunction(folderTileShows, ['G', 1], { timeout: 600_000 });
      else await page.waitForFunction(countShown, left, { timeout: 600_000 });
      return measured;
    });
    return times ?? { crashed: true };
  } finally {
    await context.close();
  }
}

/**
 * Applies the update (base64) and gives the times (ms) to apply it, to the next frame drawn, and
 * the longest frame gap in the `stallMs` after that frame.
 */
async function apply([update, stallMs]) {
  const bytes = Uint8Array.from(atob(update), (c) => c.charCodeAt(0));
  const t0 = performance.now();
  window.__veltoTest.applyRemoteUpdate(bytes);
  const applied = performance.now() - t0;
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const drawn = performance.now() - t0;
  const stall = await new Promise((resolve) => {
    const end = performance.now() + stallMs;
    let last = performance.now();
    let longest = 0;
    const tick = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (now >= end) resolve(longest);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  return { applied, drawn, stall };
}

/**
 * A one-member cloud project on one page (signed in, offline): `folders` folders of `clips` clips
 * with thumbnails of about 8 KB, each folder removed by the library action in turn. Gives the
 * bytes of the shared document after the removals and the time from a reload to the first frame
 * that shows the library.
 */
async function runRemovals(browser, server, folders, clips) {
  const { context, page } = await openProject(browser, server);
  try {
    const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
    const peer = new Y.Doc();
    Y.applyUpdate(peer, state);
    const known = Y.encodeStateVector(peer);
    peer.transact(() => {
      peer.getArray('libraryFolders').push(Array.from({ length: folders }, (_, f) => ({ id: `F${f}`, name: `F${f}`, parentId: null })));
      peer.getArray('libraryClips').push(
        Array.from({ length: folders * clips }, (_, i) => ({
          id: `lc${i}`, assetId: 'a', name: `clip ${i}`, inSeconds: 0, outSeconds: 5, parentId: `F${Math.floor(i / clips)}`, thumbnail: FOLDER_THUMBNAIL,
        })),
      );
    });
    const update = Buffer.from(Y.encodeStateAsUpdate(peer, known)).toString('base64');
    await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(Uint8Array.from(atob(u), (c) => c.charCodeAt(0))), update);
    await page.evaluate(() => window.__veltoTest.whenStored());
    // The project becomes a cloud project of the member signed in (a token in the secret store),
    // whose service cannot be reached: it stays offline.
    await page.evaluate(() => {
      localStorage.setItem('velto_backend_config', JSON.stringify({ projects: [{ id: 'p1', name: 'Lists', backendProjectId: 'cloud-p1' }], activeProjectId: 'p1' }));
      localStorage.setItem('velto_auth', JSON.stringify({ user: { _id: 'u1', email: 'me@example.com', name: 'Me' } }));
      localStorage.setItem('velto_param', JSON.stringify({ apiOrigin: 'http://127.0.0.1:9' }));
    });
    await context.addInitScript(() => {
      window.__veltoFakeSetup = (fake) => fake.secrets.set('auth-token', 'bench-token');
    });
    await page.reload();
    await page.waitForFunction((n) => window.__veltoTest?.mirror.library.folders.length === n, folders);
    await page.waitForSelector('.sync-task-popup', { state: 'detached' });
    for (let f = 0; f < folders; f++) {
      await page.evaluate((id) => window.__veltoTest.actions.library.removeFolder(id), `F${f}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await page.waitForFunction(() => document.querySelectorAll('.library .browser-folder-tile').length === 0);
    const bytes = (await page.evaluate(() => window.__veltoTest.remoteState())).length;
    await page.evaluate(() => window.__veltoTest.whenStored());
    await page.reload({ waitUntil: 'commit' });
    await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main') && document.querySelector('.library .library-timeline'), null, { timeout: 300_000, polling: 'raf' });
    const reopen = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))));
    return { name: `${folders} folders of ${clips} clips removed`, bytes, reopen };
  } finally {
    await context.close();
  }
}

/** Whether the page shows all `n` elements of `kind`: the mirror holds them and the library is drawn. */
function shown([kind, n]) {
  const T = window.__veltoTest;
  if (!T || !document.querySelector('.library .browser-panel__grid .browser-card')) return false;
  return kind === 'clips' ? T.mirror.library.clips.length === n : T.mirror.timelines.length === n + 1;
}

async function run(browser, server, [name, kind, n]) {
  const { context, page } = await openProject(browser, server);
  try {
    const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
    const update = peerUpdate(state, kind, n);
    const cdp = PROFILE ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const times = await page.evaluate(apply, [update, STALL_MS]);
    if (cdp) console.log(`${name}:\n${topFunctions((await cdp.send('Profiler.stop')).profile).join('\n')}`);
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    await page.evaluate(() => window.__veltoTest.whenStored());
    await page.reload({ waitUntil: 'commit' });
    await page.waitForFunction(shown, [kind, n], { timeout: 300_000, polling: 'raf' });
    const reopen = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))));
    return { name, ...times, elements, reopen };
  } finally {
    await context.close();
  }
}

const pages = [...(BEFORE ? [pageOf(BEFORE)] : []), { label: 'this tree', dist: testDist }];
const browser = await launchBrowser();
const tables = [];
try {
  for (const { label, dist } of pages) {
    const server = await startServer(dist);
    try {
      const rows = [];
      for (const c of CASES) rows.push(await run(browser, server, c));
      const edits = [];
      for (const c of EDITS) edits.push(await runEdit(browser, server, c));
      const removals = ONLY === undefined || ONLY === 'removals' ? [await runRemovals(browser, server, 20, 100)] : [];
      tables.push([label, rows, edits, removals]);
    } finally {
      await server.close();
    }
  }
} finally {
  await browser.close();
}
for (const [label, rows, edits, removals] of tables) {
  if (rows.length > 0) console.log(`${label}\none update adding              apply (ms)  next frame (ms)  longest stall (ms)  elements  reopen (ms)`);
  for (const r of rows) {
    console.log(
      `${r.name.padEnd(30)}${r.applied.toFixed(0).padStart(10)}${r.drawn.toFixed(0).padStart(17)}${r.stall.toFixed(0).padStart(20)}` +
        `${String(r.elements).padStart(10)}${r.reopen.toFixed(0).padStart(13)}`,
    );
  }
  if (edits.length > 0) console.log(`${label}\nan edit of a large library             edit (ms)  next frame (ms)  longest stall (ms)`);
  const line = (name, r) =>
    r.crashed
      ? `${name.padEnd(36)}${'the page crashed'.padStart(20)}`
      : `${name.padEnd(36)}${r.applied.toFixed(0).padStart(10)}${r.drawn.toFixed(0).padStart(17)}${r.stall.toFixed(0).padStart(20)}`;
  for (const r of edits) console.log(line(r.name, r));
  const sized = edits.filter((r) => r.bytes !== undefined);
  if (sized.length > 0) console.log(`${label}\nwhat the edit writes                      bytes`);
  for (const r of sized) console.log(`${r.name.padEnd(36)}${String(r.bytes).padStart(15)}`);
  const peers = edits.filter((r) => r.peer);
  if (peers.length > 0) console.log(`${label}\na collaborator applying the move        apply (ms)  next frame (ms)  longest stall (ms)`);
  for (const r of peers) console.log(line(r.name, r.peer));
  const turns = edits.filter((r) => r.turn !== undefined);
  if (turns.length > 0) console.log(`${label}\na library change (median of ${TURNS})      change and its follow-up work (ms)`);
  for (const r of turns) console.log(`${r.name.padEnd(44)}${r.turn.toFixed(2).padStart(12)}`);
  if (removals.length > 0) console.log(`${label}\na one-member cloud project                bytes  reopen (ms)`);
  for (const r of removals) console.log(`${r.name.padEnd(36)}${String(r.bytes).padStart(10)}${r.reopen.toFixed(0).padStart(13)}`);
}
