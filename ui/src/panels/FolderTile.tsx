import { Folder, Trash2 } from 'lucide-solid';
import { itemCountText } from './folderBrowsing';

export interface FolderTileProps {
  name: string;
  itemCount: number;
  removeTitle: string;
  onRemove: () => void;
  selectId?: string;
  selected?: boolean;
  dragOver?: boolean;
  draggable?: boolean;
  onClick?: (event: MouseEvent) => void;
  onDblClick?: (event: MouseEvent) => void;
  onDragStart?: (event: DragEvent) => void;
  onDragOver?: (event: DragEvent) => void;
  onDragLeave?: (event: DragEvent) => void;
  onDrop?: (event: DragEvent) => void;
}

/** A folder in a browser grid: its icon, a remove button shown on hover, its name and item count. */
export function FolderTile(props: FolderTileProps) {
  return (
    <div
      class="browser-folder-tile"
      classList={{ 'drag-over': !!props.dragOver, selected: !!props.selected }}
      data-select-id={props.selectId}
      draggable={props.draggable ? 'true' : undefined}
      onClick={(e) => props.onClick?.(e)}
      onDblClick={(e) => props.onDblClick?.(e)}
      onDragStart={(e) => props.onDragStart?.(e)}
      onDragOver={(e) => props.onDragOver?.(e)}
      onDragLeave={(e) => props.onDragLeave?.(e)}
      onDrop={(e) => props.onDrop?.(e)}
    >
      <div class="browser-folder-tile__thumb">
        <Folder size={28} />
        <button
          type="button"
          class="browser-card__remove"
          title={props.removeTitle}
          onClick={(e) => {
            e.stopPropagation();
            props.onRemove();
          }}
        >
          <Trash2 size={12} />
        </button>
      </div>
      <div class="browser-card__info">
        <span class="browser-card__name" title={props.name}>
          {props.name}
        </span>
        <span class="browser-card__meta">{itemCountText(props.itemCount)}</span>
      </div>
    </div>
  );
}
