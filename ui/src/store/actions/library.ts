// The `library` action group: every change of library clips and folders, written to the shared
// document (one transaction with the origin "local" per action; a record is replaced at its own
// index). Each action reads the arrays when called, so a record a collaborator removed meanwhile
// makes it do nothing. What moves and removals made by two members at once come to is set out,
// pair by pair, in src/library/concurrentEdits.md.

import * as Y from 'yjs';
import { liesInside, loopCuts, shownPlaces } from '../../library/folderTree';
import { readPages, recordDue, seenByAll, type PageRecord } from '../../library/pageRecords';
import {
  DERIVED_FROM,
  clipsIn,
  doomed,
  heldClocks,
  readMarks,
  settlePlan,
  type ClipsIn,
  type Placed,
  type StoredRemovalMark,
} from '../../library/removalMarks';
import type { LibraryClip, LibraryFolder, TimelineEntry } from '../../model/types';
import { noteReplaced, placesOfRecords, pushElements, transactLocal, type RecordRef } from '../docWrites';
import { clipsShownWithTarget, runsOf, writeMoves } from '../moveRuns';
import { currentDocs, type ProjectDocs } from '../projectDocs';
import { setLibraryHidden } from '../mirror';
import { replaceElement } from '../successors';
import { isRecord } from '../storage';
import { timelineActions } from './timeline';

const newId = () => crypto.randomUUID();

const records = <T>(list: readonly T[]): T[] => list.filter((x) => isRecord(x) && typeof x.id === 'string');

function addFolder(name: string, parentId: string | null): string {
  const docs = currentDocs();
  const id = newId();
  pushElements<LibraryFolder>(docs.remote, docs.libraryFolders, [{ id, name, parentId }]);
  return id;
}

/**
 * What a removal of library items takes: folders (with everything below them), clips, timelines.
 * Each is named by the record its card shows or by its id (see RecordRef).
 */
export interface LibraryRemoval {
  folderIds?: readonly RecordRef<LibraryFolder>[];
  clipIds?: readonly RecordRef<LibraryClip>[];
  timelineIds?: readonly RecordRef<TimelineEntry>[];
}

/** The shared document's array of folder removal marks (see library/removalMarks.ts). */
export const removalMarksOf = (doc: Y.Doc): Y.Array<unknown> => doc.getArray('libraryRemovals');

/** The shared document's array of the project's pages and the marks each has seen (see library/pageRecords.ts). */
export const pageRecordsOf = (doc: Y.Doc): Y.Array<unknown> => doc.getArray('libraryPages');

/** The live elements of an array with the ids the CRDT library gave them, in order. */
export function placedElements(array: Y.Array<unknown>): Placed[] {
  const out: Placed[] = [];
  // The array's items are the library's own: each holds a run of elements written together.
  for (let item = array._start; item !== null; item = item.right) {
    if (!item.countable || item.deleted) continue;
    const { client, clock } = item.id;
    item.content.getContent().forEach((value, j) => out.push({ value, client, clock: clock + j }));
  }
  return out;
}

/** The places (ascending) of the elements of `array` among `elements`, found by their ids. */
function placesOfElements(array: Y.Array<unknown>, elements: ReadonlySet<Placed>): number[] {
  const keys = new Set([...elements].map((e) => `${e.client}:${e.clock}`));
  const places: number[] = [];
  placedElements(array).forEach((e, i) => {
    if (keys.has(`${e.client}:${e.clock}`)) places.push(i);
  });
  return places;
}

/** The lists a removal reads and writes. */
export interface LibraryArrays {
  remote: Y.Doc;
  libraryFolders: Y.Array<LibraryFolder>;
  libraryClips: Y.Array<LibraryClip>;
}

/**
 * Removes folders and clips, named by the records their cards show, from `docs` in one transaction
 * (with `also`, more writes of the same action), made on the page `page`: the clips' and the
 * folders' records are deleted, and a removal mark takes what the folders held (see
 * library/removalMarks.ts). In the same transaction the page records that it has seen the mark and
 * settles what every page has seen: with no other page recorded (a project used on this page
 * alone), what the mark takes is deleted at once and the mark with it.
 */
export function removeFrom(
  docs: LibraryArrays,
  folderRefs: readonly RecordRef<LibraryFolder>[],
  clipRefs: readonly RecordRef<LibraryClip>[],
  page: string,
  also?: () => void,
): void {
  const folders = placedElements(docs.libraryFolders as Y.Array<unknown>);
  const folderValues = folders.map((f) => f.value);
  const chosenFolders = folderRefs.length > 0 ? placesOfRecords(folderValues, folderRefs) : [];
  const chosenClips = clipRefs.length > 0 ? placesOfRecords(docs.libraryClips.toArray(), clipRefs) : [];
  if (chosenFolders.length === 0 && chosenClips.length === 0 && !also) return;
  const marksArray = removalMarksOf(docs.remote);
  const folderIds = [...new Set(chosenFolders.map((at) => (folderValues[at] as LibraryFolder).id))];
  let mark: StoredRemovalMark | undefined;
  if (folderIds.length > 0) {
    const clips = clipsIn(placedElements(docs.libraryClips as Y.Array<unknown>));
    const marks = readMarks(marksArray.toArray()).map((m) => m.mark);
    // The tree the page shows: without what earlier removals take, loops cut.
    const before = doomed(folders, clips, marks);
    const shown = records(folderValues.filter((_, i) => !before.folders.has(i))) as LibraryFolder[];
    const cut = loopCuts(shown);
    const clocks = Y.decodeStateVector(Y.encodeStateVector(docs.remote));
    mark = { id: newId(), folderIds, seen: heldClocks(folders, clips, folderIds, cut, clocks), cut: [...cut] };
  }
  transactLocal(docs.remote, () => {
    deletePlaces(docs.libraryClips, chosenClips);
    deletePlaces(docs.libraryFolders, chosenFolders);
    if (mark) marksArray.push([mark]);
    also?.();
    if (mark) settle(docs, page);
  });
}

/**
 * Deletes, in one transaction, the folders (with what they hold, see removeFrom), the clips, and
 * the timelines (the timeline action's rules: never the main one), each named by the record its
 * card shows. Each array is read once and its elements deleted from the last to the first, so a
 * removal of many items costs one pass over the library, one document update and one change of
 * the mirror.
 */
function removeItems({ folderIds = [], clipIds = [], timelineIds = [] }: LibraryRemoval): void {
  const docs = currentDocs();
  const timelines = timelineIds.length > 0 ? () => timelineIds.forEach((t) => timelineActions.removeTimeline(t)) : undefined;
  removeFrom(docs, folderIds, clipIds, pageIdOf(docs), timelines);
}

/**
 * Settles the removal marks against the library as it now stands, on the page `page` (see
 * library/pageRecords.ts): records that the page has seen every mark it holds, and deletes what the
 * marks that every recorded page has seen take, with each mark once it is done with (settlePlan).
 * Every page deletes the same records, whatever it reloaded or in which order the pages synced, so
 * the documents converge. `clips` gives the live clips by folder when the caller keeps them.
 * Gives what the marks take (hidden from every panel until it is deleted), as it stands after the
 * deletions, and the folders gone for some mark.
 */
export function settle(docs: LibraryArrays, page: string, clips?: ClipsIn): { hidden: Set<unknown>; watched: Set<string> } {
  const marksArray = removalMarksOf(docs.remote);
  const pagesArray = pageRecordsOf(docs.remote);
  const marks = readMarks(marksArray.toArray());
  const pages = readPages(pagesArray.toArray());
  const mine = pages.places.get(page) ?? [];
  if (marks.length === 0) {
    const due = recordDue(pages.seen, mine, page, []);
    if (due) writeRecord(docs.remote, pagesArray, mine, due);
    return { hidden: new Set(), watched: new Set() };
  }
  const folders = placedElements(docs.libraryFolders as Y.Array<unknown>);
  const byFolder = clips ?? clipsIn(placedElements(docs.libraryClips as Y.Array<unknown>));
  const all = marks.map((m) => m.mark);
  const plan = settlePlan(folders, byFolder, all, seenByAll(all, pages.seen, page));
  const dropped = new Set(plan.drop);
  const due = recordDue(pages.seen, mine, page, all.filter((m) => !dropped.has(m)).map((m) => m.id));
  const hidden = new Set<unknown>();
  const deleted = new Set(plan.folders);
  for (const at of plan.hidden.folders.keys()) if (!deleted.has(at)) hidden.add(folders[at]!.value);
  for (const c of plan.hidden.clips.keys()) if (!plan.clips.has(c)) hidden.add(c.value);
  const watched = new Set([...plan.hidden.gone, ...all.flatMap((m) => m.folderIds)]);
  if (!due && plan.folders.length === 0 && plan.clips.size === 0 && dropped.size === 0) return { hidden, watched };
  transactLocal(docs.remote, () => {
    if (plan.clips.size > 0) deletePlaces(docs.libraryClips, placesOfElements(docs.libraryClips as Y.Array<unknown>, plan.clips));
    deletePlaces(docs.libraryFolders, plan.folders);
    deletePlaces(marksArray, marks.filter(({ mark }) => dropped.has(mark)).map(({ at }) => at));
    if (due) writeRecord(docs.remote, pagesArray, mine, due);
  });
  return { hidden, watched };
}

/** Replaces the page's records (at `places`) by `record`. */
function writeRecord(doc: Y.Doc, pages: Y.Array<unknown>, places: readonly number[], record: PageRecord): void {
  transactLocal(doc, () => {
    deletePlaces(pages, places);
    pages.push([record]);
  });
}

/** The live clips of an array by the folder their parent link names, followed through its changes. */
class ClipsByFolder {
  private readonly byFolder = new Map<string, Map<string, Placed>>();
  /** The folder of each element indexed, by its id. */
  private readonly folderOf = new Map<string, string>();

  constructor(array: Y.Array<unknown>) {
    for (const e of placedElements(array)) this.add(e);
  }

  readonly in: ClipsIn = (id) => this.byFolder.get(id)?.values() ?? [];

  private add(e: Placed): string | undefined {
    const parent = isRecord(e.value) && typeof e.value.parentId === 'string' ? e.value.parentId : undefined;
    if (parent === undefined) return undefined;
    const key = `${e.client}:${e.clock}`;
    let of = this.byFolder.get(parent);
    if (!of) this.byFolder.set(parent, (of = new Map()));
    of.set(key, e);
    this.folderOf.set(key, parent);
    return parent;
  }

  /** Follows one change of the array; gives the folders whose clips changed. */
  follow(event: Y.YEvent<Y.Array<unknown>>): Set<string> {
    const touched = new Set<string>();
    const { added, deleted } = event.changes;
    for (const item of deleted) {
      for (let j = 0; j < item.length; j++) {
        const key = `${item.id.client}:${item.id.clock + j}`;
        const parent = this.folderOf.get(key);
        if (parent === undefined) continue;
        this.folderOf.delete(key);
        this.byFolder.get(parent)?.delete(key);
        touched.add(parent);
      }
    }
    for (const item of added) {
      if (item.deleted || !item.countable) continue;
      const { client, clock } = item.id;
      item.content.getContent().forEach((value, j) => {
        const parent = this.add({ value, client, clock: clock + j });
        if (parent !== undefined) touched.add(parent);
      });
    }
    return touched;
  }
}

/** Per shared document followed: settles what is queued and gives what the marks take. */
const followers = new WeakMap<Y.Doc, () => ReadonlySet<unknown>>();

/**
 * Whether a removal takes the record (the document's own element): the page's own writes (a
 * thumbnail, the backfill, a save) never touch such a record, which would bring it back.
 */
export function takenByRemoval(docs: { remote: Y.Doc }, record: unknown): boolean {
  return followers.get(docs.remote)?.().has(record) ?? false;
}

/**
 * Follows the library, the removal marks and the pages' records of `docs`: after each change that
 * can change what the marks take (once its transaction is done) settles the marks (`settle`) on
 * this page, once the documents have loaded. A change of clips in folders no mark reaches costs
 * the clips changed, not the library. Gives the stop.
 */
export function followRemovals(docs: ProjectDocs): () => void {
  const marksArray = removalMarksOf(docs.remote);
  const pagesArray = pageRecordsOf(docs.remote);
  pageMap(docs);
  let clips: ClipsByFolder | undefined;
  let watched = new Set<string>();
  let hidden: ReadonlySet<unknown> = new Set();
  let loaded = false;
  let queued = false;
  let stopped = false;
  const run = () => {
    queued = false;
    if (stopped || !loaded) return;
    if (marksArray.length === 0) clips = undefined;
    else clips ??= new ClipsByFolder(docs.libraryClips as Y.Array<unknown>);
    const settled = settle(docs, pageIdOf(docs), clips?.in);
    hidden = settled.hidden;
    watched = settled.watched;
    setLibraryHidden(hidden);
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(run);
  };
  const onClips = (e: Y.YEvent<Y.Array<unknown>>) => {
    if (!clips) return;
    for (const folder of clips.follow(e)) {
      if (watched.has(folder)) {
        queue();
        return;
      }
    }
  };
  const arrays = [docs.libraryFolders, marksArray, pagesArray] as Array<Y.Array<unknown>>;
  for (const a of arrays) a.observe(queue);
  docs.libraryClips.observe(onClips as never);
  followers.set(docs.remote, () => {
    if (queued) run();
    return hidden;
  });
  void docs.ready.then(() => {
    loaded = true;
    queue();
  });
  return () => {
    stopped = true;
    for (const a of arrays) a.unobserve(queue);
    docs.libraryClips.unobserve(onClips as never);
    followers.delete(docs.remote);
    setLibraryHidden(new Set());
  };
}

/** The local document's map that holds this page's id for the project. */
const pageMap = (docs: { local: Y.Doc }): Y.Map<unknown> => docs.local.getMap('page');

/**
 * This page's own id for the project (see library/pageRecords.ts), kept in the project's local
 * document, which stays on this machine; made the first time it is asked for, once the documents
 * have loaded.
 */
export function pageIdOf(docs: { local: Y.Doc }): string {
  const map = pageMap(docs);
  const id = map.get('id');
  if (typeof id === 'string') return id;
  const made = newId();
  transactLocal(docs.local, () => map.set('id', made));
  return made;
}

/** Deletes the elements at `places` (ascending), from the last to the first, a run of neighbours at once. */
function deletePlaces<T>(array: Y.Array<T>, places: readonly number[]): void {
  for (const [at, length] of runsOf(places).reverse()) array.delete(at, length);
}

/** Deletes the folder (the record named), every folder below it and every clip any of them holds. */
function removeFolder(folder: RecordRef<LibraryFolder>): void {
  removeItems({ folderIds: [folder] });
}

function addClip(fields: Omit<LibraryClip, 'id'>): LibraryClip {
  const docs = currentDocs();
  const clip: LibraryClip = { ...fields, id: newId() };
  pushElements(docs.remote, docs.libraryClips, [clip]);
  return clip;
}

function removeClip(clip: RecordRef<LibraryClip>): void {
  removeItems({ clipIds: [clip] });
}

/**
 * Lays `partial` over the clip named (a key given as undefined makes it absent); gives the record
 * written, or undefined when that record is gone or a removal takes it.
 */
function updateClip(clip: RecordRef<LibraryClip>, partial: Partial<Omit<LibraryClip, 'id'>>): LibraryClip | undefined {
  const docs = currentDocs();
  const place = placesOfRecords(docs.libraryClips.toArray(), [clip])[0];
  if (place === undefined) return undefined;
  const current = docs.libraryClips.get(place);
  if (takenByRemoval(docs, current)) return undefined;
  const next: Record<string, unknown> = { ...current, ...partial };
  for (const [k, v] of Object.entries(partial)) if (v === undefined) delete next[k];
  delete next[DERIVED_FROM];
  let written = next as unknown as LibraryClip;
  transactLocal(docs.remote, () => {
    written = replaceElement(docs.libraryClips, place, written);
  });
  noteReplaced(current, written);
  return written;
}

/**
 * Writes a thumbnail the page made into the clip named, in `docs`: a copy of the record with that
 * thumbnail, naming the element it copies (DERIVED_FROM, so that a removal that held that element
 * takes the copy too). Nothing when the record is gone or a removal takes it. Gives whether it
 * wrote.
 */
export function writeClipThumbnail(docs: Pick<LibraryArrays, 'remote' | 'libraryClips'>, clip: RecordRef<LibraryClip>, thumbnail: string): boolean {
  const place = placesOfRecords(docs.libraryClips.toArray(), [clip])[0];
  if (place === undefined) return false;
  const element = placedElements(docs.libraryClips as Y.Array<unknown>)[place]!;
  const current = element.value as LibraryClip & { [DERIVED_FROM]?: unknown };
  if (takenByRemoval(docs, current)) return false;
  let written: typeof current = { ...current, thumbnail, [DERIVED_FROM]: current[DERIVED_FROM] ?? [element.client, element.clock] };
  transactLocal(docs.remote, () => {
    written = replaceElement(docs.libraryClips, place, written);
  });
  noteReplaced(current, written);
  return true;
}

function setClipThumbnail(clip: RecordRef<LibraryClip>, thumbnail: string): void {
  writeClipThumbnail(currentDocs(), clip, thumbnail);
}

function moveClip(clip: RecordRef<LibraryClip>, folderId: string | null): void {
  moveItems([clip], [], folderId);
}

/**
 * The places (ascending) of the clips named that are not in the target folder yet, each one's
 * record there, and the record with the target as its parent.
 */
function clipMoves(
  list: readonly unknown[],
  clips: readonly RecordRef<LibraryClip>[],
  targetId: string | null,
): { places: number[]; current: unknown[]; moved: LibraryClip[] } {
  const places: number[] = [];
  const current: unknown[] = [];
  const moved: LibraryClip[] = [];
  for (const i of placesOfRecords(list, clips)) {
    const c = list[i];
    if (!isRecord(c) || c.parentId === targetId) continue;
    places.push(i);
    current.push(c);
    const { [DERIVED_FROM]: _derived, ...fields } = c;
    moved.push({ ...(fields as unknown as LibraryClip), parentId: targetId });
  }
  return { places, current, moved };
}

/**
 * Moves clips, then folders, to a folder (null: the top level) in one transaction, each named by
 * the record its card shows or by its id (see RecordRef), as `moveFolder` would: the clips array
 * is read once and each clip that moves is replaced whole, neighbours that move together written
 * as one run and runs in groups (`writeMoves`) that keep the order every view shows.
 */
function moveItems(
  clipIds: readonly RecordRef<LibraryClip>[],
  folderIds: readonly RecordRef<LibraryFolder>[],
  targetId: string | null,
): void {
  const docs = currentDocs();
  const { places, current, moved } =
    clipIds.length > 0 ? clipMoves(docs.libraryClips.toArray(), clipIds, targetId) : { places: [], current: [], moved: [] };
  if (places.length === 0 && folderIds.length === 0) return;
  let written: LibraryClip[] = [];
  transactLocal(docs.remote, () => {
    const fixed = clipsShownWithTarget(docs.libraryClips.toArray(), docs.libraryFolders.toArray(), targetId, places);
    written = writeMoves(docs.libraryClips, places, moved, fixed);
    for (const f of folderIds) moveFolder(f, targetId);
  });
  current.forEach((c, i) => noteReplaced(c, written[i]));
}

/**
 * Moves the folder named (see RecordRef): replaces its record alone, with the target as its
 * parent; what it holds names it by id and goes with it. Refused when nothing would change, when
 * the target lies inside the folder in the tree the panels show (loops cut, see shownPlaces), or
 * when that record is gone.
 */
function moveFolder(folder: RecordRef<LibraryFolder>, targetId: string | null): void {
  const docs = currentDocs();
  const list = docs.libraryFolders.toArray();
  const place = placesOfRecords(list, [folder])[0];
  if (place === undefined) return;
  const current = list[place]!;
  if (!isRecord(current) || current.id === targetId || current.parentId === targetId) return;
  if (liesInside(shownPlaces(records(list)).folders, targetId, current.id)) return;
  let moved = { ...current, parentId: targetId } as LibraryFolder;
  transactLocal(docs.remote, () => {
    moved = replaceElement(docs.libraryFolders, place, moved);
  });
  noteReplaced(current, moved);
}

export const libraryActions = {
  addFolder,
  removeFolder,
  removeItems,
  addClip,
  removeClip,
  updateClip,
  setClipThumbnail,
  moveClip,
  moveFolder,
  moveItems,
};
