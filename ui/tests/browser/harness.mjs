// Serves the built page (ui/dist) on the loopback interface and drives Debian's Chromium with
// playwright-core. Each test gets a fresh browser context, so storage starts empty; the fake
// bridge of src/bridge.ts stands in for the shell.

import { createServer } from 'node:http';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { extname, join, normalize, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const uiRoot = join(here, '..', '..');
const dist = join(uiRoot, 'dist');
/** The tests' page (tests/browser/pages): the whole page plus `window.__veltoTest`. */
export const testDist = join(uiRoot, 'dist-test');
export const resultsDir = join(uiRoot, 'test-results');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

export function startServer(root = dist) {
  const entry = root === dist ? 'index.html' : 'edit.html';
  if (!existsSync(join(root, entry))) {
    throw new Error(`${root}/${entry} is missing: build it first (npm run build, npm run build:test-pages)`);
  }
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    let path = normalize(decodeURIComponent(url.pathname));
    if (path === '/' || path === '') path = '/index.html';
    const file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

/** Chromium's switches for a quiet, reproducible test browser: no sandbox, GPU, sync or updates. */
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
  });
}

/**
 * Serves `root` (the built page unless named) and launches a browser before the file's tests,
 * and closes both after them. Gives `{ server, browser }`, set once the tests run.
 */
export function serveAndLaunch(root = dist) {
  const session = { server: undefined, browser: undefined };
  before(async () => {
    session.server = await startServer(root);
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

/**
 * Opens a fresh context and page. `setup` (a function run in the page before any script, with
 * the fake bridge), `storage` (localStorage entries written before the page loads), `viewport`
 * and `deviceScaleFactor` are optional. Console lines are collected in `page.consoleLines`.
 */
export async function openPage(browser, baseUrl, { setup, storage, viewport, deviceScaleFactor } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 1280, height: 800 }, deviceScaleFactor });
  if (storage) {
    await context.addInitScript((entries) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, storage);
  }
  if (setup) {
    await context.addInitScript(`window.__veltoFakeSetup = ${setup.toString()};`);
  }
  const page = await context.newPage();
  page.consoleLines = [];
  page.on('console', (m) => page.consoleLines.push(m.text()));
  page.on('pageerror', (e) => page.consoleLines.push('pageerror: ' + e.message));
  await page.goto(baseUrl);
  return { context, page };
}

/** Polls `read` until `want(value)` holds and gives that value; fails after `ms` with `message` and the last value. */
export async function until(read, want, message, ms = 15000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await read();
    if (want(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${message}: ${JSON.stringify(last)?.slice(0, 1000)}`);
}

export async function screenshot(page, name) {
  mkdirSync(resultsDir, { recursive: true });
  await page.screenshot({ path: join(resultsDir, `${name}.png`) });
}

/** The arguments of every call of `cmd` made so far. */
export const callsOf = (page, cmd) => page.evaluate((c) => window.__veltoFake.callsOf(c), cmd);

/** All engine calls in order as [cmd, args]; the shell's own "plugin:" commands are left out. */
export const allCalls = (page) =>
  page.evaluate(() =>
    window.__veltoFake.calls.filter((c) => !c.cmd.startsWith('plugin:')).map((c) => [c.cmd, c.args]),
  );

/** Every call in order as [cmd, args], the shell's "plugin:" commands included. */
export const everyCall = (page) =>
  page.evaluate(() => window.__veltoFake.calls.map((c) => [c.cmd, c.args]));

/** Waits until the fake has recorded a call for which `pred(args, index)` holds. */
export async function waitForCall(page, cmd, predicateSource = '() => true') {
  await page.waitForFunction(
    ([c, p]) => {
      // eslint-disable-next-line no-new-func
      const pred = new Function('return ' + p)();
      return window.__veltoFake.callsOf(c).some((a, i) => pred(a, i));
    },
    [cmd, predicateSource],
  );
}

/** Names of the IndexedDB databases of the page's origin. */
export const databaseNames = (page) =>
  page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name).sort());

/**
 * Waits until no process of the group `pgid` is left alive (zombies count as gone): the storage
 * process must have let go of its files before a new browser opens the same profile.
 */
async function groupGone(pgid) {
  const { readdirSync, readFileSync } = await import('node:fs');
  const alive = () =>
    readdirSync('/proc').some((name) => {
      if (!/^\d+$/.test(name)) return false;
      try {
        // "pid (comm) state ppid pgrp ...": the command may hold spaces, so read after its ")".
        const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
        const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return Number(pgrp) === pgid && state !== 'Z' && state !== 'X';
      } catch {
        return false; // gone meanwhile
      }
    });
  for (let waited = 0; alive(); waited += 20) {
    if (waited > 20000) throw new Error(`processes of group ${pgid} outlived SIGKILL`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/**
 * Starts Chromium as a process of our own on the profile folder `userDataDir` (its storage
 * stays on disk from one start to the next) and connects to it. `kill()` ends the browser with
 * every process it started at once with SIGKILL, as a crash would, and resolves once it is gone.
 * Gives { browser, context, pid, kill }.
 */
export async function launchOnProfile(userDataDir) {
  const { spawn } = await import('node:child_process');
  const child = spawn(
    process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    [
      '--headless',
      ...chromiumArgs,
      '--no-default-browser-check',
      '--remote-debugging-port=0',
      `--user-data-dir=${userDataDir}`,
      'about:blank',
    ],
    // Its own process group, so that the kill reaches the renderer and the helpers too.
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Chromium did not start:\n${text}`)), 30000);
    const read = (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (!m) return;
      clearTimeout(timer);
      child.stderr.off('data', read);
      child.stderr.resume(); // the rest is not needed
      resolve(m[1]);
    };
    child.stderr.on('data', read);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`Chromium exited (${code ?? signal}) before it listened:\n${text}`));
    });
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  let killed;
  return {
    browser,
    context,
    pid: child.pid,
    kill() {
      killed ??= (async () => {
        try {
          process.kill(-child.pid, 'SIGKILL');
        } catch {
          // Already gone.
        }
        await exited;
        await groupGone(child.pid);
        await browser.close().catch(() => {});
      })();
      return killed;
    },
  };
}
