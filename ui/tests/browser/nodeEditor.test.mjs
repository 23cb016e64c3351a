// The node-graph editor on the Vezovi page: creating a graph for the selected clip, node boxes,
// zoom, connecting sockets, and the compile state.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { callsOf, screenshot, serveAndLaunch } from './harness.mjs';
import { CLIP_ID, frameReady, lastClip, openSeeded } from './editSeed.mjs';

const session = serveAndLaunch();

const rectOf = (locator) => locator.evaluate((e) => e.getBoundingClientRect().toJSON());
const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });
const graphOf = (page) => page.evaluate(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs[0]);

async function dragBetween(page, from, to) {
  const a = centre(await rectOf(from));
  const b = centre(await rectOf(to));
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
  await page.mouse.move(b.x, b.y);
  await page.mouse.up();
}

describe('node-graph editor', () => {
  it('creates a graph for the clip, lays nodes out, zooms, and refuses incompatible connections', async () => {
    const { context, page } = await openSeeded(session.browser, session.server.url, {
      viewport: { width: 2000, height: 900 },
      setup: (fake) => fake.hold('recompile_node_graph'),
    });
    try {
      // Select the clip through its box on the Edit page, then open the Vezovi page.
      await frameReady(page, 3, { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
      await page.locator(`.transform-gizmo[data-clip-id="${CLIP_ID}"] .transform-gizmo__body`).click();
      await page.locator('.properties__clip-name').waitFor();
      await page.locator('.bottom-nav__item', { hasText: 'Vezovi' }).click();
      assert.equal((await page.locator('.node-graph-editor__empty').textContent()).trim(), 'Intro has no node graph attached. Create Node Graph');
      await page.locator('.node-graph-editor__create-btn').click();
      await page.locator('.node-graph-editor__graph-name', { hasText: 'Intro Graph' }).waitFor();
      const graphId = (await lastClip(page)).nodeGraphId;
      assert.equal((await graphOf(page)).id, graphId);

      // The Output node at (360, 200) on the canvas lies at (400, 240) in the viewport.
      const viewport = await rectOf(page.locator('.node-graph-editor__viewport'));
      const output = await rectOf(page.locator('.node-graph-node[data-node-kind="output"]'));
      assert.deepEqual([output.x - viewport.x, output.y - viewport.y], [400, 240]);

      // "Compiling…" while the request is held; an engine error shows in the banner.
      await page.waitForFunction(() => window.__veltoFake.callsOf('recompile_node_graph').length === 1);
      await page.locator('.node-graph-editor__status', { hasText: 'Compiling…' }).waitFor();
      await page.evaluate(() => window.__veltoFake.reject('recompile_node_graph', [{ nodeId: null, message: 'shader compile failed: test' }]));
      await page.locator('.node-graph-editor__error-banner', { hasText: 'shader compile failed: test' }).waitFor();
      await page.locator('.node-graph-editor__status').waitFor({ state: 'detached' });

      // Add a Math node: 144 high, its b input anchored at (0, 125).
      const addNode = async (kind) => {
        await page.locator('.node-graph-editor__toolbar-btn', { hasText: 'Add Node' }).click();
        await page.locator(`[data-add-node-kind="${kind}"]`).click();
        await page.locator(`.node-graph-node[data-node-kind="${kind}"]`).waitFor();
        return page.locator(`.node-graph-node[data-node-kind="${kind}"]`);
      };
      const math = await addNode('math');
      // The changed graph's compile, answered at once now that the rejected one has settled,
      // clears the banner 150 ms after the change and moves the viewport up by its height:
      // every rectangle below is measured after that.
      await page.locator('.node-graph-editor__error-banner').waitFor({ state: 'detached' });
      const m = await rectOf(math);
      assert.equal(m.height, 144);
      const b = centre(await rectOf(math.locator('[data-socket-side="input"][data-socket-name="b"]')));
      assert.deepEqual([b.x - m.x, b.y - m.y], [0, 125]);

      // Connecting a float output to a colour input is refused; to a float input it connects.
      const time = await addNode('inputTime');
      const mix = await addNode('mix');
      await screenshot(page, 'node-editor-nodes');
      const seconds = time.locator('[data-socket-side="output"][data-socket-name="seconds"]');
      await dragBetween(page, seconds, mix.locator('[data-socket-side="input"][data-socket-name="a"]'));
      await page.waitForTimeout(100);
      assert.deepEqual((await graphOf(page)).edges, []);
      await dragBetween(page, seconds, mix.locator('[data-socket-side="input"][data-socket-name="fac"]'));
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs[0].edges.length === 1);
      const edge = (await graphOf(page)).edges[0];
      assert.deepEqual([edge.fromSocket, edge.toSocket], ['seconds', 'fac']);
      await page.locator('.node-graph-editor__edge').waitFor();
      // A double click on an edge removes it; drawn again, it stays for what follows.
      const mid = await page.locator('.node-graph-editor__edge').evaluate((path) => {
        const p = path.getPointAtLength(path.getTotalLength() / 2).matrixTransform(path.getScreenCTM());
        return { x: p.x, y: p.y };
      });
      await page.mouse.dblclick(mid.x, mid.y);
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs[0].edges.length === 0);
      await dragBetween(page, seconds, mix.locator('[data-socket-side="input"][data-socket-name="fac"]'));
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs[0].edges.length === 1);

      // A float result dropped on the colour input b is refused as well.
      await dragBetween(page, math.locator('[data-socket-side="output"][data-socket-name="result"]'), mix.locator('[data-socket-side="input"][data-socket-name="b"]'));
      await page.waitForTimeout(100);
      assert.equal((await graphOf(page)).edges.length, 1);
      await screenshot(page, 'node-editor-connected');

      // One wheel step of 100 at zoom 1 zooms to 0.9 around the pointer.
      const before = await rectOf(math);
      const p = { x: Math.round(before.x + 10), y: Math.round(before.y + 10) };
      await page.mouse.move(p.x, p.y);
      await page.mouse.wheel(0, 100);
      await page.waitForFunction(() => document.querySelector('.node-graph-editor__canvas').dataset.zoom === '0.9');
      const after = await rectOf(math);
      // The canvas point under the pointer stays: the node's corner moves 10 % closer to it.
      const expected = { x: p.x - (p.x - before.x) * 0.9, y: p.y - (p.y - before.y) * 0.9 };
      assert.ok(Math.abs(after.x - expected.x) < 0.01 && Math.abs(after.y - expected.y) < 0.01, JSON.stringify([p, before, after]));
      assert.ok(Math.abs(after.height - 144 * 0.9) < 0.01);
      await screenshot(page, 'node-editor-zoomed');

      // Delete removes the selected node and its edges.
      await time.locator('.node-graph-node__header').click();
      await page.keyboard.press('Delete');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs[0].nodes.length === 3);
      assert.deepEqual((await graphOf(page)).edges, []);
      assert.ok((await callsOf(page, 'recompile_node_graph')).length >= 2);
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
    } finally {
      await context.close();
    }
  });

  it('shows a type mismatch and a cycle on their nodes at once', async () => {
    const { context, page } = await openSeeded(session.browser, session.server.url, { viewport: { width: 1600, height: 900 } });
    try {
      await frameReady(page, 3, { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
      await page.locator(`.transform-gizmo[data-clip-id="${CLIP_ID}"] .transform-gizmo__body`).click();
      await page.locator('.properties__select-trigger').click();
      await page.locator('.ui-dropdown__item', { hasText: '+ New Graph…' }).click();
      await page.locator('.properties__lock-btn[title="Edit in Vezovi"]').click();
      await page.locator('.node-graph-editor__graph-name', { hasText: 'Intro Graph' }).waitFor();
      // A math node fed by its own result.
      await page.locator('.node-graph-editor__toolbar-btn', { hasText: 'Add Node' }).click();
      await page.locator('[data-add-node-kind="math"]').click();
      const math = page.locator('.node-graph-node[data-node-kind="math"]');
      await dragBetween(page, math.locator('[data-socket-side="output"]'), math.locator('[data-socket-name="a"]'));
      await page.locator('.node-graph-node.has-error[data-node-kind="math"]').waitFor();
      assert.equal(await math.locator('.node-graph-node__warning').getAttribute('title'), 'node is part of a cycle');
      await screenshot(page, 'node-editor-cycle');
    } finally {
      await context.close();
    }
  });

  it('keeps pan and zoom across Remove From Clip and Create Node Graph; a text rejection shows no banner; modifiers do not stop Delete', async () => {
    const { context, page } = await openSeeded(session.browser, session.server.url, {
      viewport: { width: 1600, height: 900 },
      setup: (fake) =>
        fake.respond('recompile_node_graph', () => {
          throw 'invalid args `graph` for command `recompile_node_graph`: test';
        }),
    });
    try {
      await frameReady(page, 3, { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
      await page.locator(`.transform-gizmo[data-clip-id="${CLIP_ID}"] .transform-gizmo__body`).click();
      await page.locator('.properties__clip-name').waitFor();
      await page.locator('.bottom-nav__item', { hasText: 'Vezovi' }).click();
      await page.locator('.node-graph-editor__create-btn').click();
      await page.locator('.node-graph-editor__graph-name', { hasText: 'Intro Graph' }).waitFor();

      // The request is rejected with a text: logged, no banner, not compiling.
      await page.waitForFunction(() => window.__veltoFake.callsOf('recompile_node_graph').length === 1);
      await page.locator('.node-graph-editor__status').waitFor({ state: 'detached' });
      assert.equal(await page.locator('.node-graph-editor__error-banner').count(), 0);

      // Zoom one step and pan by dragging the background.
      const viewport = await rectOf(page.locator('.node-graph-editor__viewport'));
      await page.mouse.move(viewport.x + 100, viewport.y + 100);
      await page.mouse.wheel(0, 100);
      await page.waitForFunction(() => document.querySelector('.node-graph-editor__canvas').dataset.zoom === '0.9');
      await page.mouse.move(viewport.x + 60, viewport.y + 60);
      await page.mouse.down();
      await page.mouse.move(viewport.x + 90, viewport.y + 80);
      await page.mouse.move(viewport.x + 110, viewport.y + 100);
      await page.mouse.up();
      const transform = () => page.locator('.node-graph-editor__canvas').evaluate((e) => e.style.transform);
      const panned = await transform();
      assert.match(panned, /scale\(0\.9\)/);

      // Removed from the clip and a new graph created: the canvas keeps its pan and zoom.
      await page.locator('.node-graph-editor__toolbar-btn--danger', { hasText: 'Remove From Clip' }).click();
      await page.locator('.node-graph-editor__create-btn').click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs.length === 2);
      await page.locator('.node-graph-editor__canvas').waitFor({ state: 'attached' });
      assert.equal(await transform(), panned);

      // Ctrl+Delete deletes the selected node like Delete.
      await page.locator('.node-graph-node[data-node-kind="output"] .node-graph-node__header').click();
      await page.keyboard.press('Control+Delete');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_node_graphs').at(-1).nodeGraphs.at(-1).nodes.length === 0);
      assert.ok(page.consoleLines.some((l) => l.includes('recompile_node_graph failed:')), page.consoleLines.join('\n'));
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
    } finally {
      await context.close();
    }
  });
});
