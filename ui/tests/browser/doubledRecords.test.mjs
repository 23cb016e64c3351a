// Two members who change one timeline entry or one node graph at once, each offline, leave two
// records of its id once both reconnect. Each record stays reachable and is acted on by itself:
// a timeline card's keys and drags act on the card's own entry; the node page shows a card per
// record of a graph, keeps to the record its user edited, edits the one picked, and the graph
// lists and the engine take that one too.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { isDeepStrictEqual } from 'node:util';
import { serveAndLaunch, testDist, until } from './harness.mjs';
import { addNode, openGraphOf, recordCards, twoGraphedClips } from './nodePage.mjs';
import { allHold, answerDialogs, noPageErrors, offline, startCloudService, twoMembers as openTwoMembers } from './cloudHarness.mjs';
import { libraryPanel } from './cardLocators.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

/** Two members on one cloud project, each on a page of their own, both online; a prompt takes `page.answer`. */
async function twoMembers() {
  const { a, b, close } = await openTwoMembers(session, cloud, { name: 'Doubled', ready: answerDialogs });
  return { a: a.page, b: b.page, close };
}

// Timeline entries ---------------------------------------------------------------------------

const timelineCards = (page) => libraryPanel(page).locator('.library-timeline');
const entryNames = (page) => page.evaluate(() => (window.__veltoTest.documents().remote.timelines ?? []).map((t) => t.name));
const nestedClips = (page) =>
  page.evaluate(() => (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).flatMap((t) => t.clips.map((c) => [c.type, c.name])));

describe('a timeline renamed by two members at once', () => {
  it('F2, a drag onto a lane and Delete on the card of the second entry act on that entry alone', { timeout: 180000 }, async () => {
    const { a, b, close } = await twoMembers();
    const pages = [a, b];
    try {
      // Timeline Cut holds a clip, so it can be nested; Main has a video track to nest it on.
      await a.evaluate(() => {
        const { timeline } = window.__veltoTest.actions;
        timeline.addTimeline('Cut');
        const track = timeline.addTrack('video');
        timeline.addClip(track, { type: 'video', assetId: 'h', name: 'shot', startFrame: 0, inPoint: 0, outPoint: 48, speed: 1, keyframes: {} });
        timeline.setActiveTimeline('main');
        timeline.addTrack('video');
      });
      for (const page of pages) {
        await timelineCards(page).filter({ hasText: 'Cut' }).waitFor();
        await page.locator('.timeline__pane--video .timeline__lane').first().waitFor();
      }

      // Each renames Cut through its card and F2 before seeing the other's rename.
      await offline(pages, async () => {
        for (const [page, name] of [[a, 'Cut A'], [b, 'Cut B']]) {
          page.answer = name;
          await timelineCards(page).filter({ hasText: 'Cut' }).click();
          await page.keyboard.press('F2');
          await timelineCards(page).filter({ hasText: name }).waitFor();
        }
      });
      const [, first, second] = await allHold(pages, entryNames, (n) => n.length === 3, 'both entries on both pages');
      assert.deepEqual([first, second].sort(), ['Cut A', 'Cut B']);
      for (const page of pages) await until(() => timelineCards(page).allTextContents(), (t) => t.length === 3, 'three cards');

      // B drags the card of the second entry onto Main's lane: the nested clip is named after it.
      const secondCard = (page) => timelineCards(page).nth(2);
      assert.match(await secondCard(b).textContent(), new RegExp(second));
      await secondCard(b).dragTo(b.locator('.timeline__pane--video .timeline__lane').first(), { targetPosition: { x: 60, y: 10 } });
      const placed = await allHold(pages, nestedClips, (c) => c.length === 1, 'the nested clip');
      assert.deepEqual(placed, [['timelineVideo', second]]);

      // A renames the card of the second entry: the prompt offers its name; the first stays.
      assert.match(await secondCard(a).textContent(), new RegExp(second));
      await secondCard(a).click();
      assert.deepEqual(await timelineCards(a).evaluateAll((cards) => cards.map((c) => c.classList.contains('selected'))), [false, false, true]);
      let offered;
      a.once('dialog', (d) => {
        offered = d.defaultValue();
      });
      a.answer = 'Cut 2';
      await a.keyboard.press('F2');
      await allHold(pages, entryNames, (n) => n[2] === 'Cut 2', 'the second entry renamed');
      assert.equal(offered, second);
      assert.deepEqual(await entryNames(a), ['Main', first, 'Cut 2']);

      // B deletes the card of the second entry with the Delete key: the first entry stays.
      await timelineCards(b).filter({ hasText: 'Cut 2' }).waitFor();
      await secondCard(b).click();
      await b.keyboard.press('Delete');
      assert.deepEqual(await allHold(pages, entryNames, (n) => n.length === 2, 'the second entry deleted'), ['Main', first]);
      for (const page of pages) {
        await until(() => timelineCards(page).allTextContents(), (t) => t.length === 2 && t[1].includes(first), 'its card gone');
        noPageErrors(page);
      }
    } finally {
      await close();
    }
  });
});

// Node graphs --------------------------------------------------------------------------------

const graphRecords = (page, id) =>
  page.evaluate((id) => (window.__veltoTest.documents().remote.nodeGraphs ?? []).filter((g) => g.id === id).map((g) => ({ name: g.name, kinds: g.nodes.map((n) => n.kind).sort() })), id);
/** The records of graph `id` the engine got in the last push. */
const pushedRecords = (page, id) =>
  page.evaluate((id) => (window.__veltoFake.callsOf('update_node_graphs').at(-1)?.nodeGraphs ?? []).filter((g) => g.id === id).map((g) => ({ name: g.name, kinds: g.nodes.map((n) => n.kind).sort() })), id);
const shownName = (page) => page.locator('.node-graph-editor__graph-name').textContent();

describe('a node graph edited by two members at once', () => {
  // Which member writes under the lower client id, so which member's record comes first: both ways.
  for (const [who, clientIds] of [['A', { a: 1001, b: 1002 }], ['B', { a: 1002, b: 1001 }]]) {
    it(`each page keeps showing the record its member edited, with a card per record; the other card shows and takes edits of the other (${who}'s records first)`, { timeout: 180000 }, async () => {
      const { a, b, close } = await twoMembers();
      const pages = [a, b];
      try {
        // Clip one has graph Look, clip two graph Grade. On Look A renames while B adds a node; on
        // Grade B renames while A adds one. Of the two records of each, the one of the lower client
        // id comes first: so on one graph the member who added a node has the first record, on the
        // other the second.
        await a.evaluate((id) => window.__veltoTest.setClientId(id), clientIds.a);
        await b.evaluate((id) => window.__veltoTest.setClientId(id), clientIds.b);
        const ids = await twoGraphedClips(a, pages);

        await offline(pages, async () => {
          await a.evaluate(({ look }) => window.__veltoTest.actions.nodeGraph.renameGraph(look, 'Look A'), ids);
          await openGraphOf(a, ids.two);
          await addNode(a, 'inputTime');
          await openGraphOf(b, ids.one);
          await addNode(b, 'math');
          await b.evaluate(({ grade }) => window.__veltoTest.actions.nodeGraph.renameGraph(grade, 'Grade B'), ids);
        });
        const looks = await allHold(pages, (p) => graphRecords(p, ids.look), (r) => r.length === 2, 'two records of Look');
        const grades = await allHold(pages, (p) => graphRecords(p, ids.grade), (r) => r.length === 2, 'two records of Grade');
        const bLook = { name: 'Look', kinds: ['math', 'output'] };
        const aGrade = { name: 'Grade', kinds: ['inputTime', 'output'] };
        const bFirst = isDeepStrictEqual(looks[0], bLook);
        assert.equal(bFirst, who === 'B');
        assert.deepEqual(looks, bFirst ? [bLook, { name: 'Look A', kinds: ['output'] }] : [{ name: 'Look A', kinds: ['output'] }, bLook]);
        // The same page's record comes first on both graphs: one adder's record is first, the other's second.
        assert.deepEqual(grades, bFirst ? [{ name: 'Grade B', kinds: ['output'] }, aGrade] : [aGrade, { name: 'Grade B', kinds: ['output'] }]);

        // Each page still shows its member's record, says that there are two, and marks its card.
        for (const [page, graph, mine, kind] of [[b, ids.look, bLook, 'math'], [a, ids.grade, aGrade, 'inputTime']]) {
          await until(() => recordCards(page).count(), (n) => n === 2, 'a card per record');
          assert.equal(await shownName(page), mine.name);
          await page.locator(`.node-graph-node[data-node-kind="${kind}"]`).waitFor();
          assert.match(await page.locator('.node-graph-editor__records-notice').textContent(), /2 versions/);
          const active = await recordCards(page).evaluateAll((cards) => cards.filter((c) => c.classList.contains('active')).map((c) => c.querySelector('.node-graph-editor__record-name').textContent));
          assert.deepEqual(active, [mine.name]);
          // The engine draws that record, and only it of the graph's records.
          assert.deepEqual(await until(() => pushedRecords(page, graph), (r) => r.length === 1 && isDeepStrictEqual(r[0], mine), 'the engine gets the record shown'), [mine]);
        }

        // B picks the card of A's record of Look: it shows, takes B's next node, and the engine, the
        // properties panel and the graph list take it; B's own record stays as it was.
        await recordCards(b).filter({ hasText: 'Look A' }).click();
        await until(() => shownName(b), (n) => n === 'Look A', 'the other record shown');
        assert.equal(await b.locator('.node-graph-node[data-node-kind="math"]').count(), 0);
        await addNode(b, 'noise');
        const edited = { name: 'Look A', kinds: ['noise', 'output'] };
        assert.deepEqual(
          await allHold(pages, (p) => graphRecords(p, ids.look), (r) => r.some((g) => g.kinds.includes('noise')), 'the node in the record picked'),
          bFirst ? [bLook, edited] : [edited, bLook],
        );
        await until(() => pushedRecords(b, ids.look), (r) => isDeepStrictEqual(r, [edited]), 'the engine gets the record picked');
        await b.locator('.bottom-nav__item', { hasText: 'Edit' }).click();
        assert.equal((await b.locator('.properties__select-trigger').textContent()).trim(), 'Look A');
        await b.locator('.properties__select-trigger').click();
        const listed = await b.locator('.ui-dropdown__item').allTextContents();
        assert.deepEqual(listed.filter((t) => t.startsWith('Look') || t.startsWith('Grade')).sort(), ['Grade B', 'Look A']);
        await b.keyboard.press('Escape');

        // A, who renamed Look, sees its record of Look, B's node in it, and the card of B's.
        await openGraphOf(a, ids.one);
        await until(() => shownName(a), (n) => n === 'Look A', "A's record of Look");
        await a.locator('.node-graph-node[data-node-kind="noise"]').waitFor();
        await recordCards(a).filter({ has: a.locator('.node-graph-editor__record-name', { hasText: /^Look$/ }) }).click();
        await a.locator('.node-graph-node[data-node-kind="math"]').waitFor();
        for (const page of pages) noPageErrors(page);
      } finally {
        await close();
      }
    });
  }
});
