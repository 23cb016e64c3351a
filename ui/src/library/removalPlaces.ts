// Which records a removal of folders and the items in them deletes (the media pool's), by their
// places in the documents' arrays. Two collaborators who replace one record at once (one moves a clip, the other renames it) leave
// two records of its id, each shown by its own card: a removal deletes the records chosen, never
// another record of their ids.

import { loopCuts } from './folderTree';

interface Placed {
  id?: unknown;
  parentId?: unknown;
}

const idOf = (e: unknown): string | undefined => {
  const id = (e as Placed | null)?.id;
  return typeof id === 'string' ? id : undefined;
};
const parentOf = (e: unknown): string | undefined => {
  const p = (e as Placed | null)?.parentId;
  return typeof p === 'string' ? p : undefined;
};

export interface RemovalPlaces {
  /** The places of the folders deleted, ascending. */
  folders: number[];
  /** The places of the clips deleted, ascending. */
  clips: number[];
}

/**
 * The places (ascending) of the folders and clips deleted with the folders at `folderPlaces` and
 * the clips at `clipPlaces`: those, and every folder or clip whose parent folder has no record
 * left, folder by folder down the tree the panels show (a loop of parents cut where they cut it,
 * see loopCuts). A folder one of whose records stays keeps what it holds: a collaborator's copy
 * of it, elsewhere, still shows it.
 */
export function removalPlaces(
  folders: readonly unknown[],
  clips: readonly unknown[],
  folderPlaces: readonly number[],
  clipPlaces: readonly number[],
): RemovalPlaces {
  const left = new Map<string, number>();
  for (const f of folders) {
    const id = idOf(f);
    if (id !== undefined) left.set(id, (left.get(id) ?? 0) + 1);
  }
  const cuts = loopCuts(folders.flatMap((f) => {
    const id = idOf(f);
    return id === undefined ? [] : [{ id, parentId: parentOf(f) ?? null }];
  }));
  let children: Map<string, number[]> | undefined;
  const childrenOf = (id: string): readonly number[] => {
    if (!children) {
      children = new Map();
      folders.forEach((f, i) => {
        const p = parentOf(f);
        const id = idOf(f);
        if (p === undefined || (id !== undefined && cuts.has(id))) return;
        const list = children!.get(p);
        if (list) list.push(i);
        else children!.set(p, [i]);
      });
    }
    return children.get(id) ?? [];
  };
  const removed = new Set<number>();
  const gone = new Set<string>();
  const queue = [...folderPlaces];
  while (queue.length > 0) {
    const at = queue.pop()!;
    if (removed.has(at) || at < 0 || at >= folders.length) continue;
    removed.add(at);
    const id = idOf(folders[at]);
    if (id === undefined) continue;
    const rest = left.get(id)! - 1;
    left.set(id, rest);
    if (rest > 0) continue;
    gone.add(id);
    for (const child of childrenOf(id)) queue.push(child);
  }
  const clipsRemoved = new Set(clipPlaces.filter((i) => i >= 0 && i < clips.length));
  if (gone.size > 0) {
    clips.forEach((c, i) => {
      const p = parentOf(c);
      if (p !== undefined && gone.has(p)) clipsRemoved.add(i);
    });
  }
  const ascending = (s: Set<number>) => [...s].sort((a, b) => a - b);
  return { folders: ascending(removed), clips: ascending(clipsRemoved) };
}
