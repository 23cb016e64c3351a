// A clip picked on a lane, held while its track is replaced many times: one track of 200 clips
// on the Edit page, one clip picked with a click, then (with the Edit page left, so that no view
// looks the pick up meanwhile) 20,000 edits of another clip of that track, each replacing the
// track's element. Then: the time of one look-up of the selection (the link command with one
// clip selected, which looks the picked clip up and changes nothing), the mean of LOOKUPS, the
// best of ROUNDS; and the JavaScript heap in use after a full collection with the pick held and
// once it is dropped (the selection cleared): the difference is what the held pick keeps alive.
//
// VELTO_BENCH_BEFORE=REV first plays the same on the test page of an earlier revision, exported
// into build/bench/ui-before-REV and built there, for a before/after table in one run.
//
//   npm run --silent build:test-pages && node bench/pickHold.browser.mjs
//   VELTO_BENCH_BEFORE=main node bench/pickHold.browser.mjs
//   node bench/pickHold.browser.mjs --replacements=5000
//   node bench/pickHold.browser.mjs --profile           # also the functions of the look-ups

import { launchBrowser, openPage, startServer, testDist } from '../tests/browser/harness.mjs';
import { pageOf } from './beforePage.mjs';
import { topFunctions } from './cpuProfile.mjs';

const BEFORE = process.env.VELTO_BENCH_BEFORE;
const PROFILE = process.argv.includes('--profile');
const REPLACEMENTS = Number(process.argv.find((a) => a.startsWith('--replacements='))?.slice('--replacements='.length) ?? 20000);
const CLIPS = 200;
const LOOKUPS = 50;
const ROUNDS = 5;
const cfg = { projects: [{ id: 'p1', name: 'Picks', backendProjectId: null }], activeProjectId: 'p1' };

const clips = Array.from({ length: CLIPS }, (_, i) => ({
  id: `c${i}`, type: 'video', assetId: 'hash-1', name: `c${i}`, startFrame: i * 30, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1,
}));

/** In the page: `n` moves of the track's last clip, each replacing the track; the fake shell's call log emptied as it goes. */
function replaceMany([n, lastStart]) {
  const T = window.__veltoTest;
  for (let i = 0; i < n; i++) {
    T.actions.timeline.moveClip('video-0', `c${T.mirror.timelines[0].videoTrack[0].clips.length - 1}`, lastStart + (i % 2) * 10);
    if (i % 200 === 199) window.__veltoFake.calls.length = 0;
  }
  window.__veltoFake.calls.length = 0;
}

/** In the page: the mean time (ms) of `k` look-ups of the selection, the best of ROUNDS rounds (the machine is shared). */
function lookups([k, rounds]) {
  const link = window.__veltoTest.actions.timeline.linkSelection;
  link();
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    for (let i = 0; i < k; i++) link();
    best = Math.min(best, (performance.now() - t0) / k);
  }
  return best;
}

/** The JavaScript heap in use (MB) after a full collection. */
async function heapAfterCollection(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize / 2 ** 20;
}

async function run(browser, server) {
  const { context, page } = await openPage(browser, server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
  try {
    await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
    await page.evaluate(() => window.__veltoTest.ready());
    await page.waitForSelector('.sync-task-popup', { state: 'detached' });
    await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), clips);
    await page.locator('[data-select-id="c5"]').click();
    await page.waitForFunction(() => document.querySelectorAll('.timeline-clip.active').length === 1);
    await page.evaluate(() => window.__veltoTest.actions.editor.setActivePage('media'));
    await page.waitForSelector('.timeline', { state: 'detached' });
    const t0 = Date.now();
    await page.evaluate(replaceMany, [REPLACEMENTS, CLIPS * 30 + 100]);
    const replacing = (Date.now() - t0) / 1000;
    const moved = await page.evaluate(() => window.__veltoTest.mirror.timelines[0].videoTrack[0].clips.at(-1).startFrame);
    if (moved !== CLIPS * 30 + 100 + ((REPLACEMENTS - 1) % 2) * 10) throw new Error(`the last clip is at ${moved}`);
    const cdp = await context.newCDPSession(page);
    if (PROFILE) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const lookup = await page.evaluate(lookups, [LOOKUPS, ROUNDS]);
    if (PROFILE) console.log(`${server.url} look-ups:\n${topFunctions((await cdp.send('Profiler.stop')).profile).join('\n')}`);
    const picked = await page.evaluate(() => window.__veltoTest.editorState.timeline.selectedClipIds.join(' '));
    if (picked !== 'c5') throw new Error(`selected: ${picked}`);
    const held = await heapAfterCollection(cdp);
    await page.evaluate(() => window.__veltoTest.actions.editor.timeline.clearSelection());
    const dropped = await heapAfterCollection(cdp);
    return { lookup, held, dropped, replacing };
  } finally {
    await context.close();
  }
}

const pages = [...(BEFORE ? [pageOf(BEFORE)] : []), { label: 'this tree', dist: testDist }];
const browser = await launchBrowser();
const rows = [];
try {
  for (const { label, dist } of pages) {
    const server = await startServer(dist);
    try {
      rows.push([label, await run(browser, server)]);
    } finally {
      await server.close();
    }
  }
} finally {
  await browser.close();
}
console.log(`a pick held over ${REPLACEMENTS.toLocaleString('en')} replacements of a ${CLIPS}-clip track`);
console.log(`${''.padEnd(22)}look-up (ms)  heap, pick held (MB)  heap, pick dropped (MB)  held by the pick (MB)  replacing (s)`);
for (const [label, r] of rows) {
  console.log(
    `${label.padEnd(22)}${r.lookup.toFixed(3).padStart(12)}${r.held.toFixed(1).padStart(22)}${r.dropped.toFixed(1).padStart(25)}` +
      `${(r.held - r.dropped).toFixed(1).padStart(23)}${r.replacing.toFixed(1).padStart(15)}`,
  );
}
