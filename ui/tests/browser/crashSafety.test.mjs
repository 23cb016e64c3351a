// Crash safety of the project documents: the page edits a project through its actions, the
// browser is killed with SIGKILL at a random moment, started again on the same profile folder,
// and the project reloaded. Every edit the page had acknowledged (its documents reported it
// committed to IndexedDB) must be there, and the documents must load whole and well-formed.
//
// IndexedDB commits each document's transactions in order, so what a document holds after the
// kill is exactly its state after some prefix of the edits: the test keeps the documents' state
// after every edit and finds the reloaded one among those from the last acknowledged edit on.
//
// Seeded: VELTO_CRASH_SEED=<n> repeats a run (the seed is printed); VELTO_CRASH_ROUNDS=<n> sets
// the number of kills.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { launchOnProfile, startServer, testDist } from './harness.mjs';
import { seededRandom } from './seededRandom.mjs';

const seed = Number(process.env.VELTO_CRASH_SEED ?? Math.floor(Math.random() * 2 ** 31));
const rounds = Number(process.env.VELTO_CRASH_ROUNDS ?? 6);

const config = JSON.stringify({
  projects: [{ id: 'crash-project', name: 'Crash Test', backendProjectId: null }],
  activeProjectId: 'crash-project',
});

let server;
let profile;
before(async () => {
  server = await startServer(testDist);
  profile = mkdtempSync(join(tmpdir(), 'velto-crash-'));
});
after(async () => {
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

/** Starts the browser on the profile and opens the project; gives the loaded documents. */
async function start() {
  const run = await launchOnProfile(profile);
  let acked = 0;
  const lines = [];
  // The project list is written to localStorage, which Chromium writes to disk lazily: it is put
  // back before each start, so that every start opens the same project.
  await run.context.addInitScript((c) => localStorage.setItem('velto_backend_config', c), config);
  await run.context.exposeBinding('__crashAck', (_source, seq) => {
    acked = Math.max(acked, seq);
  });
  const page = run.context.pages()[0] ?? (await run.context.newPage());
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + e.message));
  await page.goto(server.url + 'edit.html');
  await page.waitForFunction(() => window.__veltoTest !== undefined);
  await page.evaluate(() => window.__veltoTest.ready());
  // Loaded and initialised (a new project gets its main timeline once loaded).
  await page.waitForFunction(() => window.__veltoTest.mirror.timelines.some((t) => t.id === 'main'));
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
  const documents = await page.evaluate(() => window.__veltoTest.documents());
  return { run, page, lines, documents, acked: () => acked };
}

/**
 * Makes `count` edits in one go; after each, keeps the documents' state and reports the edit's
 * number to the test once the page has it stored.
 */
const burst = (page, { editSeed, label, first, count }) =>
  page.evaluate(
    ({ editSeed, label, first, count }) => {
      const T = window.__veltoTest;
      T.editor ??= T.randomEditor(editSeed, label);
      const out = [];
      for (let i = 0; i < count; i++) {
        const seq = first + i;
        const name = T.editor.step();
        out.push({ seq, name, documents: T.documents() });
        T.whenStored().then(
          () => window.__crashAck(seq),
          (e) => console.error('not stored: ' + e),
        );
      }
      return out;
    },
    { editSeed, label, first, count },
  );

/** The first state from `from` on equal to `value` in the part `part`, or -1. */
function matchingState(states, from, part, value) {
  for (let k = from; k < states.length; k++) if (isDeepStrictEqual(states[k].documents[part], value)) return k;
  return -1;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('crash safety of the project documents', () => {
  it('keeps every acknowledged edit and loads well-formed documents after SIGKILL', { timeout: 180000 }, async () => {
    console.log(`crash safety: seed ${seed} (VELTO_CRASH_SEED=${seed} repeats it), ${rounds} kills`);
    const rand = seededRandom(seed);
    let session = await start();
    let edits = 0;
    try {
      for (let round = 1; round <= rounds; round++) {
        // states[k]: the documents after the k-th edit of this round (0: as loaded).
        const states = [{ seq: 0, name: 'loaded', documents: session.documents }];
        // Everything loaded or initialised is stored before the round's edits begin.
        await session.page.evaluate(() => window.__veltoTest.whenStored());
        const bursts = 2 + Math.floor(rand() * 4);
        let rows = 0;
        for (let b = 0; b < bursts; b++) {
          // Counting waits for the writes made so far; the last burst's are left in flight.
          if (b === bursts - 1) rows = await session.page.evaluate(() => window.__veltoTest.storedRows());
          const count = 20 + Math.floor(rand() * 40);
          states.push(...(await burst(session.page, { editSeed: seed + round, label: `r${round}`, first: states.length, count })));
          if (b < bursts - 1) await sleep(Math.floor(rand() * 30));
        }
        // Mostly while the last edits are still being committed; now and then later; and once the
        // store nears 500 rows, about when the persistence compacts them (1 s after the latest update).
        const wait = rows >= 480 ? 950 + Math.floor(rand() * 200) : rand() < 0.2 ? 200 + Math.floor(rand() * 1000) : Math.floor(rand() * 6);
        await sleep(wait);
        const acked = session.acked();
        await session.run.kill();
        edits += states.length - 1;
        const made = states.length - 1;

        const lost = session.lines.filter((l) => l.startsWith('not stored'));
        assert.deepEqual(lost, [], 'a write of the documents failed before the kill');
        session = await start();
        const { documents, lines } = session;
        const remoteAt = matchingState(states, acked, 'remote', documents.remote);
        const localAt = matchingState(states, acked, 'local', documents.local);
        console.log(
          `round ${round}: ${made} edits, ${acked} acknowledged, ${rows} rows before the last burst, killed after ${wait} ms; ` +
            `reloaded the state after edit ${remoteAt} (shared) and ${localAt} (local)`,
        );
        const why = (part) => {
          const want = states[Math.max(acked, 0)].documents[part];
          const keys = [...new Set([...Object.keys(want), ...Object.keys(documents[part])])];
          const differing = keys.filter((k) => !isDeepStrictEqual(want[k], documents[part][k]));
          return `round ${round} (seed ${seed}): the ${part} document after the kill is no state from edit ${acked} ` +
            `(the last acknowledged) on; it differs from that state in ${differing.join(', ')}\n` +
            `page console:\n${lines.join('\n')}`;
        };
        if (remoteAt < 0 && process.env.VELTO_CRASH_DUMP) {
          const { writeFileSync } = await import('node:fs');
          writeFileSync(process.env.VELTO_CRASH_DUMP, JSON.stringify({ acked, states, reloaded: documents }, null, 1));
        }
        assert.ok(remoteAt >= 0, why('remote'));
        assert.ok(localAt >= 0, why('local'));
        const faults = lines.filter((l) => /pageerror|skipped \d+ malformed|could not be opened|failed/.test(l));
        assert.deepEqual(faults, [], `round ${round}: loading the documents reported faults`);
      }
      console.log(`crash safety: ${edits} edits over ${rounds} kills`);
    } finally {
      await session.run.kill();
    }
  });
});
