// The `project` action group: the open project's name, rate and canvas size, written to the
// shared document's project map as given.

import { setMapKeys } from '../docWrites';
import { currentDocs } from '../projectDocs';

const write = (entries: Record<string, unknown>) => {
  const docs = currentDocs();
  setMapKeys(docs.remote, docs.project, entries);
};

export const projectActions = {
  setName: (name: string) => write({ name }),
  setFps: (fps: number) => write({ fps }),
  /** Both keys in one transaction, so a collaborator never sees only one of them changed. */
  setResolution: (width: number, height: number) => write({ width, height }),
};
