// Two members edit one track with the service down, so the track stands doubled for good: one copy
// made by each. One member then picks a clip on one copy, and the other drags another clip of that
// same copy. The pick stays on its clip and its lane whichever member's copy comes first: it is
// shown selected there, the properties panel shows it, and Delete removes it from that copy alone.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, serveAndLaunch, testDist } from './harness.mjs';
import { cloudApi, openSharedProject, startCloudService } from './cloudHarness.mjs';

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

async function until(what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await test();
    if (last.ok) return;
    if (Date.now() > end) assert.fail(`${what}: ${JSON.stringify(last.have)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const sameCopies = (page, want) =>
  until('the copies', async () => {
    const have = await copiesOf(page);
    return { ok: JSON.stringify(have) === JSON.stringify(want), have };
  });

/** Drags the clip element by `dx` pixels along its lane, from a point the ruler above the lanes does not cover. */
async function drag(page, locator, dx) {
  await locator.scrollIntoViewIfNeeded();
  const b = await locator.boundingBox();
  const [x, y] = [b.x + b.width / 2, b.y + b.height * 0.8];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 5 });
  await page.mouse.up();
}

const clipOnLane = (page, lane, id) => page.locator('.timeline__pane--video .timeline__lane').nth(lane).locator(`[data-select-id="${id}"]`);

let users = 0;

describe('a clip picked on a copy of a doubled track that a collaborator edits', () => {
  for (const editorFirst of [true, false]) {
    const order = editorFirst ? "the editor's own copy first" : "the editor's own copy second";
    it(`stays picked on its lane, and Delete removes it there (${order})`, async () => {
      const n = users++;
      const [ua, ub] = [
        cloud.addUser({ email: `doubled-a${n}@example.com`, password: 'password', name: 'A' }),
        cloud.addUser({ email: `doubled-b${n}@example.com`, password: 'password', name: 'B' }),
      ];
      const project = await cloudApi(cloud, '/projects', ua.token, { name: 'Doubled' });
      await cloudApi(cloud, `/projects/${project._id}/collaborators`, ua.token, { email: ub.user.email });
      const a = await openSharedProject(session, cloud, ua, { projectId: project._id, name: 'Doubled', index: 1 });
      const b = await openSharedProject(session, cloud, ub, { projectId: project._id, name: 'Doubled', index: 2 });
      try {
        await a.page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('c0', 0), clip('c1', 100), clip('c2', 200)]);
        await sameCopies(b.page, ['c0@0 c1@100 c2@200']);

        // With the service down, A moves c0 and B moves c1: two copies of video-0 once it is back.
        await cloud.stop();
        await Promise.all([a.page, b.page].map((p) => p.waitForFunction(() => window.__veltoTest.syncStatus() !== 'online')));
        await a.page.evaluate(() => window.__veltoTest.actions.timeline.moveClip('video-0', 'c0', 10));
        await b.page.evaluate(() => window.__veltoTest.actions.timeline.moveClip('video-0', 'c1', 120));
        await cloud.start();
        await Promise.all([a.page, b.page].map((p) => p.evaluate(() => window.dispatchEvent(new Event('online')))));
        const ofA = 'c0@10 c1@100 c2@200';
        const ofB = 'c0@0 c1@120 c2@200';
        await until('both pages hold both copies, in one order', async () => {
          const have = [await copiesOf(a.page), await copiesOf(b.page)];
          const ok = have[0].length === 2 && [...have[0]].sort().join() === [ofA, ofB].sort().join() && JSON.stringify(have[0]) === JSON.stringify(have[1]);
          return { ok, have };
        });
        const copies = await copiesOf(a.page);
        // The editor is the member whose copy comes first (or second); the other picks c2 on the editor's other copy.
        const firstIsA = copies[0] === ofA;
        const editorIsA = firstIsA === editorFirst;
        const [editor, user] = editorIsA ? [a, b] : [b, a];
        const at = editorFirst ? 1 : 0;
        const mine = copies[at];
        // The lanes show the video tracks from the last (on top) to the first.
        const lane = copies.length - 1 - at;

        await clipOnLane(user.page, lane, 'c2').click();
        await until('c2 picked', async () => {
          const have = await shownPick(user.page);
          return { ok: have.selected.join() === `${lane}/c2` && have.panel === 'a clip', have };
        });

        // The editor drags c0 of that copy one second (24 frames) to the right.
        await drag(editor.page, clipOnLane(editor.page, lane, 'c0'), 80);
        const start = Number(/c0@(\d+)/.exec(mine)[1]);
        const moved = mine.replace(`c0@${start}`, `c0@${start + 24}`);
        const after = copies.map((c, i) => (i === at ? moved : c));
        await sameCopies(user.page, after);
        await until('c2 still picked on its lane', async () => {
          const have = await shownPick(user.page);
          return { ok: have.selected.join() === `${lane}/c2` && have.panel === 'a clip', have };
        });
        await screenshot(user.page, 'pick-doubled');

        await user.page.keyboard.press('Delete');
        const deleted = after.map((c, i) => (i === at ? c.replace(' c2@200', '') : c));
        await sameCopies(user.page, deleted);
        await sameCopies(editor.page, deleted);
        for (const p of [a.page, b.page]) assert.deepEqual(p.consoleLines.filter((l) => l.startsWith('pageerror')), []);
      } finally {
        await a.context.close();
        await b.context.close();
      }
    });
  }
});
