// Folder parent links as trees, ending even when collaborators have joined links into a cycle:
// every walk keeps a visited set.

export interface TreeFolder {
  id: string;
  parentId?: string | null;
}

const parentOf = (f: TreeFolder): string | null => f.parentId ?? null;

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

/** Where the panels show folders and the items in them (clips, assets). */
export interface ShownPlaces<F> {
  /** The folders, each with the parent it is shown under as its `parentId`. */
  folders: F[];
  /** The folder an item with the parent link `parentId` is shown in; null: the top level. */
  placeOf(parentId: string | null | undefined): string | null;
  /** The record a folder of `folders` was made from: an action on its tile acts on that record. */
  recordOf(shown: F): F;
}

/**
 * Where the panels show things: an item (a folder too) whose parent link names no folder, as when
 * a collaborator removed the folder while another put the item in it, is shown at the top level,
 * as one without a parent is; so is a folder whose parents loop. The documents keep the links as
 * they are: a folder that comes back takes its items with it.
 */
export function shownPlaces<F extends TreeFolder>(folders: readonly F[]): ShownPlaces<F> {
  const ids = new Set(folders.map((f) => f.id));
  const cyclic = foldersInCycles(folders);
  const placeOf = (parentId: string | null | undefined): string | null =>
    parentId !== undefined && parentId !== null && ids.has(parentId) ? parentId : null;
  const records = new Map<F, F>();
  return {
    folders: folders.map((f) => {
      const shown = cyclic.has(f.id) ? null : placeOf(f.parentId);
      if (shown === parentOf(f)) return f;
      const copy = { ...f, parentId: shown };
      records.set(copy, f);
      return copy;
    }),
    placeOf,
    recordOf: (shown) => records.get(shown) ?? shown,
  };
}
