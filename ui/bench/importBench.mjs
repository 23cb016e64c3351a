// Importing a folder of 1,000 small media files through the Media page, in headless Chromium with
// the fake bridge: the engine's answers (import_paths, generate_thumbnail with a 160 × 90 picture)
// come at once (each in a task of its own, as the shell answers), so the figures are the page's own cost. It reports the time from the click on
// "Import folder" to every thumbnail shown in the open folder, and the page's frame times while
// the thumbnails stream in, beside the frame times of the same page standing idle for as long.
//
//   npm run bench:import      (needs the built page: npm run build)
//   npm run bench:import -- --profile   # also the functions that take the most time from the click
//                                       # to the last thumbnail (build with
//                                       # `npx vite build --minify false` for their names)

import { launchBrowser, openPage, startServer } from '../tests/browser/harness.mjs';
import { topFunctions } from './cpuProfile.mjs';

const FILES = Number(process.env.BENCH_FILES ?? 1000);
const PROFILE = process.argv.includes('--profile');

function setup(fake) {
  // The fake keeps every call's arguments; a thousand whole-pool pushes would fill the memory,
  // which the shell never does, so the record is emptied as the bench goes.
  setInterval(() => fake.calls.splice(0), 200);
  fake.respond('plugin:dialog|open', () => '/bench');
  fake.respond('plugin:path|dirname', ({ path }) => path.slice(0, path.lastIndexOf('/')));
  fake.respond('import_paths', () =>
    Array.from({ length: Number(window.__benchFiles) }, (_, i) => ({
      path: `/bench/clip-${String(i).padStart(4, '0')}.mp4`,
      name: `clip-${String(i).padStart(4, '0')}.mp4`,
      kind: 'video',
      duration: 3 + (i % 7),
      fps: 25,
      width: 1280,
      height: 720,
      hasAudio: true,
      hash: `hash-${i}`,
    })),
  );
  const w = 160;
  const h = 90;
  let bytes = '';
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) bytes += String.fromCharCode((x * 3) & 255, (y * 5) & 255, 128, 255);
  const rgbaBase64 = btoa(bytes);
  // The shell answers from its event loop, never within the page's own task.
  fake.respond('generate_thumbnail', () => new Promise((resolve) => setTimeout(() => resolve({ width: w, height: h, rgbaBase64 }), 0)));
}

/**
 * Frame intervals (ms) recorded in the page until `stop()` is called there, each with its phase:
 * "import" until every card is shown, then "stream" while the thumbnails come in.
 */
const startFrames = (page, files) =>
  page.evaluate((n) => {
    const frames = { import: [], stream: [], long: [] };
    const cards = document.getElementsByClassName('media-asset');
    const thumbs = document.getElementsByClassName('media-asset__thumb-img');
    let last = performance.now();
    let on = true;
    // A frame counts for the phase it started in: the one that draws the cards is the import's.
    let phase = 'import';
    const tick = (t) => {
      frames[phase].push(t - last);
      if (t - last > 50) frames.long.push(`${Math.round(t - last)}ms@${cards.length}/${thumbs.length}`);
      if (cards.length === n) phase = 'stream';
      last = t;
      if (on) requestAnimationFrame(tick);
    };
    requestAnimationFrame((t) => {
      last = t;
      requestAnimationFrame(tick);
    });
    window.__stopFrames = () => {
      on = false;
      return frames;
    };
  }, files);
const stopFrames = (page) => page.evaluate(() => window.__stopFrames());
function summary(frames) {
  const sorted = [...frames].sort((a, b) => a - b);
  const q = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] ?? 0;
  return {
    frames: frames.length,
    p50: q(0.5).toFixed(1),
    p95: q(0.95).toFixed(1),
    max: (sorted.at(-1) ?? 0).toFixed(1),
    over50: frames.filter((f) => f > 50).length,
  };
}

const server = await startServer();
const browser = await launchBrowser();
try {
  const { context, page } = await openPage(browser, server.url, { setup, viewport: { width: 1600, height: 1000 } });
  await page.evaluate((n) => (window.__benchFiles = n), FILES);
  await page.locator('.bottom-nav__item', { hasText: 'Media' }).click();
  await page.waitForSelector('.media.browser-panel');
  await page.waitForSelector('.library .library-timeline');

  const t0 = Date.now();
  const cdp = PROFILE ? await context.newCDPSession(page) : undefined;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.start');
  }
  await startFrames(page, FILES);
  await page.locator('.media button[title="Import folder"]').click();
  await page.locator('.media .browser-folder-tile').click();
  await page.waitForFunction((n) => document.querySelectorAll('.media-asset').length === n, FILES, { timeout: 600_000 });
  const cardsMs = Date.now() - t0;
  await page.waitForFunction((n) => document.querySelectorAll('.media-asset__thumb-img').length === n, FILES, {
    timeout: 600_000,
    polling: 100,
  });
  const allMs = Date.now() - t0;
  const during = await stopFrames(page);
  if (cdp) console.log(topFunctions((await cdp.send('Profiler.stop')).profile).join('\n'));

  await startFrames(page, FILES);
  await page.waitForTimeout(Math.min(allMs, 5000));
  const idle = summary((await stopFrames(page)).stream);

  console.log(`import of ${FILES} files through the Media page (fake engine answering at once)`);
  console.log(`  cards shown:            ${cardsMs} ms`);
  console.log(`  all thumbnails shown:   ${allMs} ms (${(allMs / FILES).toFixed(2)} ms per file)`);
  console.log(`  frames until the cards show:      ${JSON.stringify(summary(during.import))}`);
  console.log(`  frames while thumbnails stream in: ${JSON.stringify(summary(during.stream))}`);
  console.log(`  frames over 50 ms (at cards/thumbnails shown): ${during.long.join(' ') || 'none'}`);
  console.log(`  frames idle (reference):           ${JSON.stringify(idle)}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
