import { Folder } from 'lucide-solid';
import { CardInfo, CardRemoveButton } from './cardParts';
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
      class="browser-card browser-folder-tile"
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
      <div class="browser-card__thumb browser-folder-tile__thumb">
        <Folder size={28} />
        <CardRemoveButton title={props.removeTitle} onRemove={() => props.onRemove()} />
      </div>
      <CardInfo name={props.name} title={props.name} meta={itemCountText(props.itemCount)} />
    </div>
  );
}
