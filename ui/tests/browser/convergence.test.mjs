// Convergence of collaborators: two, then three pages edit one online project through the
// loopback cloud service with seeded random edits made by the page's actions, now and then all on
// the same clip or the same node graph at once, while clients lose their connection and get it
// back and the service itself goes down once. At the end every page's shared document equals the
// service's, and every page has sent the engine the same project and timelines, and the same node
// graphs (once a member kept one version of each graph that members edited at once).
//
// Seeded: VELTO_SYNC_SEED=<n> repeats a run's edits and schedule (the seed is printed; when edits
// meet the sync messages depends on timing).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import * as Y from 'yjs';
import { docs as serviceDocs } from '@y/websocket-server/utils';
import { allCalls, serveAndLaunch, testDist } from './harness.mjs';
import { seededRandom } from './seededRandom.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';

const seed = Number(process.env.VELTO_SYNC_SEED ?? Math.floor(Math.random() * 2 ** 31));

/** The pushes that carry the shared document; the media pool and track UI states are this machine's own. */
const SHARED_PUSHES = ['update_project', 'update_timelines', 'update_node_graphs'];

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The service's copy of the project's shared document, as the pages give theirs. */
function serviceDocument(projectId) {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(serviceDocs.get(`project:${projectId}`)));
  const out = {};
  for (const name of [...doc.share.keys()].sort()) {
    const value = name === 'project' ? doc.getMap(name).toJSON() : doc.getArray(name).toJSON();
    if (Array.isArray(value) ? value.length > 0 : Object.keys(value).length > 0) out[name] = value;
  }
  doc.destroy();
  return JSON.parse(JSON.stringify(out));
}

const remoteOf = (c) => c.page.evaluate(() => window.__veltoTest.documents().remote);

async function lastSharedPushes(page) {
  const calls = await allCalls(page);
  return Object.fromEntries(SHARED_PUSHES.map((cmd) => [cmd, calls.filter(([c]) => c === cmd).at(-1)?.[1]]));
}

/** Opens one collaborator's page on the project, signed in, its own project list entry naming it. */
async function openClient(who, projectId, index, { online = true } = {}) {
  const { context, page } = await openSharedProject(session, cloud, who, { projectId, name: 'Shared Cut', index, online });
  if (online) await page.waitForFunction(() => window.__veltoTest.mirror.timelines.some((t) => t.id === 'main'));
  return { context, page, name: who.user.name, online: true };
}

/** `count` random edits on one page, a few milliseconds apart, so sync messages come between them. */
const edits = (c, editSeed, count) =>
  c.page.evaluate(
    async ({ editSeed, count, label }) => {
      const T = window.__veltoTest;
      T.editor ??= T.randomEditor(editSeed, label);
      for (let i = 0; i < count; i++) {
        T.editor.step();
        await new Promise((r) => setTimeout(r, Math.random() * 4));
      }
    },
    { editSeed, count, label: c.name },
  );

/** Every page edits the first clip of the main timeline's first video track at once. */
const sameClip = (c, how, value) =>
  c.page.evaluate(
    ({ how, value }) => {
      const T = window.__veltoTest;
      T.actions.timeline.setActiveTimeline('main');
      const track = T.mirror.timelines.find((t) => t.id === 'main')?.videoTrack[0];
      const clip = track?.clips[0];
      if (!clip) return;
      const tl = T.actions.timeline;
      if (how === 'move') tl.moveClip(track.id, clip.id, value);
      else if (how === 'trim') tl.trimClipOut(track.id, clip.id, clip.outPoint - value);
      else tl.setClipTransform(track.id, clip.id, { x: value });
    },
    { how, value },
  );

/** Every page adds a node of `kind` to the first node graph at once. */
const sameGraph = (c, kind) =>
  c.page.evaluate((kind) => {
    const T = window.__veltoTest;
    const graph = T.mirror.nodeGraphs[0];
    if (graph) T.actions.nodeGraph.addNode(graph.id, kind, { x: 0, y: 0 });
  }, kind);

/** The browser's "online" event, as when the network returns: pages waiting to reconnect try at once. */
const networkBack = (clients) =>
  Promise.all(clients.map((c) => c.page.evaluate(() => window.dispatchEvent(new Event('online')))));

async function waitUntil(what, test, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const result = await test();
    if (result.ok) return result;
    if (Date.now() > end) assert.fail(`${what} (seed ${seed}): ${result.why}`);
    await sleep(100);
  }
}

async function run(size, rand) {
  const users = Array.from({ length: size }, (_, i) =>
    cloud.addUser({ email: `editor${size}-${i}@example.com`, password: 'password', name: `ed${size}${i}` }),
  );
  const project = await cloudApi(cloud, '/projects', users[0].token, { name: 'Shared Cut' });
  for (const u of users.slice(1)) await cloudApi(cloud, `/projects/${project._id}/collaborators`, users[0].token, { email: u.user.email });

  // The owner starts the project; the others join once it has content, each on a fresh machine.
  const clients = [await openClient(users[0], project._id, 1)];
  const setup = clients[0].page.evaluate(() => {
    const T = window.__veltoTest;
    const tl = T.actions.timeline;
    const v = tl.addTrack('video');
    tl.addTrack('audio');
    tl.addClip(v, { type: 'video', assetId: 'hash-a', name: 'Shared', startFrame: 10, inPoint: 0, outPoint: 200, keyframes: {}, speed: 1 });
    T.actions.nodeGraph.createGraph('Shared Look');
  });
  await setup;
  for (let i = 1; i < size; i++) clients.push(await openClient(users[i], project._id, i + 1));

  const phases = 8;
  let cuts = 0;
  let collisions = 0;
  let graphCollisions = 0;
  const serviceDownIn = 1 + Math.floor(rand() * (phases - 2));
  for (let phase = 0; phase < phases; phase++) {
    // Connections drop and come back.
    for (const c of clients) {
      if (c.online && rand() < 0.3) {
        await c.page.evaluate(() => window.__veltoTest.cutSync());
        c.online = false;
        cuts++;
      } else if (!c.online && rand() < 0.5) {
        await c.page.evaluate(() => window.__veltoTest.restoreSync());
        c.online = true;
      }
    }
    if (phase === serviceDownIn) await cloud.stop();
    // Everyone edits at once; now and then all of them the same clip.
    const jobs = clients.map((c, i) => edits(c, seed * 7 + size * 100 + i, 2 + Math.floor(rand() * 10)));
    if (rand() < 0.4) {
      const how = ['move', 'trim', 'transform'][Math.floor(rand() * 3)];
      collisions++;
      jobs.push(...clients.map((c) => sameClip(c, how, Math.floor(rand() * 60))));
    }
    if (rand() < 0.3) {
      graphCollisions++;
      jobs.push(...clients.map((c, i) => sameGraph(c, ['noise', 'math', 'mix'][i % 3])));
    }
    await Promise.all(jobs);
    if (phase === serviceDownIn) {
      await cloud.start();
      await networkBack(clients);
    }
    await sleep(Math.floor(rand() * 200));
  }

  for (const c of clients) {
    if (!c.online) await c.page.evaluate(() => window.__veltoTest.restoreSync());
    c.online = true;
  }
  for (const c of clients) {
    await c.page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online', null, { timeout: 40000 });
  }

  /** Waits until every page's shared document equals the service's; gives that. */
  const documentsConverge = () =>
    waitUntil('the shared documents converge', async () => {
      const docs = await Promise.all(clients.map(remoteOf));
      const service = serviceDocument(project._id);
      const differing = docs
        .map((d, i) => {
          const keys = [...new Set([...Object.keys(d), ...Object.keys(service)])].filter((k) => !isDeepStrictEqual(d[k], service[k]));
          return keys.length === 0 ? null : `${clients[i].name} (in ${keys.join(', ')})`;
        })
        .filter(Boolean);
      if (differing.length > 0 && process.env.VELTO_SYNC_DUMP) {
        const { writeFileSync } = await import('node:fs');
        writeFileSync(process.env.VELTO_SYNC_DUMP, JSON.stringify({ service, clients: docs }, null, 1));
      }
      return { ok: differing.length === 0, value: service, why: `${differing.join('; ')} differ from the service's document` };
    });
  let { value: documents } = await documentsConverge();
  assert.equal(documents.mediaAssets, undefined, 'the media pool stayed out of the shared document');
  const clipCount = Object.entries(documents)
    .filter(([k]) => k.includes('Tracks:'))
    .flatMap(([, tracks]) => tracks.flatMap((t) => t.clips)).length;

  // A graph two members edited at once keeps a record (version) of each; each page shows and pushes
  // the one its user edited or picked until a member keeps one. The first page keeps the first
  // version of each such graph; then every page pushes the same graphs.
  const graphIds = (documents.nodeGraphs ?? []).map((g) => g.id);
  const doubledGraphs = [...new Set(graphIds.filter((id, i) => graphIds.indexOf(id) !== i))];
  if (doubledGraphs.length > 0) {
    await clients[0].page.evaluate((ids) => {
      const T = window.__veltoTest;
      for (const id of ids) T.actions.nodeGraph.keepRecord(T.mirror.nodeGraphs.find((g) => g.id === id));
    }, doubledGraphs);
    ({ value: documents } = await documentsConverge());
    const kept = documents.nodeGraphs.map((g) => g.id);
    assert.deepEqual(kept, [...new Set(graphIds)], 'one version of each graph left');
  }
  const { value: pushed } = await waitUntil('the engine pushes converge', async () => {
    const pushes = await Promise.all(clients.map((c) => lastSharedPushes(c.page)));
    const differing = SHARED_PUSHES.filter((cmd) => pushes.some((p) => !isDeepStrictEqual(p[cmd], pushes[0][cmd])));
    return { ok: differing.length === 0, value: pushes[0], why: `the last ${differing.join(', ')} differ between the pages` };
  });
  // ... and they carry the converged document, not some earlier state all pages happen to share.
  assert.equal(pushed.update_project.project.name, documents.project.name);
  assert.deepEqual(pushed.update_timelines.timelines.map((t) => [t.id, t.name]), documents.timelines.map((t) => [t.id, t.name]));
  const pushedClips = pushed.update_timelines.timelines.flatMap((t) => [...t.videoTrack, ...t.audioTrack]).flatMap((t) => t.clips);
  const clipsOf = (id) => ['video', 'audio'].flatMap((k) => documents[`${k}Tracks:${id}`] ?? []).flatMap((t) => t.clips);
  assert.deepEqual(pushedClips.map((c) => c.id), documents.timelines.flatMap((t) => clipsOf(t.id)).map((c) => c.id));
  const graphShape = (g) => [g.id, g.name, g.nodes.map((n) => n.id), g.edges.map((e) => e.id)];
  assert.deepEqual(pushed.update_node_graphs.nodeGraphs.map(graphShape), (documents.nodeGraphs ?? []).map(graphShape));
  for (const c of clients) {
    const faults = c.page.consoleLines.filter((l) => /pageerror|malformed|could not apply/.test(l));
    assert.deepEqual(faults, [], `${c.name}: console faults`);
  }
  console.log(
    `convergence of ${size}: ${clipCount} clips on ${Object.keys(documents).filter((k) => k.includes('Tracks:')).length} track lists, ` +
      `${documents.timelines?.length ?? 0} timelines, ${documents.libraryClips?.length ?? 0} library clips; ` +
      `${cuts} connections cut, ${collisions} edits of one clip by all at once, the service down in phase ${serviceDownIn}, ` +
        `${graphCollisions} edits of one graph by all at once, ${doubledGraphs.length} graphs with several versions settled`,
  );
  for (const c of clients) await c.context.close();
}

describe('convergence of collaborators', () => {
  it('a collaborator who opens the project before its content has arrived leaves it as it was', { timeout: 60000 }, async () => {
    const owner = cloud.addUser({ email: 'owner-join@example.com', password: 'password', name: 'own' });
    const joiner = cloud.addUser({ email: 'joiner@example.com', password: 'password', name: 'join' });
    const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Shared Cut' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: joiner.user.email });
    const a = await openClient(owner, project._id, 1);
    await a.page.evaluate(() => {
      const T = window.__veltoTest;
      T.actions.project.setName('Shared Cut');
      T.actions.project.setFps(30);
      T.actions.project.setResolution(1280, 720);
      T.actions.timeline.addTrack('video');
    });
    const ownerRecord = await a.page.evaluate(() => window.__veltoTest.documents().remote.project);
    await waitUntil('the service has the owner\'s project', async () => ({
      ok: isDeepStrictEqual(serviceDocument(project._id).project, ownerRecord),
      why: 'not yet',
    }));
    // The collaborator's first start finds the service down: only its empty local storage loads.
    await cloud.stop();
    const b = await openClient(joiner, project._id, 2, { online: false });
    await b.page.evaluate(() => window.__veltoTest.ready());
    await sleep(300);
    await cloud.start();
    await networkBack([a, b]);
    for (const c of [a, b]) await c.page.waitForFunction(() => window.__veltoTest.syncStatus() === 'online', null, { timeout: 20000 });
    const { value: documents } = await waitUntil('both pages hold the service\'s document', async () => {
      const docs = await Promise.all([a, b].map(remoteOf));
      const service = serviceDocument(project._id);
      return { ok: docs.every((d) => isDeepStrictEqual(d, service)), value: service, why: 'they differ' };
    });
    assert.deepEqual(documents.project, ownerRecord);
    assert.deepEqual(documents.timelines, [{ id: 'main', name: 'Main' }]);
    await b.page.waitForFunction(() => window.__veltoTest.mirror.timelines[0]?.videoTrack.length === 1);
    for (const c of [a, b]) await c.context.close();
  });

  it('two and three pages editing one online project end with identical documents and pushes', { timeout: 180000 }, async () => {
    console.log(`convergence: seed ${seed} (VELTO_SYNC_SEED=${seed} repeats it)`);
    const rand = seededRandom(seed);
    await run(2, rand);
    await run(3, rand);
  });
});
