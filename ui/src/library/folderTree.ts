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

/**
 * The folders cut out of loops of parent links, so that every folder shows under one parent:
 * while some folders' parents never reach the top level, the smallest id (in code-unit order)
 * lying on such a loop is cut (shown at the top level) and the rest hang below it by their links.
 * The arrays every page holds are the same once synced, so every page cuts the same folders; a
 * removal follows the same tree (`removalMarks`).
 */
export function loopCuts(folders: readonly TreeFolder[]): Set<string> {
  const ids = new Set(folders.map((f) => f.id));
  const parentsOf = new Map<string, Set<string>>();
  const childrenOf = new Map<string, string[]>();
  const rooted = new Set<string>();
  for (const f of folders) {
    const p = parentOf(f);
    if (p === null || !ids.has(p)) {
      rooted.add(f.id);
      continue;
    }
    let ps = parentsOf.get(f.id);
    if (!ps) parentsOf.set(f.id, (ps = new Set()));
    ps.add(p);
    const cs = childrenOf.get(p);
    if (cs) cs.push(f.id);
    else childrenOf.set(p, [f.id]);
  }
  const spread = (from: readonly string[]) => {
    const queue = [...from];
    while (queue.length > 0) {
      for (const c of childrenOf.get(queue.pop()!) ?? []) {
        if (rooted.has(c)) continue;
        rooted.add(c);
        queue.push(c);
      }
    }
  };
  spread([...rooted]);
  const cuts = new Set<string>();
  for (;;) {
    const loose = [...ids].filter((id) => !rooted.has(id));
    if (loose.length === 0) return cuts;
    const onLoop = loose.filter((id) => reachesItself(id, parentsOf, rooted)).sort(byCodeUnits);
    // Every folder left hangs from a loop, so one is found; the guard keeps the walk finite.
    const cut = onLoop[0] ?? loose.sort(byCodeUnits)[0]!;
    cuts.add(cut);
    rooted.add(cut);
    spread([cut]);
  }
}

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Whether following parent links from `id` (never through a rooted folder) comes back to it. */
function reachesItself(id: string, parentsOf: ReadonlyMap<string, ReadonlySet<string>>, rooted: ReadonlySet<string>): boolean {
  const seen = new Set<string>();
  const queue = [...(parentsOf.get(id) ?? [])];
  while (queue.length > 0) {
    const p = queue.pop()!;
    if (p === id) return true;
    if (seen.has(p) || rooted.has(p)) continue;
    seen.add(p);
    for (const q of parentsOf.get(p) ?? []) queue.push(q);
  }
  return false;
}

/** Where the panels show folders and the items in them (clips, assets). */
export interface ShownPlaces<F> {
  /** The folders, each with the parent it is shown under as its `parentId`. */
  folders: F[];
  /** The folder an item with the parent link `parentId` is shown in; null: the top level. */
  placeOf(parentId: string | null | undefined): string | null;
  /** The record a folder of `folders` was made from: an action on its tile acts on that record. */
  recordOf(shown: F): F;
  /** The folders cut out of loops (`loopCuts`): shown at the top level, linked elsewhere. */
  cuts: ReadonlySet<string>;
}

/**
 * Where the panels show things: an item (a folder too) whose parent link names no folder, as when
 * a collaborator removed the folder while another put the item in it, is shown at the top level,
 * as one without a parent is; so is the folder cut out of a loop of parents (`loopCuts`), with the
 * rest of the loop below it. The documents keep the links as they are: a folder that comes back
 * takes its items with it.
 */
export function shownPlaces<F extends TreeFolder>(folders: readonly F[]): ShownPlaces<F> {
  const ids = new Set(folders.map((f) => f.id));
  const cuts = loopCuts(folders);
  const placeOf = (parentId: string | null | undefined): string | null =>
    parentId !== undefined && parentId !== null && ids.has(parentId) ? parentId : null;
  const records = new Map<F, F>();
  return {
    folders: folders.map((f) => {
      const shown = cuts.has(f.id) ? null : placeOf(f.parentId);
      if (shown === parentOf(f)) return f;
      const copy = { ...f, parentId: shown };
      records.set(copy, f);
      return copy;
    }),
    placeOf,
    recordOf: (shown) => records.get(shown) ?? shown,
    cuts,
  };
}
