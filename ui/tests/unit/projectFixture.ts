// A fresh project for the store's tests: its own editor state, an empty mirror, and the store
// attached to its documents once they have loaded.
import { afterEach, beforeEach } from 'vitest';
import { attachDocs } from '../../src/store/attachDocs';
import { switchEditorState } from '../../src/store/editorState';
import { resetMirror } from '../../src/store/mirror';
import { openDocs, type ProjectDocs } from '../../src/store/projectDocs';

let opened = 0;

/** Opens the project `name` and attaches the store to it; gives its documents and the detach. */
export async function openAttached(name: string): Promise<{ docs: ProjectDocs; detach: () => void }> {
  switchEditorState(name);
  const docs = openDocs(name);
  resetMirror();
  const detach = attachDocs(docs, { makeThumbnail: async () => null });
  await docs.ready;
  await Promise.resolve();
  return { docs, detach };
}

/**
 * Before each test opens a new project named after `prefix` and hands its documents to `onOpen`
 * (awaited); after the test detaches it. Registered first, the detach runs after the file's own
 * after-each hooks.
 */
export function eachFreshProject(prefix: string, onOpen: (docs: ProjectDocs) => void | Promise<void>): void {
  let detach = () => {};
  beforeEach(async () => {
    const project = await openAttached(`${prefix}-${++opened}`);
    detach = project.detach;
    await onOpen(project.docs);
  });
  afterEach(() => detach());
}

