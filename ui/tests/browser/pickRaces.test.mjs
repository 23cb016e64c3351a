// A clip picked on one lane of a doubled track while collaborators replace or delete that lane's
// copy: the pick follows the copy that took its own place, whatever else the same update replaced,
// and acts on nothing once its copy is gone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { screenshot, serveAndLaunch, testDist } from './harness.mjs';
import { collaborator, openProjectPage } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);
const cfg = { projects: [{ id: 'p1', name: 'Shared', backendProjectId: null }], activeProjectId: 'p1' };

const clip = (id, startFrame) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1,
});

const openProject = () => openProjectPage(session, cfg);

const shown = (t) => `${t.id}:${t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')}`;

/** The index of the copy of video-0 in `tracks` that holds clip `id` at `frame`. */
const copyWith = (tracks, id, frame) => tracks.toArray().findIndex((t) => t.clips.some((c) => c.id === id && c.startFrame === frame));

/**
 * In a collaborator's document, replaces the copy at `index` by one with clips moved to the frames
 * `to` gives by id, as a page writes a track: the new copy goes in right after the old one, naming
 * it in `replaces`, and the old one is removed.
 */
function move(tracks, index, to) {
  const t = tracks.get(index);
  const old = Y.createRelativePositionFromTypeIndex(tracks, index).item;
  tracks.insert(index + 1, [{ ...t, replaces: `${old.client}:${old.clock}`, clips: t.clips.map((c) => (c.id in to ? { ...c, startFrame: to[c.id] } : c)) }]);
  tracks.delete(index, 1);
}

/**
 * The video tracks of "main" as the document holds them, as last pushed and as the lanes show
 * them (clips by start; 80 pixels a second at 24 frames a second), each list sorted; and the
 * clips shown selected, each with the clips of its lane.
 */
const state = (page) =>
  page.evaluate(() => {
    const track = (t) => `${t.id}:${t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')}`;
    const doc = (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map(track);
    const main = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main');
    const frame = (el) => Math.round((parseFloat(el.style.left) * 24) / 80);
    const laneOf = (lane) => {
      const clips = [...lane.querySelectorAll('.timeline-clip')].map((el) => [frame(el), el.dataset.selectId]);
      clips.sort((a, b) => a[0] - b[0]);
      return `${lane.dataset.trackId}:${clips.map(([f, id]) => `${id}@${f}`).join(' ')}`;
    };
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')];
    const selected = [...document.querySelectorAll('.timeline-clip.active')].map(
      (el) => `${el.dataset.selectId}@${frame(el)} in ${laneOf(el.closest('.timeline__lane'))}`,
    );
    return { doc: doc.sort(), pushed: (main?.videoTrack ?? []).map(track).sort(), lanes: lanes.map(laneOf).sort(), selected };
  });

/** Waits (10 s at most) until the document, the last push and the lanes hold `tracks` and `selected` is shown selected. */
async function shows(page, tracks, selected, message) {
  const want = JSON.stringify({ doc: [...tracks].sort(), pushed: [...tracks].sort(), lanes: [...tracks].sort(), selected });
  const deadline = Date.now() + 10_000;
  for (;;) {
    const have = JSON.stringify(await state(page));
    if (have === want) return;
    if (Date.now() > deadline) assert.fail(`${message}: want ${want}, have ${have}`);
    await page.waitForTimeout(20);
  }
}

/** The clip element `id` on the lane that shows clip `laneId` at `frame`. */
async function clipOnLane(page, id, laneId, frame) {
  const lanes = page.locator('.timeline__pane--video .timeline__lane');
  const index = await lanes.evaluateAll(
    (els, [laneId, frame]) =>
      els.findIndex((lane) => [...lane.querySelectorAll(`[data-select-id="${laneId}"]`)].some((el) => Math.round((parseFloat(el.style.left) * 24) / 80) === frame)),
    [laneId, frame],
  );
  assert.ok(index >= 0, `a lane with ${laneId} at ${frame}`);
  return lanes.nth(index).locator(`[data-select-id="${id}"]`);
}

/** Drags the clip element by `dx` pixels along its lane. */
async function drag(page, locator, dx) {
  const b = await locator.boundingBox();
  const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 5 });
  await page.mouse.up();
}

const COPY_1 = 'video-0:u1@0 u2@100 u3@300';
const COPY_2 = 'video-0:u1@30 u2@100 u3@200';

/** A project whose track video-0 two collaborators left doubled: copy 1 in front of copy 2. */
async function doubledTrack() {
  const opened = await openProject();
  const { page } = opened;
  await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 100), clip('u3', 300)]);
  await shows(page, [COPY_1], [], 'laid out');
  // One writes copy 1 again as it was, the other moves u1 and u3 (one write of the track, as a page
  // makes it): of two elements inserted at one place at once, the one of the lower client id comes
  // first.
  const [a, b] = [await collaborator(page, 1), await collaborator(page, 0xfffffff0)];
  a.doc.transact(() => move(a.tracks, 0, { u1: 0 }));
  b.doc.transact(() => move(b.tracks, 0, { u1: 30, u3: 200 }));
  await a.send();
  await b.send();
  await shows(page, [COPY_1, COPY_2], [], 'doubled');
  assert.deepEqual(await page.evaluate(() => window.__veltoTest.documents().remote['videoTracks:main'].map((t) => t.clips[0].startFrame)), [0, 30]);
  return opened;
}

const failures = (page) => page.consoleLines.filter((l) => l.startsWith('pageerror'));

describe('a clip picked on the second copy of a doubled track', () => {
  const forms = [
    ['in one transaction', (d, f) => d.transact(() => f.forEach((g) => g()))],
    ['in two transactions', (d, f) => f.forEach((g) => d.transact(g))],
  ];
  for (const [form, write] of forms) {
    it(`follows its own copy when a collaborator who has not seen the page's drag on copy 1 replaces both copies ${form}`, async () => {
      const { context, page } = await doubledTrack();
      try {
        const late = await collaborator(page, 7);
        // The page drags u3 on copy 1 by one second (24 frames), then picks u2 on copy 2.
        await drag(page, await clipOnLane(page, 'u3', 'u3', 300), 80);
        await shows(page, ['video-0:u1@0 u2@100 u3@324', COPY_2], ['u3@324 in video-0:u1@0 u2@100 u3@324'], 'u3 dragged on copy 1');
        await (await clipOnLane(page, 'u2', 'u1', 30)).click();
        await shows(page, ['video-0:u1@0 u2@100 u3@324', COPY_2], [`u2@100 in ${COPY_2}`], 'u2 picked on copy 2');

        // The collaborator moves u3 on copy 1 to 400 and u1 on copy 2 to 60: one update.
        const t = late.tracks;
        write(late.doc, [() => move(t, copyWith(t, 'u3', 300), { u3: 400 }), () => move(t, copyWith(t, 'u1', 30), { u1: 60 })]);
        await late.send();
        const three = ['video-0:u1@0 u2@100 u3@324', 'video-0:u1@0 u2@100 u3@400', 'video-0:u1@60 u2@100 u3@200'];
        await shows(page, three, ['u2@100 in video-0:u1@60 u2@100 u3@200'], 'u2 still picked on copy 2');
        await screenshot(page, `pick-race-${form.replaceAll(' ', '-')}`);

        await page.keyboard.press('Delete');
        await shows(page, ['video-0:u1@0 u2@100 u3@324', 'video-0:u1@0 u2@100 u3@400', 'video-0:u1@60 u3@200'], [], 'u2 deleted from copy 2');
        assert.deepEqual(failures(page), []);
      } finally {
        await context.close();
      }
    });
  }

  it('acts on nothing once another client deletes that copy', async () => {
    const { context, page } = await doubledTrack();
    try {
      await (await clipOnLane(page, 'u2', 'u1', 30)).click();
      await shows(page, [COPY_1, COPY_2], [`u2@100 in ${COPY_2}`], 'u2 picked on copy 2');
      const other = await collaborator(page, 9);
      other.tracks.delete(copyWith(other.tracks, 'u1', 30), 1);
      await other.send();
      await shows(page, [COPY_1], [], 'copy 2 deleted');
      await page.keyboard.press('Delete');
      // Delete empties the selection; copy 1 keeps u2.
      await page.waitForFunction(() => window.__veltoTest.editorState.timeline.selectedClipIds.length === 0);
      await shows(page, [COPY_1], [], 'nothing deleted');
      assert.deepEqual(failures(page), []);
    } finally {
      await context.close();
    }
  });
});
