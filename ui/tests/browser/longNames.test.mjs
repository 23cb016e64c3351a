// Names of hundreds of thousands of characters written by a collaborator: every place that shows
// a clip's, a node graph's or an audio track's name lays out only its cut form (the whole name
// stays in the tooltip and the document), and a name the page makes from one is cut when made.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { openPage, screenshot, serveAndLaunch, testDist } from './harness.mjs';
import { cloudApi, openCloudPage, openPanel, startCloudService } from './cloudHarness.mjs';

const session = serveAndLaunch(testDist);

/** The most UTF-16 units of a shown name, the ellipsis included. */
const SHOWN = 300;
const LONG = 200_000;
const long = (c) => c.repeat(LONG);
const cut = (c) => `${c.repeat(SHOWN - 1)}…`;

const pageErrors = (page) => page.consoleLines.filter((l) => l.startsWith('pageerror') || l.includes('failed to draw'));

/**
 * The longest text the page lays out: the longest text node, or value of a form field, inside an
 * element that has a box. A whole name of 200,000 characters shows here; a cut one does not.
 */
const longestLaidOut = (page) =>
  page.evaluate(() => {
    let longest = 0;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const parent = n.parentElement;
      if (n.data.length > longest && parent && parent.getClientRects().length > 0) longest = n.data.length;
    }
    for (const field of document.querySelectorAll('input, textarea, select')) {
      if (field.value.length > longest && field.getClientRects().length > 0) longest = field.value.length;
    }
    return longest;
  });

/**
 * A collaborator's update: clip "c" on track V1 (with node graph "g" when `attached`), audio track
 * "a1", and graph "g" holding an Output node and an Audio node that listens to "a1"; each name
 * as given, the project's too when given.
 */
async function writeProject(page, { clip, graph, track, attached, project }) {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
  const before = Y.encodeStateVector(peer);
  peer.transact(() => {
    if (project !== undefined) peer.getMap('project').set('name', project);
    const c = { id: 'c', type: 'video', assetId: 'hash-1', name: clip, startFrame: 0, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 0, speed: 1 };
    peer.getArray('videoTracks:main').push([{ id: 'v1', name: 'V1', clips: [attached ? { ...c, nodeGraphId: 'g' } : c] }]);
    peer.getArray('audioTracks:main').push([{ id: 'a1', name: track, clips: [] }]);
    peer.getArray('nodeGraphs').push([{
      id: 'g',
      name: graph,
      nodes: [
        { id: 'out', position: { x: 360, y: 200 }, kind: 'output' },
        { id: 'audio', position: { x: 60, y: 200 }, kind: 'inputAudio', trackId: 'a1' },
      ],
      edges: [],
    }]);
  });
  await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(peer, before)]);
}

/** A fresh page holding the collaborator's project, with clip "c" picked on the timeline. */
async function openWith(names) {
  const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', { viewport: { width: 1600, height: 900 } });
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  await writeProject(page, { clip: 'Intro', graph: 'Glow', track: 'Music', attached: false, ...names });
  await page.locator('[data-select-id="c"]').click();
  await page.locator('.properties__clip-name').waitFor();
  return { context, page };
}

const showPage = (page, label) => page.locator('.bottom-nav__item', { hasText: label }).click();

describe('long names', () => {
  // Each place with the one name it shows made long: the page, what opens it, the element that
  // shows the cut name, and the tooltip holding the whole name (null where the place has none).
  const places = [
    { place: 'the properties panel\'s clip name', names: { clip: long('c') }, page: 'Edit', shows: '.properties__clip-name', cut: cut('c'), tooltip: long('c') },
    { place: '"… has no node graph attached"', names: { clip: long('c') }, page: 'Vezovi', shows: '.node-graph-editor__empty', cut: cut('c'), tooltip: long('c') },
    { place: 'the graph name in the properties panel', names: { graph: long('g'), attached: true }, page: 'Edit', shows: '.properties__select-trigger', cut: cut('g'), tooltip: long('g') },
    {
      place: 'the graph names of the properties panel\'s graph menu', names: { graph: long('g') }, page: 'Edit', open: '.properties__select-trigger',
      shows: '.ui-dropdown__item:nth-child(2)', cut: cut('g'), tooltip: long('g'),
    },
    { place: 'the node page\'s header', names: { graph: long('g'), attached: true }, page: 'Vezovi', shows: '.node-graph-editor__graph-name', cut: cut('g'), tooltip: long('g') },
    {
      place: 'the audio track select of the node fields', names: { track: long('a'), attached: true }, page: 'Vezovi',
      shows: '.node-graph-node[data-node-kind="inputAudio"] .node-graph-node__field-select', cut: cut('a'), tooltip: long('a'),
    },
    {
      place: 'the audio track menu of the node fields', names: { track: long('a'), attached: true }, page: 'Vezovi',
      open: '.node-graph-node[data-node-kind="inputAudio"] .node-graph-node__field-select', shows: '.node-graph-node__field-select-option:nth-child(2)',
      cut: cut('a'), tooltip: long('a'),
    },
    { place: 'the project name in the top bar', names: { project: long('p') }, page: 'Edit', shows: '.topbar__project-name', cut: cut('p'), tooltip: long('p') },
  ];
  for (const p of places) {
    it(`${p.place} lays out the cut name, whole in the tooltip`, async () => {
      const { context, page } = await openWith(p.names);
      try {
        await showPage(page, p.page);
        if (p.open) await page.locator(p.open).click();
        const shown = page.locator(p.shows);
        await shown.waitFor();
        const longest = await longestLaidOut(page);
        assert.ok(longest <= SHOWN, `the page lays out ${longest} characters`);
        assert.ok((await shown.textContent()).includes(p.cut), (await shown.textContent()).slice(0, 400));
        assert.equal(await shown.evaluate((e) => (e.getAttribute('title') ?? e.querySelector('[title]')?.getAttribute('title'))), p.tooltip);
        assert.deepEqual(pageErrors(page), []);
      } finally {
        await context.close();
      }
    });
  }

  // The project list's names, as this machine keeps them: the panel that shows one, and the button
  // that opens it.
  const panels = [
    { panel: 'the Projects panel\'s list', open: '.topbar__project', shows: '.projects__project-name' },
    { panel: 'the project access panel\'s title', open: '.topbar__btn[title="Make online / manage access"]', shows: '.panel__title' },
  ];
  for (const p of panels) {
    it(`a project name in ${p.panel} lays out the cut name, whole in the tooltip`, async () => {
      const cfg = { projects: [{ id: 'p1', name: long('p'), backendProjectId: null }], activeProjectId: 'p1' };
      const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
      try {
        await page.waitForSelector('.app');
        await page.locator(p.open).click();
        const shown = page.locator(p.shows);
        await shown.waitFor();
        const longest = await longestLaidOut(page);
        assert.ok(longest <= SHOWN, `the page lays out ${longest} characters`);
        assert.ok((await shown.textContent()).includes(cut('p')));
        assert.ok((await shown.locator('[title]').getAttribute('title')) === long('p'));
        assert.deepEqual(pageErrors(page), []);
      } finally {
        await context.close();
      }
    });
  }

  // Where a graph is made for the clip: what opens the way, and the control that makes it.
  const makers = [
    { from: 'the node page', page: 'Vezovi', make: ['.node-graph-editor__create-btn'] },
    { from: 'the properties panel', page: 'Edit', make: ['.properties__select-trigger', '.ui-dropdown__item >> text="+ New Graph…"'] },
  ];
  for (const m of makers) {
    it(`"<clip name> Graph" made from ${m.from} writes the cut clip name, shown whole`, async () => {
      const { context, page } = await openWith({ clip: long('c') });
      try {
        await showPage(page, m.page);
        for (const control of m.make) await page.locator(control).click();
        await page.waitForFunction(() => window.__veltoTest.mirror.nodeGraphs.length === 2);
        const made = `${'c'.repeat(SHOWN - ' Graph'.length - 1)}… Graph`;
        const doc = await page.evaluate(() => window.__veltoTest.documents().remote);
        assert.equal(doc.nodeGraphs[1].name.length, SHOWN);
        assert.equal(doc.nodeGraphs[1].name, made);
        assert.equal(doc['videoTracks:main'][0].clips[0].nodeGraphId, doc.nodeGraphs[1].id);
        assert.ok(doc['videoTracks:main'][0].clips[0].name === long('c'));
        // Shown whole wherever the graph's name shows.
        await showPage(page, 'Vezovi');
        assert.equal((await page.locator('.node-graph-editor__graph-name').textContent()).trim(), made);
        await screenshot(page, `long-names-made-from-${m.page.toLowerCase()}`);
        await showPage(page, 'Edit');
        assert.equal((await page.locator('.properties__select-trigger').textContent()).trim(), made);
        assert.ok((await longestLaidOut(page)) <= SHOWN);
        assert.deepEqual(pageErrors(page), []);
      } finally {
        await context.close();
      }
    });
  }
});

// An account whose name is 34 MiB: the members of a project it was added to, as the owner sees
// them in the access panel, and the account panel of its own user.
describe('a 34 MiB account name', () => {
  const HUGE = 34 * 2 ** 20;
  let cloud;
  before(async () => {
    cloud = await startCloudService();
  });
  after(() => cloud?.close());

  /** The cut name of the element and its tooltip's length and start (the whole name is not sent back). */
  const shownAndTooltip = (locator) =>
    locator.evaluate((e) => {
      const title = e.getAttribute('title') ?? '';
      return { shown: e.textContent, tooltip: title.length, start: title.slice(0, 10) };
    });

  it('the access panel lays out the cut member names, whole in the tooltip', async () => {
    const owner = cloud.addUser({ email: 'olga@example.com', password: 'olga-password', name: 'Olga Owner' });
    const huge = cloud.addUser({ email: 'huge@example.com', password: 'huge-password', name: 'h'.repeat(HUGE) });
    const project = await cloudApi(cloud, '/projects', owner.token, { name: 'Shared' });
    await cloudApi(cloud, `/projects/${project._id}/collaborators`, owner.token, { email: huge.user.email });
    const cfg = { projects: [{ id: 'p1', name: 'Shared', backendProjectId: project._id }], activeProjectId: 'p1' };
    const { context, page } = await openCloudPage(session.browser, session.server.url + 'edit.html', {
      cloud,
      signedIn: owner,
      storage: { velto_backend_config: JSON.stringify(cfg) },
    });
    try {
      await openPanel(page, 'Make online / manage access');
      await page.waitForFunction(() => document.querySelectorAll('.projectaccess__member').length === 2, null, { timeout: 60_000 });
      const longest = await longestLaidOut(page);
      assert.ok(longest <= SHOWN, `the page lays out ${longest} characters`);
      const names = page.locator('.projectaccess__member-name');
      assert.deepEqual(await shownAndTooltip(names.nth(0)), { shown: 'Olga Owner', tooltip: 0, start: '' });
      assert.deepEqual(await shownAndTooltip(names.nth(1)), { shown: cut('h'), tooltip: HUGE, start: 'hhhhhhhhhh' });
      assert.equal(await page.locator('.projectaccess__member-email').nth(1).textContent(), 'huge@example.com');
      assert.deepEqual(pageErrors(page), []);
    } finally {
      await context.close();
    }
  });

  it('the account panel lays out the cut name of its own user, whole in the tooltip', async () => {
    const user = cloud.addUser({ email: 'self@example.com', password: 'self-password', name: 's'.repeat(HUGE) });
    const { context, page } = await openCloudPage(session.browser, session.server.url + 'edit.html', { cloud });
    try {
      await openPanel(page, 'Account');
      await page.locator('.account__form input[type=email]').fill(user.user.email);
      await page.locator('.account__form input[type=password]').fill('self-password');
      await page.locator('.account__form button[type=submit]').click();
      await page.waitForSelector('.panel__title >> text=Account', { state: 'detached', timeout: 60_000 });
      await openPanel(page, 'Account');
      const name = page.locator('.account__signed-in b');
      await name.waitFor();
      const longest = await longestLaidOut(page);
      assert.ok(longest <= SHOWN, `the page lays out ${longest} characters`);
      assert.deepEqual(await shownAndTooltip(name), { shown: cut('s'), tooltip: HUGE, start: 'ssssssssss' });
      assert.equal(await page.locator('.account__email').textContent(), 'self@example.com');
      assert.deepEqual(pageErrors(page), []);
    } finally {
      await context.close();
    }
  });
});
