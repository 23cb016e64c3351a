// Folder removals resolved against the merged library (see concurrentEdits.md beside this file).
//
// Removing a folder deletes the folder's record (the one its tile showed) and leaves a removal
// mark in the shared document: the folder's id, what the remover's document held then of what the
// folder held (the remover's clock of each writer of those records) and the folders cut out of
// loops there. What the folder held is not deleted by the removal itself: every page works out from
// the merged document which records the removal takes (`doomed`), hides them at once, and they are
// deleted once every page of the project has seen the mark (`settlePlan`, the pages' records in
// pageRecords.ts). Deleting is idempotent, so pages that delete the same records converge.
//
// A record is taken by a mark when the remover's document held it (it is that very record, or a
// copy of it that a page wrote on its own, see DERIVED_FROM, not a collaborator's later edit) and
// its parent folder is gone for that mark: the removed folder, or a folder all of whose live
// records the mark takes. A folder a collaborator moved out meanwhile has a record the remover
// never held, so it stays, and everything below it with it; what a collaborator put in, renamed or
// rewrote meanwhile is a record the remover never held, and stays.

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
  /**
   * What the remover held of what the folders held: for each writer of those records, the first
   * clock the remover had not seen. Writers of nothing below the folders are left out, so a mark
   * grows with what it takes, never with the project's history.
   */
  seen: ReadonlyMap<number, number>;
  /** The folders shown at the top level to cut loops there: never taken below a removed folder. */
  cut: ReadonlySet<string>;
}

/** A mark as the shared document stores it (array "libraryRemovals"). */
export interface StoredRemovalMark {
  id: string;
  folderIds: string[];
  seen: Array<[number, number]>;
  cut: string[];
}

/**
 * The field of a clip record that a page wrote on its own, changing only what pages derive (a
 * thumbnail): the id ([writer, clock]) of the element it copies, or of the one that element copied
 * in turn. A mark that held that element takes the copy too, so a thumbnail made while the folder
 * was being removed never brings its clip back. Any other change of the record drops the field.
 */
export const DERIVED_FROM = 'derivedFrom';

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const strings = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');
const isClock = (v: unknown): v is [number, number] =>
  Array.isArray(v) && v.length === 2 && Number.isSafeInteger(v[0]) && Number.isSafeInteger(v[1]);
const clockPairs = (v: unknown): v is Array<[number, number]> => Array.isArray(v) && v.every(isClock);

/** The marks of the stored array that read as marks (with their places); others are left alone. */
export function readMarks(items: readonly unknown[]): Array<{ mark: RemovalMark; at: number }> {
  const out: Array<{ mark: RemovalMark; at: number }> = [];
  items.forEach((v, at) => {
    if (!isObject(v) || typeof v.id !== 'string' || !strings(v.folderIds) || !clockPairs(v.seen) || !strings(v.cut)) return;
    out.push({ mark: { id: v.id, folderIds: v.folderIds, seen: new Map(v.seen), cut: new Set(v.cut) }, at });
  });
  return out;
}

const idOf = (e: unknown): string | undefined => (isObject(e) && typeof e.id === 'string' ? e.id : undefined);
const parentOf = (e: unknown): string | undefined => (isObject(e) && typeof e.parentId === 'string' ? e.parentId : undefined);

/** The live clips whose parent link names a folder id. */
export type ClipsIn = (folderId: string) => Iterable<Placed>;

/** The records of a list whose parent link names a folder id, indexed once. */
function byParent(records: readonly Placed[]): (folderId: string) => readonly Placed[] {
  const by = new Map<string, Placed[]>();
  for (const r of records) {
    const p = parentOf(r.value);
    if (p === undefined) continue;
    const list = by.get(p);
    if (list) list.push(r);
    else by.set(p, [r]);
  }
  return (id) => by.get(id) ?? [];
}

/** `ClipsIn` over a list of clips, indexed once. */
export const clipsIn = (clips: readonly Placed[]): ClipsIn => byParent(clips);

/** What marks take: folders by place, clips by element, with the marks that take each. */
export interface Doom {
  folders: Map<number, Set<RemovalMark>>;
  clips: Map<Placed, Set<RemovalMark>>;
  /** The folders gone for some mark (no live record left that no mark takes). */
  gone: Set<string>;
}

/** Whether the remover's document held the element then (or the one it is a page's own copy of). */
function held(mark: RemovalMark, e: Placed): boolean {
  if ((mark.seen.get(e.client) ?? 0) > e.clock) return true;
  const from = isObject(e.value) ? e.value[DERIVED_FROM] : undefined;
  return isClock(from) && (mark.seen.get(from[0]) ?? 0) > from[1];
}

export interface DoomOptions {
  /** Places of folders, and clip elements, to count as deleted already. */
  deleted?: { folders?: ReadonlySet<number>; clips?: ReadonlySet<Placed> };
  /**
   * Folder ids that keep one more record than the document shows: the record a removal that some
   * page has not seen yet deleted, which that page still shows and may move.
   */
  phantoms?: ReadonlySet<string>;
}

/**
 * The records the marks take, folder by folder down the tree. Each folder is taken once per mark,
 * so loops of parents end. Costs the folders and the clips of the folders gone, not the library.
 */
export function doomed(
  folders: readonly Placed[],
  clips: ClipsIn,
  marks: readonly RemovalMark[],
  { deleted = {}, phantoms = new Set() }: DoomOptions = {},
): Doom {
  const doom: Doom = { folders: new Map(), clips: new Map(), gone: new Set() };
  if (marks.length === 0) return doom;
  const deletedFolders = deleted.folders ?? new Set<number>();
  const deletedClips = deleted.clips ?? new Set<Placed>();
  /** Live records of each folder id that no mark takes (yet). */
  const left = new Map<string, number>();
  for (const id of phantoms) left.set(id, 1);
  const childFolders = new Map<string, number[]>();
  folders.forEach((e, i) => {
    if (deletedFolders.has(i)) return;
    const id = idOf(e.value);
    if (id !== undefined) left.set(id, (left.get(id) ?? 0) + 1);
    const p = parentOf(e.value);
    if (p === undefined) return;
    const c = childFolders.get(p);
    if (c) c.push(i);
    else childFolders.set(p, [i]);
  });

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

  /** Notes that `mark` takes `key`; whether no mark had taken it before. */
  const take = <K>(places: Map<K, Set<RemovalMark>>, key: K, mark: RemovalMark): boolean => {
    const by = places.get(key);
    if (by) {
      by.add(mark);
      return false;
    }
    places.set(key, new Set([mark]));
    return true;
  };
  while (queue.length > 0) {
    const [id, mark] = queue.pop()!;
    for (const c of clips(id)) if (!deletedClips.has(c) && held(mark, c)) take(doom.clips, c, mark);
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

/**
 * The mark's `seen` for a removal of `folderIds` on the remover's page: its clock (`clocks`, its
 * state vector) of each writer of a record below the folders, walking down by parent links (loops
 * end; `cut` folders are never below). A record the marks later find below a removed folder that
 * the remover held was below it here, so its writer is among these.
 */
export function heldClocks(
  folders: readonly Placed[],
  clips: ClipsIn,
  folderIds: readonly string[],
  cut: ReadonlySet<string>,
  clocks: ReadonlyMap<number, number>,
): Array<[number, number]> {
  const writers = new Set<number>();
  const childFolders = byParent(folders);
  const noteWriter = (e: Placed) => {
    writers.add(e.client);
    const from = isObject(e.value) ? e.value[DERIVED_FROM] : undefined;
    if (isClock(from)) writers.add(from[0]);
  };
  const walked = new Set<string>();
  const queue = [...folderIds];
  while (queue.length > 0) {
    const id = queue.pop()!;
    if (walked.has(id)) continue;
    walked.add(id);
    for (const c of clips(id)) noteWriter(c);
    for (const f of childFolders(id)) {
      const child = idOf(f.value);
      if (child === undefined || cut.has(child)) continue;
      noteWriter(f);
      queue.push(child);
    }
  }
  return [...writers].sort((a, b) => a - b).flatMap((w) => (clocks.has(w) ? [[w, clocks.get(w)!] as [number, number]] : []));
}

/** What settling the marks comes to on a page. */
export interface SettlePlan {
  /** What any mark takes: hidden from every panel until it is deleted. */
  hidden: Doom;
  /** The places of the folders to delete now, ascending. */
  folders: number[];
  /** The clip elements to delete now. */
  clips: Set<Placed>;
  /** The marks done with: dropped with the deletions. */
  drop: RemovalMark[];
}

/**
 * Settles the marks every page has seen (`ready`): deletes what they take, counting the folders
 * that the other marks removed as still there (a page that has not seen such a mark still shows
 * the folder and may move it, or what it holds, out). A ready mark is dropped once each of its
 * folders is gone (what it takes is deleted now) or is shown by a record that no mark takes (it
 * takes nothing, and any later removal of that record is made by a page that has seen this one,
 * and takes what it held). A folder still shown only where another mark removed it waits for that
 * mark, and so does the mark.
 */
export function settlePlan(
  folders: readonly Placed[],
  clips: ClipsIn,
  marks: readonly RemovalMark[],
  ready: ReadonlySet<RemovalMark>,
): SettlePlan {
  const hidden = doomed(folders, clips, marks);
  const plan: SettlePlan = { hidden, folders: [], clips: new Set(), drop: [] };
  if (ready.size === 0) return plan;
  const settled = marks.filter((m) => ready.has(m));
  const phantoms = new Set(marks.filter((m) => !ready.has(m)).flatMap((m) => m.folderIds));
  const now = doomed(folders, clips, settled, { phantoms });
  plan.folders = [...now.folders.keys()].sort((x, y) => x - y);
  plan.clips = new Set(now.clips.keys());
  const shown = new Set<string>();
  folders.forEach((f, i) => {
    const id = idOf(f.value);
    if (id !== undefined && !hidden.folders.has(i)) shown.add(id);
  });
  plan.drop = settled.filter((m) => m.folderIds.every((id) => now.gone.has(id) || shown.has(id)));
  return plan;
}
