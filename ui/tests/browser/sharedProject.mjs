// A project opened on the tests' page as its collaborators see it: the page loaded on a project of
// the project list, and a collaborator who edits a copy of the page's shared document.
import * as Y from 'yjs';
import { openPage } from './harness.mjs';

/** Waits until the page shows the timeline of its project's documents, loaded. */
export async function projectLoaded(page) {
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
}

/** Opens the tests' page (`session` of serveAndLaunch) on the project list `config`, loaded. */
export async function openProjectPage(session, config) {
  const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', {
    storage: { velto_backend_config: JSON.stringify(config) },
  });
  await projectLoaded(page);
  return { context, page };
}

/**
 * A collaborator who starts from the page's shared document; `send` delivers what it changed since,
 * as one update. Of two elements inserted at one place at once, the one of the lower client id
 * comes first.
 */
export async function collaborator(page, clientID) {
  const doc = new Y.Doc();
  if (clientID !== undefined) doc.clientID = clientID;
  Y.applyUpdate(doc, new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState())));
  const since = Y.encodeStateVector(doc);
  const send = () => page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(doc, since)]);
  return { doc, send, tracks: doc.getArray('videoTracks:main') };
}
