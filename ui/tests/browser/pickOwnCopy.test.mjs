// A and B, cut off from the service, each drag a clip on V2, so V2 stands doubled (two V2 lanes)
// once they are back. B clicks t1c0 on one lane; then an editor, online, drags t1c3 on that same
// lane: A, whose copy that lane may be or not; or, with three members, A while a third member looks
// on, or a third member that comes back from offline after the two have synced (so it gets both
// copies in one update) and edits the picked copy. The client ids decide which copy comes first in
// the document; each order is played. B's pick stays: t1c0 is shown selected on its lane, the
// properties panel shows it, and Delete removes it from that copy alone, on every page.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch, testDist, until } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';
import { clipOnLane, drag } from './timelineLanes.mjs';

const session = serveAndLaunch(testDist);
let cloud;
before(async () => {
  cloud = await startCloudService();
});
after(() => cloud?.close());

const clip = (id, startFrame) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1,
});

/** The video tracks of "main" in the page's shared document, in order: id and clips with their starts. */
const tracksOf = (page) =>
  page.evaluate(() =>
    (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map((t) => `${t.id}:${t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')}`),
  );

/** The clips shown selected, each with the index of its lane among the video lanes, and the properties panel's empty text, if shown. */
const shownPick = (page) =>
  page.evaluate(() => {
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')];
    return {
      selected: [...document.querySelectorAll('.timeline-clip.active')].map((el) => `${lanes.indexOf(el.closest('.timeline__lane'))}/${el.dataset.selectId}`),
      panel: document.querySelector('.properties__empty')?.textContent ?? 'a clip',
    };
  });

const WAIT_MS = 20000;

const sameTracks = (page, want, message) =>
  until(() => tracksOf(page), (have) => JSON.stringify(have) === JSON.stringify(want), message, WAIT_MS);

/** Waits until `page` shows t1c0 picked on `lane` alone, with the properties panel showing it. */
const picked = (page, lane, message) =>
  until(() => shownPick(page), (have) => have.selected.join() === `${lane}/t1c0` && have.panel === 'a clip', message, WAIT_MS);

const V1 = 'video-0:t0c0@0';
const V2 = 'video-1:t1c0@0 t1c1@100 t1c2@200 t1c3@300';
// A drags t1c1 and B drags t1c2 one second (24 frames) to the right, while cut off.
const OF_A = 'video-1:t1c0@0 t1c1@124 t1c2@200 t1c3@300';
const OF_B = 'video-1:t1c0@0 t1c1@100 t1c2@224 t1c3@300';

let users = 0;

describe("a clip picked on a lane of a doubled track whose copy an online member edits", () => {
  const orders = [
    ["A's copy first", { a: 100, b: 200 }],
    ["A's copy second", { a: 200, b: 100 }],
  ];
  const forms = [
    ['two members, A edits', { third: false, editor: 'a' }],
    ['three members, A edits', { third: 'online', editor: 'a' }],
    ['three members, a third back from offline edits', { third: 'offline', editor: 'c' }],
  ];
  const lanesPicked = [
    ["A's copy", 'a'],
    ["B's copy", 'b'],
  ];
  for (const [order, ids] of orders) {
    for (const [form, { third, editor: editorRole }] of forms) {
      for (const [lanePicked, owner] of lanesPicked) {
        it(`stays picked on its lane, and Delete removes it there (${form}, B picks on ${lanePicked}, ${order})`, async () => {
          const n = users++;
          const [ua, ub, uc] = ['a', 'b', 'c'].map((x) => cloud.addUser({ email: `own-${x}${n}@example.com`, password: 'password', name: x.toUpperCase() }));
          const project = await cloudApi(cloud, '/projects', ua.token, { name: 'Own copy' });
          for (const u of [ub, uc]) await cloudApi(cloud, `/projects/${project._id}/collaborators`, ua.token, { email: u.user.email });
          const a = await openSharedProject(session, cloud, ua, { projectId: project._id, name: 'Own copy', index: 1 });
          const b = await openSharedProject(session, cloud, ub, { projectId: project._id, name: 'Own copy', index: 2 });
          const c = third ? await openSharedProject(session, cloud, uc, { projectId: project._id, name: 'Own copy', index: 3 }) : undefined;
          const pages = [a, b, ...(c ? [c] : [])].map((o) => o.page);
          try {
            await a.page.evaluate((t) => window.__veltoTest.fillTracks('video', t), [
              [clip('t0c0', 0)],
              [clip('t1c0', 0), clip('t1c1', 100), clip('t1c2', 200), clip('t1c3', 300)],
            ]);
            for (const p of pages) await sameTracks(p, [V1, V2], 'every page holds the tracks');
            await a.page.evaluate((id) => window.__veltoTest.setClientId(id), ids.a);
            await b.page.evaluate((id) => window.__veltoTest.setClientId(id), ids.b);
            await c?.page.evaluate(() => window.__veltoTest.setClientId(300));

            // The service goes down; A drags t1c1 and B drags t1c2 on V2.
            await cloud.stop();
            await Promise.all(pages.map((p) => p.waitForFunction(() => window.__veltoTest.syncStatus() !== 'online')));
            // The lanes show the video tracks from the last (on top) to the first: V2 is lane 0.
            await drag(a.page, clipOnLane(a.page, 0, 't1c1'), 80);
            await drag(b.page, clipOnLane(b.page, 0, 't1c2'), 80);
            await sameTracks(a.page, [V1, OF_A], "A's drag");
            await sameTracks(b.page, [V1, OF_B], "B's drag");
            if (third === 'offline') await c.page.evaluate(() => window.__veltoTest.cutSync());
            await cloud.start();
            await Promise.all(pages.map((p) => p.evaluate(() => window.dispatchEvent(new Event('online')))));
            const both = ids.a < ids.b ? [V1, OF_A, OF_B] : [V1, OF_B, OF_A];
            if (third === 'offline') {
              for (const p of [a.page, b.page]) await sameTracks(p, both, 'A and B hold both copies');
              await c.page.evaluate(() => window.__veltoTest.restoreSync());
            }
            for (const p of pages) await sameTracks(p, both, 'every page holds both copies, in the order of the client ids');

            const at = both.indexOf(owner === 'a' ? OF_A : OF_B);
            const lane = both.length - 1 - at;
            await clipOnLane(b.page, lane, 't1c0').click();
            await picked(b.page, lane, 't1c0 picked on B');

            // The editor, online, drags t1c3 on that same lane.
            const editor = editorRole === 'a' ? a : c;
            await drag(editor.page, clipOnLane(editor.page, lane, 't1c3'), 80);
            const after = both.map((x, i) => (i === at ? x.replace('t1c3@300', 't1c3@324') : x));
            for (const p of pages) await sameTracks(p, after, "the editor's drag reaches every page");
            await picked(b.page, lane, 't1c0 still picked on its lane');
            await screenshot(b.page, 'pick-own-copy');

            await b.page.keyboard.press('Delete');
            const deleted = after.map((x, i) => (i === at ? x.replace('t1c0@0 ', '') : x));
            for (const p of pages) await sameTracks(p, deleted, 't1c0 deleted from that copy alone');
            for (const p of pages) assert.deepEqual(p.consoleLines.filter((l) => l.startsWith('pageerror')), []);
          } finally {
            await a.context.close();
            await b.context.close();
            await c?.context.close();
          }
        });
      }
    }
  }
});
