// Searching and folder browsing shared by the media and library panels.

import { createMemo, createSignal, type Accessor } from 'solid-js';

export interface FolderLike {
  id: string;
  name: string;
  parentId?: string | null;
}

const parentOf = (item: { parentId?: string | null }): string | null => item.parentId ?? null;

/** The items whose text (any getter's), lower-cased, contains the trimmed, lower-cased query. */
export function searchFilter<T>(list: readonly T[], query: string, ...texts: Array<(item: T) => string>): T[] {
  const q = query.trim().toLowerCase();
  if (q === '') return list as T[];
  return list.filter((item) => texts.some((text) => text(item).toLowerCase().includes(q)));
}

/** The direct children of a folder (null: the top level) over all the lists. */
export function itemCount(folderId: string | null, ...lists: ReadonlyArray<ReadonlyArray<{ parentId?: string | null }>>): number {
  let n = 0;
  for (const list of lists) for (const item of list) if (parentOf(item) === folderId) n++;
  return n;
}

/** A folder tile's meta line: "1 item", "2 items". */
export const itemCountText = (n: number) => `${n} item${n === 1 ? '' : 's'}`;

/**
 * The folders from the outermost to the current one; empty at the top level. The walk stops at a
 * missing folder, and at a folder already on the path, so parent links that collaborators joined
 * into a cycle still give a finite path.
 */
export function breadcrumbPath<F extends FolderLike>(folders: readonly F[], currentId: string | null): F[] {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const path: F[] = [];
  const seen = new Set<string>();
  let id = currentId;
  while (id !== null && !seen.has(id)) {
    const folder = byId.get(id);
    if (!folder) break;
    seen.add(id);
    path.unshift(folder);
    id = parentOf(folder);
  }
  return path;
}

export interface FolderView<F> {
  search: Accessor<string>;
  setSearch: (text: string) => void;
  currentFolders: Accessor<F[]>;
  filteredFolders: Accessor<F[]>;
  breadcrumb: Accessor<F[]>;
}

export function createFolderView<F extends FolderLike>(
  folders: () => readonly F[],
  currentFolderId: () => string | null,
  initialSearch = '',
): FolderView<F> {
  const [search, setSearch] = createSignal(initialSearch);
  const currentFolders = createMemo(() => folders().filter((f) => parentOf(f) === currentFolderId()));
  const filteredFolders = createMemo(() => searchFilter(currentFolders(), search(), (f) => f.name));
  const breadcrumb = createMemo(() => breadcrumbPath(folders(), currentFolderId()));
  return { search, setSearch, currentFolders, filteredFolders, breadcrumb };
}
