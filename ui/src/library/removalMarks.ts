// Folder removals resolved against the merged library (see concurrentEdits.md beside this file).
//
// Removing a folder deletes the folder's record (the one its tile showed) and leaves a removal
// mark in the shared document: the folder's id, what the remover's document held then (its state
// vector) and the folders cut out of loops there. What the folder held is not deleted by the
// removal itself: every page works out from the merged document which records the removal takes
// (`doomed`), hides them at once, and they are deleted later (`store/actions/library.ts`, settleMarks).
// Deleting is idempotent, so pages that delete the same records converge.
//
// A record is taken by a mark when the remover's document held it (it is that very record, not a
// collaborator's later copy) and its parent folder is gone for that mark: the removed folder, or
// a folder all of whose live records the mark takes. A folder a collaborator moved out meanwhile
// has a record the remover never held, so it stays, and everything below it with it; what a
// collaborator put in, renamed or rewrote meanwhile is a record the remover never held, and stays.

/** A live element of an array with the id the CRDT library gave it (writer and clock). */
export interface Placed {
  value: unknown;
  client: number;
  clock: number;
}

/** A removal mark as the page reads it. */
export interface RemovalMark {
  /** The mark's own id. */
  id: string;
  /** The folders removed. */
  folderIds: readonly string[];
  /** The remover's state vector then: writer → the first clock it had not seen. */
  seen: ReadonlyMap<number, number>;
  /** The folders shown at the top level to cut loops there: never taken below a removed folder. */
  cut: ReadonlySet<string>;
  /** The member who removed (the account's e-mail), or null when removed outside a cloud project. */
  by: string | null;
}

/** A mark as the shared document stores it (array "libraryRemovals"). */
export interface StoredRemovalMark {
  id: string;
  folderIds: string[];
  seen: Array<[number, number]>;
  cut: string[];
  by: string | null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const strings = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');
const clockPairs = (v: unknown): v is Array<[number, number]> =>
  Array.isArray(v) && v.every((p) => Array.isArray(p) && p.length === 2 && Number.isSafeInteger(p[0]) && Number.isSafeInteger(p[1]));

/** The marks of the stored array that read as marks (with their places); others are left alone. */
export function readMarks(items: readonly unknown[]): Array<{ mark: RemovalMark; at: number }> {
  const out: Array<{ mark: RemovalMark; at: number }> = [];
  items.forEach((v, at) => {
    if (!isObject(v) || typeof v.id !== 'string' || !strings(v.folderIds) || !clockPairs(v.seen) || !strings(v.cut)) return;
    if (v.by !== null && typeof v.by !== 'string') return;
    out.push({ mark: { id: v.id, folderIds: v.folderIds, seen: new Map(v.seen), cut: new Set(v.cut), by: v.by }, at });
  });
  return out;
}

const idOf = (e: unknown): string | undefined => (isObject(e) && typeof e.id === 'string' ? e.id : undefined);
const parentOf = (e: unknown): string | undefined => (isObject(e) && typeof e.parentId === 'string' ? e.parentId : undefined);

/** What marks take: by place in each array, the marks that take the record there. */
export interface Doom {
  folders: Map<number, Set<RemovalMark>>;
  clips: Map<number, Set<RemovalMark>>;
  /** The folders gone for some mark (no live record left that no mark takes). */
  gone: Set<string>;
}

/** Whether the remover's document held the element then. */
const held = (mark: RemovalMark, e: Placed): boolean => (mark.seen.get(e.client) ?? 0) > e.clock;

/**
 * The records the marks take, folder by folder down the tree; `deleted` names places to count as
 * deleted already (the records a removal deletes in the same transaction). Each folder is taken
 * once per mark, so loops of parents end.
 */
export function doomed(
  folders: readonly Placed[],
  clips: readonly Placed[],
  marks: readonly RemovalMark[],
  deleted: { folders?: ReadonlySet<number>; clips?: ReadonlySet<number> } = {},
): Doom {
  const doom: Doom = { folders: new Map(), clips: new Map(), gone: new Set() };
  if (marks.length === 0) return doom;
  const deletedFolders = deleted.folders ?? new Set<number>();
  const deletedClips = deleted.clips ?? new Set<number>();
  /** Live records of each folder id that no mark takes (yet). */
  const left = new Map<string, number>();
  const childFolders = new Map<string, number[]>();
  const childClips = new Map<string, number[]>();
  const index = (list: readonly Placed[], skip: ReadonlySet<number>, children: Map<string, number[]>, count: boolean) =>
    list.forEach((e, i) => {
      if (skip.has(i)) return;
      if (count) {
        const id = idOf(e.value);
        if (id !== undefined) left.set(id, (left.get(id) ?? 0) + 1);
      }
      const p = parentOf(e.value);
      if (p === undefined) return;
      const c = children.get(p);
      if (c) c.push(i);
      else children.set(p, [i]);
    });
  index(folders, deletedFolders, childFolders, true);
  index(clips, deletedClips, childClips, false);

  /** The marks under which each folder is gone, and the (folder, mark) pairs still to walk. */
  const goneUnder = new Map<string, Set<RemovalMark>>();
  const queue: Array<[string, RemovalMark]> = [];
  const goneFor = (id: string, mark: RemovalMark) => {
    let marksOf = goneUnder.get(id);
    if (!marksOf) goneUnder.set(id, (marksOf = new Set()));
    if (marksOf.has(mark)) return;
    marksOf.add(mark);
    doom.gone.add(id);
    queue.push([id, mark]);
  };
  /** Marks that removed a folder, and marks that took one of its records, by folder id. */
  const pending = new Map<string, Set<RemovalMark>>();
  const note = (id: string, mark: RemovalMark) => {
    if ((left.get(id) ?? 0) === 0) goneFor(id, mark);
    else {
      const p = pending.get(id);
      if (p) p.add(mark);
      else pending.set(id, new Set([mark]));
    }
  };
  for (const mark of marks) for (const id of mark.folderIds) note(id, mark);

  /** Notes that `mark` takes the record at `at`; whether no mark had taken it before. */
  const take = (places: Map<number, Set<RemovalMark>>, at: number, mark: RemovalMark): boolean => {
    const by = places.get(at);
    if (by) {
      by.add(mark);
      return false;
    }
    places.set(at, new Set([mark]));
    return true;
  };
  while (queue.length > 0) {
    const [id, mark] = queue.pop()!;
    for (const at of childClips.get(id) ?? []) if (held(mark, clips[at]!)) take(doom.clips, at, mark);
    for (const at of childFolders.get(id) ?? []) {
      const f = folders[at]!;
      const child = idOf(f.value);
      if (child === undefined || mark.cut.has(child) || !held(mark, f)) continue;
      const first = take(doom.folders, at, mark);
      if (first) {
        const rest = left.get(child)! - 1;
        left.set(child, rest);
        if (rest === 0) {
          for (const m of pending.get(child) ?? []) goneFor(child, m);
          pending.delete(child);
        }
      }
      note(child, mark);
    }
  }
  return doom;
}
