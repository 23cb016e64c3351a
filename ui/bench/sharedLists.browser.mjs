// Large shared lists in Chromium: a collaborator's single update that adds many library clips
// (10,000 and 50,000) or many timelines (10,000 and 20,000) to an open project on the Edit page,
// whose library panel shows them. For each, on a fresh page: the time to apply the update (the
// transaction with its observers and effects) and to the next frame drawn after it, the longest
// gap between two frames in the STALL_MS after that frame (the page unresponsive: pushes, storage,
// late effects), the elements of the page once drawn, and the time from a reload (the project
// reopened from its storage) to the first frame that shows the library with all of them.
//
// VELTO_BENCH_BEFORE=REV first plays the same cases on the test page of an earlier revision,
// exported into build/bench/ui-before-REV and built there, for a before/after table in one run.
//
//   npm run bench:lists
//   VELTO_BENCH_BEFORE=main npm run bench:lists
//   node bench/sharedLists.browser.mjs --only=clips      # (or =timelines) one of the two parts
//   node bench/sharedLists.browser.mjs --profile         # also the functions of each update

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import * as Y from 'yjs';
import { launchBrowser, openPage, startServer, testDist, uiRoot } from '../tests/browser/harness.mjs';
import { topFunctions } from './cpuProfile.mjs';

const PROFILE = process.argv.includes('--profile');
const ONLY = process.argv.find((a) => a.startsWith('--only='))?.slice('--only='.length);
const BEFORE = process.env.VELTO_BENCH_BEFORE;
const STALL_MS = 3000;
const cfg = { projects: [{ id: 'p1', name: 'Lists', backendProjectId: null }], activeProjectId: 'p1' };

/** The cases: a name, the kind of list and its length. */
const CASES = [
  ['10,000 library clips', 'clips', 10000],
  ['50,000 library clips', 'clips', 50000],
  ['10,000 timelines', 'timelines', 10000],
  ['20,000 timelines', 'timelines', 20000],
].filter(([, kind]) => ONLY === undefined || ONLY === kind);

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

/** Whether the page shows all `n` elements of `kind`: the mirror holds them and the library is drawn. */
function shown([kind, n]) {
  const T = window.__veltoTest;
  if (!T || !document.querySelector('.library .browser-panel__grid .browser-card')) return false;
  return kind === 'clips' ? T.mirror.library.clips.length === n : T.mirror.timelines.length === n + 1;
}

async function run(browser, server, [name, kind, n]) {
  const { context, page } = await openPage(browser, server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
  try {
    await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
    await page.evaluate(() => window.__veltoTest.ready());
    await page.waitForSelector('.library');
    await page.waitForSelector('.sync-task-popup', { state: 'detached' });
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

/** The test page of revision `rev`, exported into the build folder and built there. */
function pageOf(rev) {
  const repo = join(uiRoot, '..');
  const short = execFileSync('git', ['rev-parse', '--short', `${rev}^{commit}`], { cwd: repo, encoding: 'utf8' }).trim();
  const tree = join(repo, 'build', 'bench', `ui-before-${short}`);
  const dist = join(tree, 'dist-test');
  if (!existsSync(join(dist, 'edit.html'))) {
    rmSync(tree, { recursive: true, force: true });
    mkdirSync(tree, { recursive: true });
    execFileSync('sh', ['-c', `git archive "${short}:ui" | tar -x -C "${tree}"`], { cwd: repo, stdio: 'inherit' });
    symlinkSync(join(uiRoot, 'node_modules'), join(tree, 'node_modules'));
    execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--config', 'tests/browser/pages/vite.config.mjs'], { cwd: tree, stdio: 'inherit' });
  }
  return { label: `before (${short})`, dist };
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
      tables.push([label, rows]);
    } finally {
      await server.close();
    }
  }
} finally {
  await browser.close();
}
for (const [label, rows] of tables) {
  console.log(`${label}\none update adding              apply (ms)  next frame (ms)  longest stall (ms)  elements  reopen (ms)`);
  for (const r of rows) {
    console.log(
      `${r.name.padEnd(30)}${r.applied.toFixed(0).padStart(10)}${r.drawn.toFixed(0).padStart(17)}${r.stall.toFixed(0).padStart(20)}` +
        `${String(r.elements).padStart(10)}${r.reopen.toFixed(0).padStart(13)}`,
    );
  }
}
