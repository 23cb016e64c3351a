// A few rounds of three collaborators' real clicks on one timeline with partial relays (see
// clickRaces.mjs, which runs as many as asked from the command line).
//
// Seeded: VELTO_RACES_SEED=<n> repeats a run's edits and relays (the seed is printed).
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { serveAndLaunch, testDist } from './harness.mjs';
import { runClickRaces } from './clickRaces.mjs';

const seed = Number(process.env.VELTO_RACES_SEED ?? Math.floor(Math.random() * 2 ** 31));
const session = serveAndLaunch(testDist);

it('three pages clicking at once converge and lose no clip that nobody deleted', async () => {
  console.log(`click races: VELTO_RACES_SEED=${seed}`);
  const result = await runClickRaces(session.browser, session.server.url, { rounds: 8, seed, log: (l) => console.log(l) });
  console.log(JSON.stringify(result));
  assert.ok(result.converged, 'the documents differ');
  assert.ok(result.pushesMatch, 'a page pushed other tracks than its document holds');
  assert.deepEqual(result.lost, []);
  assert.deepEqual(result.faults, []);
  // The clicks did edit: more than half of them acted on something.
  const acted = Object.entries(result.actions).filter(([name]) => name !== 'failed to act').reduce((n, [, k]) => n + k, 0);
  assert.ok(acted > 12, `only ${acted} edits made`);
});
