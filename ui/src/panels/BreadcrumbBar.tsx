import { ChevronRight } from 'lucide-solid';
import { For, type JSX } from 'solid-js';
import { shownName } from '../model/shownName';
import type { FolderLike } from './folderBrowsing';

type DragHandler = (folderId: string | null) => (event: DragEvent) => void;

export interface BreadcrumbBarProps {
  rootLabel: string;
  path: readonly FolderLike[];
  onNavigate: (folderId: string | null) => void;
  /** With the three drop handlers below, the crumb of this folder (null: the root) is highlighted. */
  dragOverId?: string | null;
  onCrumbDragOver?: DragHandler;
  onCrumbDragLeave?: DragHandler;
  onCrumbDrop?: DragHandler;
}

/** The path from the top level to the current folder; every crumb can take drops when asked. */
export function BreadcrumbBar(props: BreadcrumbBarProps) {
  const crumb = (folderId: string | null, label: string): JSX.Element => (
    <button
      type="button"
      class="browser-panel__crumb"
      classList={{ 'drag-over': props.dragOverId === folderId }}
      onClick={() => props.onNavigate(folderId)}
      onDragOver={props.onCrumbDragOver?.(folderId)}
      onDragLeave={props.onCrumbDragLeave?.(folderId)}
      onDrop={props.onCrumbDrop?.(folderId)}
      title={shownName(label) === label ? undefined : label}
    >
      {shownName(label)}
    </button>
  );
  return (
    <div class="browser-panel__breadcrumb">
      {crumb(null, props.rootLabel)}
      <For each={props.path}>
        {(folder) => (
          <>
            <ChevronRight size={11} />
            {crumb(folder.id, folder.name)}
          </>
        )}
      </For>
    </div>
  );
}
