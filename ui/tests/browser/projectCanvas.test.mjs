// The project canvas reaches the engine: the page tells it the project's width and height with
// `set_project_size` when a project opens, when the Settings panel changes them, when a
// collaborator changes them and when the page loads again; each time before the timelines that
// carry the same size, so that the engine draws with one canvas throughout.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { allCalls, serveAndLaunch, testDist } from './harness.mjs';
import { collaborator, openProjectPage, projectLoaded } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);
const cfg = { projects: [{ id: 'p1', name: 'Canvas', backendProjectId: null }], activeProjectId: 'p1' };

/** The sizes sent with `set_project_size`, and those of the timelines pushed, in order. */
async function sizes(page) {
  const calls = await allCalls(page);
  const sent = [];
  const order = [];
  for (const [cmd, args] of calls) {
    if (cmd === 'set_project_size') {
      sent.push([args.width, args.height]);
      order.push(`canvas ${args.width}x${args.height}`);
    } else if (cmd === 'update_timelines' && args.timelines.length > 0) {
      order.push(`timelines ${args.timelines[0].width}x${args.timelines[0].height}`);
    }
  }
  return { sent, order };
}

/** Waits until the last `set_project_size` carries `width` × `height`. */
const lastSent = (page, width, height) =>
  page.waitForFunction(
    ([w, h]) => {
      const last = window.__veltoFake.callsOf('set_project_size').at(-1);
      return last?.width === w && last?.height === h;
    },
    [width, height],
  );

/** Every size of the timelines pushed was sent as the canvas before them. */
function canvasLeadsTimelines(order) {
  let canvas = null;
  for (const step of order) {
    if (step.startsWith('canvas ')) canvas = step.slice(7);
    else assert.equal(step.slice(10), canvas, `timelines pushed with another canvas than the engine's: ${order.join(', ')}`);
  }
}

describe('the project canvas sent to the engine', () => {
  it('is sent on open, after a change in Settings, after a collaborator\'s change and after a reload', async () => {
    const { context, page } = await openProjectPage(session, cfg);
    try {
      // Open: the new project's canvas.
      await lastSent(page, 1920, 1080);

      // The Settings panel: a portrait canvas.
      await page.locator('button[title="Settings"]').click();
      const inputs = page.locator('.settings__number-input');
      await inputs.nth(0).fill('1080');
      await inputs.nth(0).press('Enter');
      await inputs.nth(1).fill('1920');
      await inputs.nth(1).press('Enter');
      await lastSent(page, 1080, 1920);

      // A collaborator's change of both, in one transaction.
      const peer = await collaborator(page);
      peer.doc.transact(() => {
        peer.doc.getMap('project').set('width', 1440);
        peer.doc.getMap('project').set('height', 1080);
      });
      await peer.send();
      await lastSent(page, 1440, 1080);
      // ... and of the height alone.
      const again = await collaborator(page);
      again.doc.getMap('project').set('height', 1440);
      await again.send();
      await lastSent(page, 1440, 1440);
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines[0]?.height === 1440);

      const { sent, order } = await sizes(page);
      canvasLeadsTimelines(order);
      // A change of the name alone sends no canvas.
      await page.evaluate(() => window.__veltoTest.whenStored());
      const renamed = await collaborator(page);
      renamed.doc.getMap('project').set('name', 'Renamed');
      await renamed.send();
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.name === 'Renamed');
      assert.deepEqual((await sizes(page)).sent, sent);

      // Loaded again: the stored canvas is sent at once with the documents.
      await page.reload();
      await projectLoaded(page);
      await lastSent(page, 1440, 1440);
      const reloaded = await sizes(page);
      canvasLeadsTimelines(reloaded.order);
      assert.deepEqual(reloaded.order.at(-1), 'timelines 1440x1440');
    } finally {
      await context.close();
    }
  });
});
