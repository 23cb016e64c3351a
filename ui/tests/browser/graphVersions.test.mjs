// Two members who edit one node graph at once, each offline, leave two versions (records) of it
// once both reconnect; each page shows and pushes the version its member edited. A reload shows
// the version shown before it; "Keep This Version" on one page removes the other versions' records
// and nothing else, and every page then shows and pushes the version kept, also after a reload.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { serveAndLaunch, testDist, until } from './harness.mjs';
import { addNode, openGraphOf, recordCards, twoGraphedClips } from './nodePage.mjs';
import { allHold, noPageErrors, offline, startCloudService, twoMembers as openTwoMembers } from './cloudHarness.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

/** Two members on one cloud project, each on a page of their own, both online. */
async function twoMembers() {
  const { a, b, close } = await openTwoMembers(session, cloud, { name: 'Versions' });
  return { a: a.page, b: b.page, close };
}

const sharedDocument = (page) => page.evaluate(() => window.__veltoTest.documents().remote);
const recordsOf = (page, id) => sharedDocument(page).then((d) => (d.nodeGraphs ?? []).filter((g) => g.id === id));
/** The node kinds of a record, sorted: what tells the two members' versions apart. */
const kindsOf = (g) => g.nodes.map((n) => n.kind).sort();
/** The records of graph `id` the engine got in the last push of the node graphs. */
const pushedRecords = (page, id) =>
  page.evaluate((id) => (window.__veltoFake.callsOf('update_node_graphs').at(-1)?.nodeGraphs ?? []).filter((g) => g.id === id), id);
/** The node kinds the node page shows, sorted. */
const shownKinds = (page) => page.locator('.node-graph-node').evaluateAll((nodes) => nodes.map((n) => n.dataset.nodeKind).sort());

/** Reloads the page and waits until it is online with both records of graph `id` again. */
async function reload(page, id) {
  await page.reload();
  await page.waitForSelector('.app');
  await page.waitForFunction(() => window.__veltoTest?.syncStatus() === 'online');
  await until(() => recordsOf(page, id), (r) => r.length > 0, 'the graph loaded');
}

/** Waits until the node page shows the version of `kinds`, and the engine got that one alone. */
async function showsAndPushes(page, id, kinds, message) {
  await until(() => shownKinds(page), (k) => isDeepStrictEqual(k, kinds), `${message}: shown`);
  const pushed = await until(() => pushedRecords(page, id), (r) => r.length === 1 && isDeepStrictEqual(kindsOf(r[0]), kinds), `${message}: pushed`);
  return pushed[0];
}

/**
 * Two members and two graphs, Look on clip one and Grade on clip two, each edited by both at once:
 * on Look A adds a Time node and B a Math node, by the Add Node menu; on Grade each adds a node.
 */
async function doubledGraphs() {
  const members = await twoMembers();
  const { a, b } = members;
  const ids = await twoGraphedClips(a, [a, b]);
  await offline([a, b], async () => {
    await openGraphOf(a, ids.one);
    await addNode(a, 'inputTime');
    await openGraphOf(b, ids.one);
    await addNode(b, 'math');
    await a.evaluate(({ grade }) => window.__veltoTest.actions.nodeGraph.addNode(grade, 'noise', { x: 0, y: 0 }), ids);
    await b.evaluate(({ grade }) => window.__veltoTest.actions.nodeGraph.addNode(grade, 'fbm', { x: 0, y: 0 }), ids);
  });
  await allHold([a, b], (p) => recordsOf(p, ids.look), (r) => r.length === 2, 'two versions of Look');
  await allHold([a, b], (p) => recordsOf(p, ids.grade), (r) => r.length === 2, 'two versions of Grade');
  return { ...members, ids };
}

const A_LOOK = ['inputTime', 'output'];
const B_LOOK = ['math', 'output'];

describe('a node graph two members edited at once', () => {
  it('each page shows and pushes its member\'s version, and again after a reload, whichever version comes first', { timeout: 180000 }, async () => {
    const { a, b, ids, close } = await doubledGraphs();
    try {
      const first = kindsOf((await recordsOf(a, ids.look))[0]);
      for (const [page, mine] of [[a, A_LOOK], [b, B_LOOK]]) {
        await until(() => recordCards(page).count(), (n) => n === 2, 'a card per version');
        await showsAndPushes(page, ids.look, mine, 'before the reload');
      }
      // One of the two members' versions is the second record: that page would show the first.
      assert.ok([A_LOOK, B_LOOK].some((k) => !isDeepStrictEqual(k, first)));
      for (const [page, mine] of [[a, A_LOOK], [b, B_LOOK]]) {
        await reload(page, ids.look);
        // The engine gets the version shown before any page is opened on the graph.
        await until(() => pushedRecords(page, ids.look), (r) => r.length === 1 && isDeepStrictEqual(kindsOf(r[0]), mine), 'pushed after the reload');
        await openGraphOf(page, ids.one);
        await showsAndPushes(page, ids.look, mine, 'after the reload');
        const active = await recordCards(page).evaluateAll((cards) => cards.map((c) => c.classList.contains('active')));
        const records = await recordsOf(page, ids.look);
        assert.deepEqual(active, records.map((r) => isDeepStrictEqual(kindsOf(r), mine)), 'the card of the version shown is marked');
      }
      // A picks B's version on its card: a reload keeps that one.
      const bCard = (await recordsOf(a, ids.look)).findIndex((r) => isDeepStrictEqual(kindsOf(r), B_LOOK));
      await recordCards(a).nth(bCard).click();
      await showsAndPushes(a, ids.look, B_LOOK, 'the card picked');
      await reload(a, ids.look);
      await openGraphOf(a, ids.one);
      await showsAndPushes(a, ids.look, B_LOOK, 'the card picked, after a reload');
    } finally {
      await close();
    }
  });

  it('two members who keep different versions at once, each offline, are left with both kept versions, never none', { timeout: 180000 }, async () => {
    const { a, b, ids, close } = await doubledGraphs();
    const pages = [a, b];
    try {
      for (const page of pages) await openGraphOf(page, ids.one);
      for (const page of pages) await until(() => recordCards(page).count(), (n) => n === 2, 'a card per version');
      await offline(pages, async () => {
        for (const [page, mine] of [[a, A_LOOK], [b, B_LOOK]]) {
          await page.locator('.node-graph-editor__records-keep').click();
          await until(() => recordsOf(page, ids.look), (r) => r.length === 1 && isDeepStrictEqual(kindsOf(r[0]), mine), 'kept on its page');
        }
      });
      const look = await allHold(pages, (p) => recordsOf(p, ids.look), (r) => r.length === 2, 'both kept versions');
      assert.deepEqual(look.map(kindsOf).sort(), [B_LOOK, A_LOOK].sort());
      for (const [page, mine] of [[a, A_LOOK], [b, B_LOOK]]) {
        await until(() => recordCards(page).count(), (n) => n === 2, 'a card per version again');
        await showsAndPushes(page, ids.look, mine, 'the version this page kept');
      }
    } finally {
      await close();
    }
  });

  for (const keeper of ['A', 'B']) {
    it(`"Keep This Version" on ${keeper}'s page settles the graph: every page shows and pushes the version kept, the others' records are gone, nothing else is written, and a reload keeps it`, { timeout: 180000 }, async () => {
      const { a, b, ids, close } = await doubledGraphs();
      const pages = [a, b];
      const [page, other] = keeper === 'A' ? [a, b] : [b, a];
      // The version kept is the other member's, picked on its card first.
      const kept = keeper === 'A' ? B_LOOK : A_LOOK;
      try {
        const before = await sharedDocument(page);
        await openGraphOf(page, ids.one);
        await until(() => recordCards(page).count(), (n) => n === 2, 'a card per version');
        const at = (await recordsOf(page, ids.look)).findIndex((r) => isDeepStrictEqual(kindsOf(r), kept));
        await recordCards(page).nth(at).click();
        await showsAndPushes(page, ids.look, kept, 'the card picked');
        await page.locator('.node-graph-editor__records-keep', { hasText: 'Keep This Version' }).click();

        const look = await allHold(pages, (p) => recordsOf(p, ids.look), (r) => r.length === 1, 'one version of Look left');
        assert.deepEqual(kindsOf(look[0]), kept);
        // As it was, but for the element it replaced, which the record written names.
        const fields = ({ replaces, ...g }) => g;
        assert.deepEqual(fields(look[0]), fields(before.nodeGraphs.find((g) => g.id === ids.look && isDeepStrictEqual(kindsOf(g), kept))), 'the version kept, as it was');
        // Nothing but Look's records changed: Grade keeps both versions, in their order.
        const after = await allHold(pages, sharedDocument, (d) => d.nodeGraphs.length === 3, 'the documents agree');
        const withoutLook = (d) => ({ ...d, nodeGraphs: d.nodeGraphs.filter((g) => g.id !== ids.look) });
        assert.deepEqual(withoutLook(after), withoutLook(before));

        await openGraphOf(other, ids.one);
        for (const p of pages) {
          const pushed = await showsAndPushes(p, ids.look, kept, 'the version kept');
          assert.deepEqual(pushed, look[0]);
          assert.equal(await recordCards(p).count(), 0, 'no cards once one version is left');
        }
        for (const p of pages) {
          await reload(p, ids.look);
          await openGraphOf(p, ids.one);
          await showsAndPushes(p, ids.look, kept, 'the version kept, after a reload');
        }
        for (const p of pages) noPageErrors(p);
      } finally {
        await close();
      }
    });
  }
});
