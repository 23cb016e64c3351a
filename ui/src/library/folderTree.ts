// Folder parent links as trees, ending even when collaborators have joined links into a cycle:
// every walk keeps a visited set.

export interface TreeFolder {
  id: string;
  parentId?: string | null;
}

const parentOf = (f: TreeFolder): string | null => f.parentId ?? null;

/** The folder and every folder below it (ids), each once. */
export function folderAndDescendants(folders: readonly TreeFolder[], folderId: string): Set<string> {
  const children = new Map<string, string[]>();
  for (const f of folders) {
    const p = parentOf(f);
    if (p === null) continue;
    const list = children.get(p);
    if (list) list.push(f.id);
    else children.set(p, [f.id]);
  }
  const collected = new Set<string>([folderId]);
  const queue = [folderId];
  while (queue.length > 0) {
    for (const child of children.get(queue.pop()!) ?? []) {
      if (collected.has(child)) continue;
      collected.add(child);
      queue.push(child);
    }
  }
  return collected;
}

/**
 * Whether `targetId` is `folderId` or lies below it, walking up from the target; a missing
 * parent ends the walk at the top level, and so does a cycle that does not pass through
 * `folderId`.
 */
export function liesInside(folders: readonly TreeFolder[], targetId: string | null, folderId: string): boolean {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const seen = new Set<string>();
  let id = targetId;
  while (id !== null && !seen.has(id)) {
    if (id === folderId) return true;
    seen.add(id);
    const f = byId.get(id);
    id = f ? parentOf(f) : null;
  }
  return false;
}

/** The ids of folders whose chain of parents never reaches the top level (it loops). */
export function foldersInCycles(folders: readonly TreeFolder[]): Set<string> {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const state = new Map<string, 'rooted' | 'cyclic'>();
  for (const start of folders) {
    const path: string[] = [];
    const onPath = new Set<string>();
    let id: string | null = start.id;
    let outcome: 'rooted' | 'cyclic' = 'rooted';
    while (id !== null) {
      const known = state.get(id);
      if (known) {
        outcome = known;
        break;
      }
      if (onPath.has(id)) {
        outcome = 'cyclic';
        break;
      }
      const f = byId.get(id);
      if (!f) break;
      onPath.add(id);
      path.push(id);
      id = parentOf(f);
    }
    for (const p of path) state.set(p, outcome);
  }
  return new Set([...state].filter(([, s]) => s === 'cyclic').map(([id]) => id));
}

/** The folders as the panels show them: a folder whose parents loop sits at the top level. */
export function withCyclesAtTop<F extends TreeFolder>(folders: readonly F[]): F[] {
  const cyclic = foldersInCycles(folders);
  if (cyclic.size === 0) return folders as F[];
  return folders.map((f) => (cyclic.has(f.id) ? { ...f, parentId: null } : f));
}
