// Frame times of the Edit page's timeline in Chromium: dragging a clip along a track and
// scrubbing the ruler on a timeline of 2,000 clips on 10 tracks, against the same page whose
// tracks hold only the dragged clip, in the same run. One pointer move per animation frame (as a
// pointer delivers them); a frame's time is the gap between two of the page's
// requestAnimationFrame callbacks, so it takes in the handlers, the store updates, style, layout
// and paint. 300 frames each.
//
// Then three large projects, each laid on the main timeline of a fresh page (a transaction for
// each kind of track): 100,000 clips on one track, one clip with 1,000,000 keyframes, and 10,000
// tracks (5,000 video and 5,000 audio, one clip each). For each: the time to apply the update (the
// transactions with their observers and effects) and to the next frame drawn after it, the
// elements of the page and the JavaScript heap once it is drawn (after a garbage collection), and
// the time from a reload (the project reopened from its storage) to the first frame that shows
// the timeline.
//
// Then edits of one clip on a track of 100,000 clips (a fresh page): removing one, moving one, each
// timed from the action to the next frame drawn and to the timelines push it makes; and a drag of
// a clip along that track (EDIT_DRAG_FRAMES frames, one edit each), its frame times.
//
//   npm run bench:timeline
//   npm run bench:timeline -- --only=drag    # (or =large, =edits) one of the three parts
//   node bench/timelineView.browser.mjs --only=edits --profile=edits   # the functions of the edits
//   node bench/timelineView.browser.mjs --only=large --profile=large   # those of each large update
//   node bench/timelineView.browser.mjs --profile=drag   # (or =scrub) also the functions that take
//                                                          # the most time over 2,000 clips (build the
//                                                          # page with VELTO_NO_MINIFY=1 for their names)

import { launchBrowser, openPage, startServer, testDist } from '../tests/browser/harness.mjs';
import { topFunctions } from './cpuProfile.mjs';

const FRAMES = 300;
const PROFILE = process.argv.find((a) => a.startsWith('--profile='))?.slice('--profile='.length);
const ONLY = process.argv.find((a) => a.startsWith('--only='))?.slice('--only='.length);

/** Lays out the timeline in the page: `full` gives 200 clips per track, else the dragged clip alone. */
function layout(full) {
  const T = window.__veltoTest;
  let seed = 42;
  const rnd = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const tracks = (kind) =>
    Array.from({ length: 5 }, (_, t) => {
      if (!full) return kind === 'video' && t === 0 ? [dragged()] : [];
      let cursor = 0;
      return Array.from({ length: 200 }, (_, i) => {
        if (kind === 'video' && t === 0 && i === 0) return dragged();
        const start = cursor + 2 + Math.floor(rnd() * 40);
        const length = 10 + Math.floor(rnd() * 200);
        cursor = start + length;
        return {
          id: `${kind}-${t}-${i}`, type: kind, assetId: 'a', name: `clip ${i}`, startFrame: start, inPoint: 0, outPoint: length,
          keyframes: i % 10 === 0 ? { x: [{ frame: 0, value: 0, interpolation: 'linear' }, { frame: 5, value: 1, interpolation: 'linear' }] } : {},
          groupId: 0, ...(kind === 'video' ? { speed: 1 } : {}),
        };
      });
    });
  // The dragged clip: one frame long at the start of the first video track, so it finds room anywhere.
  const dragged = () => ({ id: 'dragged', type: 'video', assetId: 'a', name: 'dragged', startFrame: 0, inPoint: 0, outPoint: 1, keyframes: {}, groupId: 0, speed: 1 });
  T.fillTracks('video', tracks('video'));
  T.fillTracks('audio', tracks('audio'));
}

/**
 * Presses `selector` in the page, then moves the pointer `step` pixels right on each of the next
 * frames, and gives the gaps between the frames (ms).
 */
function measure([selector, step, frames]) {
  return new Promise((resolve) => {
    const el = document.querySelector(selector);
    const r = el.getBoundingClientRect();
    const y = r.top + r.height / 2;
    let x = r.left + Math.min(2, r.width / 2);
    const opts = () => ({ bubbles: true, clientX: x, clientY: y, button: 0, buttons: 1, pointerId: 1, isPrimary: true });
    el.dispatchEvent(new PointerEvent('pointerdown', opts()));
    const gaps = [];
    let last;
    const tick = (now) => {
      if (last !== undefined) gaps.push(now - last);
      last = now;
      if (gaps.length >= frames) {
        window.dispatchEvent(new PointerEvent('pointerup', opts()));
        resolve(gaps);
        return;
      }
      x += step;
      // Aimed at the element pressed (found again: a redraw may have replaced it), as the browser
      // aims a move at what is under the pointer.
      (document.querySelector(selector) ?? window).dispatchEvent(new PointerEvent('pointermove', opts()));
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

function stats(gaps) {
  const s = [...gaps].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
  return { p50: at(0.5), p95: at(0.95), max: s[s.length - 1] };
}

const fmt = (v) => v.toFixed(1).padStart(6);

/** The large projects: a name and what to lay out (run in the page; gives per-kind track lists). */
const LARGE = [
  [
    '100,000 clips on one track',
    () => {
      const clip = (i) => ({ id: `c${i}`, type: 'video', assetId: 'a', name: `clip ${i}`, startFrame: i * 24, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1 });
      return { video: [Array.from({ length: 100000 }, (_, i) => clip(i))], audio: [] };
    },
  ],
  [
    'one clip with 1,000,000 keyframes',
    () => {
      const x = Array.from({ length: 1000000 }, (_, i) => ({ frame: i, value: i % 100, interpolation: 'linear' }));
      const clip = { id: 'k', type: 'video', assetId: 'a', name: 'keyed', startFrame: 0, inPoint: 0, outPoint: 1000000, keyframes: { x }, groupId: 0, speed: 1 };
      return { video: [[clip]], audio: [] };
    },
  ],
  [
    '10,000 tracks',
    () => {
      const clip = (kind, t) => ({
        id: `${kind}${t}`, type: kind, assetId: 'a', name: `clip ${t}`, startFrame: (t % 50) * 12, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 0,
        ...(kind === 'video' ? { speed: 1 } : {}),
      });
      return {
        video: Array.from({ length: 5000 }, (_, t) => [clip('video', t)]),
        audio: Array.from({ length: 5000 }, (_, t) => [clip('audio', t)]),
      };
    },
  ],
];

/** Resolves after the next frame is drawn: a task queued from its animation frame callback. */
const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/**
 * Lays out the project `make` gives, a transaction for each kind of track: the times to apply it
 * and to the next frame drawn (the page function cannot call `nextFrame`: it waits as that does).
 */
async function applyLarge(makeSource) {
  const T = window.__veltoTest;
  // eslint-disable-next-line no-new-func
  const tracks = new Function(`return (${makeSource})()`)();
  const t0 = performance.now();
  T.fillTracks('video', tracks.video);
  if (tracks.audio.length > 0) T.fillTracks('audio', tracks.audio);
  const applied = performance.now() - t0;
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  return { applied, drawn: performance.now() - t0 };
}

/** The JavaScript heap in use after a garbage collection, in MB. */
async function heapMb(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  await cdp.detach();
  return usedSize / 2 ** 20;
}

const elementCount = (page) => page.evaluate(() => document.getElementsByTagName('*').length);

/** Opens each large project, measures it, then reopens it from its storage. */
async function largeProjects(browser, server) {
  const out = [];
  for (const [name, make] of LARGE) {
    const { context, page } = await openPage(browser, server.url + 'edit.html');
    try {
      await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
      await page.evaluate(() => window.__veltoTest.ready());
      await page.evaluate(nextFrame);
      const cdp = PROFILE === 'large' ? await context.newCDPSession(page) : undefined;
      if (cdp) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
      }
      const { applied, drawn } = await page.evaluate(applyLarge, make.toString());
      if (cdp) console.log(`${name}:\n${topFunctions((await cdp.send('Profiler.stop')).profile).join('\n')}`);
      const elements = await elementCount(page);
      const heap = await heapMb(page);
      await page.evaluate(() => window.__veltoTest.whenStored());
      // Reopened: from the start of the navigation to the first frame showing the timeline's body.
      await page.reload({ waitUntil: 'commit' });
      const reopen = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const check = () => {
              const t = window.__veltoTest?.mirror.timelines.find((x) => x.id === 'main');
              if (t && t.videoTrack.length + t.audioTrack.length > 0 && document.querySelector('.timeline__body')) {
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
              } else requestAnimationFrame(check);
            };
            check();
          }),
      );
      out.push({ name, applied, drawn, elements, heap, reopen });
    } finally {
      await context.close();
    }
  }
  return out;
}

/** Frames of the drag on the track of 100,000 clips: each move there costs a whole edit. */
const EDIT_DRAG_FRAMES = 40;

/**
 * Lays out one track of 100,000 clips after a one-frame clip at frame 0 ("dragged"), the others
 * from frame 100,000 on, so the dragged clip has room to move and every move is an edit.
 */
function layoutEdits() {
  const clip = (i) => ({ id: `c${i}`, type: 'video', assetId: 'a', name: `clip ${i}`, startFrame: 100000 + i * 24, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1 });
  const dragged = { id: 'dragged', type: 'video', assetId: 'a', name: 'dragged', startFrame: 0, inPoint: 0, outPoint: 1, keyframes: {}, groupId: 0, speed: 1 };
  window.__veltoTest.fillTracks('video', [[dragged, ...Array.from({ length: 100000 }, (_, i) => clip(i))]]);
}

/**
 * Runs the edit named in the page and gives the times (ms) from its start to the timelines push it
 * makes and to the next frame drawn after it.
 */
function timeEdit(edit) {
  const T = window.__veltoTest;
  const fake = window.__veltoFake;
  const edits = {
    remove: () => T.actions.timeline.removeClip('video-0', 'c50000'),
    move: () => T.actions.timeline.moveClip('video-0', 'c50001', 100000 + 50000 * 24),
  };
  return new Promise((resolve) => {
    let pushed;
    fake.respond('update_timelines', () => {
      pushed ??= performance.now();
      return null;
    });
    const t0 = performance.now();
    edits[edit]();
    const applied = performance.now() - t0;
    requestAnimationFrame(() =>
      setTimeout(() => {
        const drawn = performance.now() - t0;
        const check = () => (pushed === undefined ? setTimeout(check, 1) : resolve({ applied, pushed: pushed - t0, drawn }));
        check();
      }, 0),
    );
  });
}

/** The one-clip edits and the drag on a track of 100,000 clips. */
async function edits(browser, server) {
  const { context, page } = await openPage(browser, server.url + 'edit.html');
  try {
    await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
    await page.evaluate(() => window.__veltoTest.ready());
    await page.evaluate(layoutEdits);
    await page.waitForSelector('[data-select-id="dragged"]');
    await page.evaluate(nextFrame);
    const cdp = PROFILE === 'edits' ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const out = [];
    for (const edit of ['remove', 'move']) out.push([edit, await page.evaluate(timeEdit, edit)]);
    const pushes = () => page.evaluate(() => window.__veltoFake.callsOf('update_timelines').length);
    const before = await pushes();
    const drag = stats(await page.evaluate(measure, ['[data-select-id="dragged"]', 3, EDIT_DRAG_FRAMES]));
    drag.edits = (await pushes()) - before;
    if (cdp) console.log(topFunctions((await cdp.send('Profiler.stop')).profile).join('\n'));
    return { out, drag };
  } finally {
    await context.close();
  }
}

const server = await startServer(testDist);
const browser = await launchBrowser();
const rows = [];
let large = [];
let edited;
try {
  if (ONLY === undefined || ONLY === 'large') large = await largeProjects(browser, server);
  if (ONLY === undefined || ONLY === 'edits') edited = await edits(browser, server);
  for (const full of ONLY === undefined || ONLY === 'drag' ? [false, true] : []) {
    const { context, page } = await openPage(browser, server.url + 'edit.html');
    await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
    await page.evaluate(layout, full);
    await page.waitForSelector('[data-select-id="dragged"]');
    const clips = await page.locator('.timeline-clip').count();
    // Scrolled to where the clips are dense; warm up once before measuring.
    await page.evaluate(measure, ['[data-select-id="dragged"]', 3, 30]);
    const cdp = PROFILE === 'drag' && full ? await context.newCDPSession(page) : undefined;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
    }
    const pushes = () => page.evaluate(() => window.__veltoFake.callsOf('update_timelines').length);
    const before = await pushes();
    const drag = stats(await page.evaluate(measure, ['[data-select-id="dragged"]', 3, FRAMES]));
    drag.edits = (await pushes()) - before;
    if (cdp) console.log(topFunctions((await cdp.send('Profiler.stop')).profile).join('\n'));
    const cdp2 = PROFILE === 'scrub' && full ? await context.newCDPSession(page) : undefined;
    if (cdp2) {
      await cdp2.send('Profiler.enable');
      await cdp2.send('Profiler.start');
    }
    const scrub = stats(await page.evaluate(measure, ['.timeline__ruler-scroll', 4, FRAMES]));
    if (cdp2) console.log(topFunctions((await cdp2.send('Profiler.stop')).profile).join('\n'));
    const name = full ? '2,000 clips' : 'empty (dragged clip only)';
    rows.push([`drag, ${name} (${clips} drawn)`, drag], [`scrub, ${name}`, scrub]);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
if (large.length > 0) {
  console.log(`large projects                      apply (ms)  next frame (ms)  elements  heap (MB)  reopen (ms)`);
  for (const r of large) {
    console.log(
      `${r.name.padEnd(36)}${r.applied.toFixed(0).padStart(10)}${r.drawn.toFixed(0).padStart(17)}${String(r.elements).padStart(10)}` +
        `${r.heap.toFixed(0).padStart(11)}${r.reopen.toFixed(0).padStart(13)}`,
    );
  }
}
if (edited) {
  console.log(`one clip of 100,000 on one track      action (ms)  to push (ms)  next frame (ms)`);
  for (const [name, r] of edited.out) {
    console.log(`${name.padEnd(36)}${r.applied.toFixed(0).padStart(13)}${r.pushed.toFixed(0).padStart(14)}${r.drawn.toFixed(0).padStart(17)}`);
  }
  rows.push([`drag, 100,000 clips (${EDIT_DRAG_FRAMES} frames)`, edited.drag]);
}
if (rows.length > 0) console.log(`frame times over ${FRAMES} frames (ms)          p50    p95    max`);
for (const [name, s] of rows) {
  const edits = s.edits === undefined ? '' : `   (${s.edits} edits pushed)`;
  console.log(`${name.padEnd(42)} ${fmt(s.p50)} ${fmt(s.p95)} ${fmt(s.max)}${edits}`);
}
