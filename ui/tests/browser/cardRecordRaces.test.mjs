// The library races at 3,000 clips: two collaborators (through the loopback cloud service) cut
// off from each other act on cards at once, round after round: each moves, renames and deletes
// clips it is shown, many of them ones the other acts on in the same round, so records of one id
// pile up in several folders. Each action, on the page that takes it, changes the record its card
// shows and nothing else (checked against the page's document at once); after each relay both
// pages hold the same library, and every clip nobody deleted is still there.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { serveAndLaunch, testDist, until } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const CLIPS = 3000;
const FOLDERS = 5;
const ROUNDS = 12;
const ACTIONS = 40;

/**
 * One round of a page (run in the page): `count` actions on cards, each on a record the library
 * shows, mostly of the round's `hot` ids (which the other page acts on too). Each action is
 * checked against the document at once: the record chosen, and only it, is gone or replaced.
 */
function playRound({ seed, count, hot, folders }) {
  const T = window.__veltoTest;
  let s = seed >>> 0;
  const rnd = () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  // A record's fields, without the element it replaced (which every replacement names afresh).
  const key = ({ replaces, ...c }) => JSON.stringify(c, Object.keys(c).sort());
  const records = () => T.documents().remote.libraryClips.map(key).sort();
  const places = [null, ...folders];
  const faults = [];
  const deleted = [];
  let onCopies = 0;
  for (let i = 0; i < count; i++) {
    const clips = T.mirror.library.clips;
    const id = rnd() < 0.8 ? pick(hot) : pick(clips).id;
    const cards = clips.filter((c) => c.id === id);
    if (cards.length === 0) continue;
    if (cards.length > 1) onCopies++;
    const card = pick(cards);
    const shown = { ...card };
    const before = records();
    const r = rnd();
    let made;
    if (r < 0.25) {
      T.actions.library.removeItems({ clipIds: [card] });
      deleted.push(id);
    } else if (r < 0.65) {
      const target = pick(places.filter((p) => p !== (shown.parentId ?? null)));
      T.actions.library.moveItems([card], [], target);
      made = { ...shown, parentId: target };
    } else {
      const name = `n${seed}-${i}`;
      T.actions.library.updateClip(card, { name });
      made = { ...shown, name };
    }
    const want = before.slice();
    const at = want.indexOf(key(shown));
    if (at < 0) faults.push(`${i}: the card's record is not in the document`);
    else want.splice(at, 1);
    if (made) want.push(key(made));
    want.sort();
    const after = records();
    if (want.length !== after.length || want.some((w, j) => w !== after[j])) faults.push(`${i}: ${r < 0.25 ? 'delete' : r < 0.65 ? 'move' : 'rename'} of ${id} changed other records`);
  }
  return { faults, deleted, onCopies };
}

describe('library races at 3,000 clips', () => {
  it('two pages acting on cards at once, many rounds: each action changes its card\'s record alone; the pages converge and lose nothing nobody deleted', { timeout: 600000 }, async () => {
    const owner = cloud.addUser({ email: 'ra@example.com', password: 'password', name: 'A' });
    const other = cloud.addUser({ email: 'rb@example.com', password: 'password', name: 'B' });
    const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Races' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: other.user.email });
    const open = (who, index) => openSharedProject(session, cloud, who, { projectId: project._id, name: 'Races', index });
    const a = await open(owner, 1);
    const b = await open(other, 2);
    const pages = [a.page, b.page];
    const clipsOf = (page) => page.evaluate(() => window.__veltoTest.documents().remote.libraryClips);
    const converged = async () => {
      const [x, y] = await Promise.all(pages.map(clipsOf));
      return JSON.stringify(x) === JSON.stringify(y) ? x : null;
    };
    try {
      const folders = await a.page.evaluate(({ clips, folders }) => {
        const T = window.__veltoTest;
        const ids = Array.from({ length: folders }, (_, i) => T.actions.library.addFolder(`F${i}`, null));
        T.addLibraryClips(Array.from({ length: clips }, (_, i) => ({ id: `r${i}`, assetId: 'h', name: `clip ${i}`, inSeconds: 0, outSeconds: 1, parentId: null })));
        return ids;
      }, { clips: CLIPS, folders: FOLDERS });
      await until(converged, (x) => x?.length === CLIPS, 'seeded on both pages', 60000);

      const deleted = new Set();
      const totals = { actions: 0, onCopies: 0, faults: [] };
      let lastCount = CLIPS;
      for (let round = 0; round < ROUNDS; round++) {
        // A set of ids both act on for three rounds: the copies one round leaves are acted on in the next.
        const hot = Array.from({ length: 12 }, (_, i) => `r${(Math.floor(round / 3) * 97 + i * 31) % CLIPS}`);
        for (const page of pages) await page.evaluate(() => window.__veltoTest.cutSync());
        const results = await Promise.all(
          pages.map((page, i) => page.evaluate(playRound.toString().replace(/^function playRound/, '(function') + `)(${JSON.stringify({ seed: round * 2 + i + 1, count: ACTIONS, hot, folders })})`)),
        );
        for (const r of results) {
          totals.actions += ACTIONS;
          totals.onCopies += r.onCopies;
          totals.faults.push(...r.faults.map((f) => `round ${round}: ${f}`));
          for (const id of r.deleted) deleted.add(id);
        }
        for (const page of pages) await page.evaluate(() => window.__veltoTest.restoreSync());
        await until(() => Promise.all(pages.map((p) => p.evaluate(() => window.__veltoTest.syncStatus()))), (s) => s.every((x) => x === 'online'), 'back online', 60000);
        const lib = await until(converged, (x) => x !== null, `round ${round}: the pages converge`, 60000);
        lastCount = lib.length;
        const present = new Set(lib.map((c) => c.id));
        totals.copied = Math.max(totals.copied ?? 0, lib.length - present.size);
        const lost = [];
        for (let i = 0; i < CLIPS; i++) if (!deleted.has(`r${i}`) && !present.has(`r${i}`)) lost.push(`r${i}`);
        assert.deepEqual(lost, [], `round ${round}: clips nobody deleted are there`);
      }
      assert.deepEqual(totals.faults, []);
      // The races did act on cards of records with copies.
      assert.ok(totals.onCopies > 0, 'some actions met copies');
      console.log(`# ${ROUNDS} rounds, ${totals.actions} actions, ${totals.onCopies} on an id with several records, ${deleted.size} ids deleted, at most ${totals.copied} records beside the first of their id, ${lastCount} records at the end`);
      for (const page of pages) assert.deepEqual(page.consoleLines.filter((l) => /pageerror/.test(l)), []);
    } finally {
      await a.context.close();
      await b.context.close();
    }
  });
});
