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
 *
 * A folder left on a loop stays on it while others are cut (a loop through a cut folder hangs
 * below it whole), so the folders on loops are found once and cut from the smallest id up,
 * passing over those a cut before them took along: time linear in the folders and their links,
 * apart from the sort of the ids on loops.
 */
export function loopCuts(folders: readonly TreeFolder[]): Set<string> {
  const ids = new Set(folders.map((f) => f.id));
  const parentsOf = new Map<string, string[]>();
  const childrenOf = new Map<string, string[]>();
  const rooted = new Set<string>();
  for (const f of folders) {
    const p = parentOf(f);
    if (p === null || !ids.has(p)) {
      rooted.add(f.id);
      continue;
    }
    const ps = parentsOf.get(f.id);
    if (ps) ps.push(p);
    else parentsOf.set(f.id, [p]);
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
  // Every parent of a folder left is left too: each hangs from a loop of those left.
  const loose = [...ids].filter((id) => !rooted.has(id));
  if (loose.length === 0) return cuts;
  for (const cut of onLoops(loose, (id) => parentsOf.get(id) ?? []).sort(byCodeUnits)) {
    if (rooted.has(cut)) continue;
    cuts.add(cut);
    rooted.add(cut);
    spread([cut]);
  }
  return cuts;
}

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/**
 * The nodes of `nodes` that lie on a loop of `next` links (every link leads to one of `nodes`):
 * those of a strongly connected part of more than one node, or linked to themselves. One walk
 * (Tarjan's), kept on a stack of its own, so a chain of any length ends.
 */
function onLoops(nodes: readonly string[], next: (id: string) => readonly string[]): string[] {
  const order = new Map<string, number>();
  const low = new Map<string, number>();
  const open = new Set<string>();
  const stack: string[] = [];
  const out: string[] = [];
  const enter = (id: string, walk: Array<{ id: string; link: number }>) => {
    order.set(id, order.size);
    low.set(id, order.size - 1);
    stack.push(id);
    open.add(id);
    walk.push({ id, link: 0 });
  };
  for (const start of nodes) {
    if (order.has(start)) continue;
    const walk: Array<{ id: string; link: number }> = [];
    enter(start, walk);
    while (walk.length > 0) {
      const top = walk[walk.length - 1]!;
      const links = next(top.id);
      if (top.link < links.length) {
        const to = links[top.link++]!;
        if (!order.has(to)) enter(to, walk);
        else if (open.has(to)) low.set(top.id, Math.min(low.get(top.id)!, order.get(to)!));
        continue;
      }
      walk.pop();
      const up = walk[walk.length - 1];
      if (up) low.set(up.id, Math.min(low.get(up.id)!, low.get(top.id)!));
      if (low.get(top.id) !== order.get(top.id)) continue;
      const part: string[] = [];
      let id: string;
      do {
        id = stack.pop()!;
        open.delete(id);
        part.push(id);
      } while (id !== top.id);
      if (part.length > 1 || links.includes(top.id)) out.push(...part);
    }
  }
  return out;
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
