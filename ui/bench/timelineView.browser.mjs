// Frame times of the Edit page's timeline in Chromium: dragging a clip along a track and
// scrubbing the ruler on a timeline of 2,000 clips on 10 tracks, against the same page whose
// tracks hold only the dragged clip, in the same run. One pointer move per animation frame (as a
// pointer delivers them); a frame's time is the gap between two of the page's
// requestAnimationFrame callbacks, so it takes in the handlers, the store updates, style, layout
// and paint. 300 frames each.
//
//   npm run bench:timeline
//   node bench/timelineView.browser.mjs --profile=drag   # (or =scrub) also the functions that take
//                                                          # the most time over 2,000 clips (build the
//                                                          # page with VELTO_NO_MINIFY=1 for their names)

import { launchBrowser, openPage, startServer, testDist } from '../tests/browser/harness.mjs';
import { topFunctions } from './cpuProfile.mjs';

const FRAMES = 300;
const PROFILE = process.argv.find((a) => a.startsWith('--profile='))?.slice('--profile='.length);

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

const server = await startServer(testDist);
const browser = await launchBrowser();
const rows = [];
try {
  for (const full of [false, true]) {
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
    rows.push([`drag, ${name} (${clips} clips)`, drag], [`scrub, ${name}`, scrub]);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`frame times over ${FRAMES} frames (ms)          p50    p95    max`);
for (const [name, s] of rows) {
  const edits = s.edits === undefined ? '' : `   (${s.edits} edits pushed)`;
  console.log(`${name.padEnd(42)} ${fmt(s.p50)} ${fmt(s.p95)} ${fmt(s.max)}${edits}`);
}
