// Two members edit one track with the service down, so the track stands doubled for good: one copy
// made by each. One member, or a third, then picks a clip on one copy, and the member whose copy is
// the other drags another clip of the picked copy. A third member comes back online after the two
// have synced, so it gets both edits in one update from the service. The pick stays on its clip
// and its lane whichever member's copy comes first: it is shown selected there, the properties
// panel shows it, and Delete removes it from that copy alone.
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

/** The copies of video-0 in the page's shared document, in order: clips with their starts. */
const copiesOf = (page) =>
  page.evaluate(() =>
    (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map((t) => t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')),
  );

/** The clips shown selected, each with the index of its lane, and the properties panel's empty text, if shown. */
const shownPick = (page) =>
  page.evaluate(() => {
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')];
    return {
      selected: [...document.querySelectorAll('.timeline-clip.active')].map((el) => `${lanes.indexOf(el.closest('.timeline__lane'))}/${el.dataset.selectId}`),
      panel: document.querySelector('.properties__empty')?.textContent ?? 'a clip',
    };
  });

const WAIT_MS = 20000;

const sameCopies = (page, want) => until(() => copiesOf(page), (have) => JSON.stringify(have) === JSON.stringify(want), 'the copies', WAIT_MS);

/** Waits until `page` shows c2 picked on `lane` alone, with the properties panel showing it. */
const picked = (page, lane, message) =>
  until(() => shownPick(page), (have) => have.selected.join() === `${lane}/c2` && have.panel === 'a clip', message, WAIT_MS);

let users = 0;

describe('a clip picked on a copy of a doubled track that a collaborator edits', () => {
  const cases = [
    [true, false],
    [false, false],
    [true, true],
    [false, true],
  ];
  for (const [editorFirst, third] of cases) {
    const order = editorFirst ? "the editor's own copy first" : "the editor's own copy second";
    const who = third ? 'a third member picks' : 'the other member picks';
    it(`stays picked on its lane, and Delete removes it there (${who}, ${order})`, async () => {
      const n = users++;
      const [ua, ub, uc] = ['a', 'b', 'c'].map((x) => cloud.addUser({ email: `doubled-${x}${n}@example.com`, password: 'password', name: x.toUpperCase() }));
      const project = await cloudApi(cloud, '/projects', ua.token, { name: 'Doubled' });
      for (const u of [ub, uc]) await cloudApi(cloud, `/projects/${project._id}/collaborators`, ua.token, { email: u.user.email });
      const a = await openSharedProject(session, cloud, ua, { projectId: project._id, name: 'Doubled', index: 1 });
      const b = await openSharedProject(session, cloud, ub, { projectId: project._id, name: 'Doubled', index: 2 });
      const c = third ? await openSharedProject(session, cloud, uc, { projectId: project._id, name: 'Doubled', index: 3 }) : undefined;
      const pages = [a, b, ...(c ? [c] : [])].map((o) => o.page);
      try {
        await a.page.evaluate((clips) => window.__veltoTest.fillTracks('video', [clips]), [clip('c0', 0), clip('c1', 100), clip('c2', 200)]);
        for (const p of pages) await sameCopies(p, ['c0@0 c1@100 c2@200']);

        // With the service down, A moves c0 and B moves c1: two copies of video-0 once it is back.
        await cloud.stop();
        await Promise.all(pages.map((p) => p.waitForFunction(() => window.__veltoTest.syncStatus() !== 'online')));
        await a.page.evaluate(() => window.__veltoTest.actions.timeline.moveClip('video-0', 'c0', 10));
        await b.page.evaluate(() => window.__veltoTest.actions.timeline.moveClip('video-0', 'c1', 120));
        if (c) await c.page.evaluate(() => window.__veltoTest.cutSync());
        await cloud.start();
        await Promise.all([a, b].map((o) => o.page.evaluate(() => window.dispatchEvent(new Event('online')))));
        const ofA = 'c0@10 c1@100 c2@200';
        const ofB = 'c0@0 c1@120 c2@200';
        if (c) {
          await until(() => Promise.all([a, b].map((o) => copiesOf(o.page))), (have) => have.every((h) => h.length === 2), 'A and B hold both copies', WAIT_MS);
          await c.page.evaluate(() => window.__veltoTest.restoreSync());
        }
        await until(
          () => Promise.all(pages.map(copiesOf)),
          (have) => have[0].length === 2 && [...have[0]].sort().join() === [ofA, ofB].sort().join() && have.every((h) => JSON.stringify(h) === JSON.stringify(have[0])),
          'every page holds both copies, in one order',
          WAIT_MS,
        );
        const copies = await copiesOf(a.page);
        // The editor is the member whose copy comes first (or second); the other member, or a
        // third, picks c2 on the editor's other copy.
        const firstIsA = copies[0] === ofA;
        const editorIsA = firstIsA === editorFirst;
        const [editor, other] = editorIsA ? [a, b] : [b, a];
        const user = c ?? other;
        const at = editorFirst ? 1 : 0;
        const mine = copies[at];
        // The lanes show the video tracks from the last (on top) to the first.
        const lane = copies.length - 1 - at;

        await clipOnLane(user.page, lane, 'c2').click();
        await picked(user.page, lane, 'c2 picked');

        // The editor drags c0 of that copy one second (24 frames) to the right.
        await drag(editor.page, clipOnLane(editor.page, lane, 'c0'), 80);
        const start = Number(/c0@(\d+)/.exec(mine)[1]);
        const moved = mine.replace(`c0@${start}`, `c0@${start + 24}`);
        const after = copies.map((x, i) => (i === at ? moved : x));
        await sameCopies(user.page, after);
        await picked(user.page, lane, 'c2 still picked on its lane');
        await screenshot(user.page, 'pick-doubled');

        await user.page.keyboard.press('Delete');
        const deleted = after.map((x, i) => (i === at ? x.replace(' c2@200', '') : x));
        for (const p of pages) await sameCopies(p, deleted);
        for (const p of pages) assert.deepEqual(p.consoleLines.filter((l) => l.startsWith('pageerror')), []);
      } finally {
        await a.context.close();
        await b.context.close();
        await c?.context.close();
      }
    });
  }
});
