// What the timeline view's parts share: the zoom and frame rate, the shared scroll offset, the
// drag state (ghost, dragged-over track) and the selection model.

import { createContext, useContext, type Accessor, type Setter } from 'solid-js';
import type { SelectionModel } from '../panels/selectionModel';
import type { Ghost } from './editing';

export interface TimelineViewContext {
  fps: Accessor<number>;
  scale: Accessor<number>;
  scaleY: Accessor<number>;
  contentWidth: Accessor<number>;
  scrollX: Accessor<number>;
  ghost: Accessor<Ghost | null>;
  setGhost: Setter<Ghost | null>;
  dragOverTrack: Accessor<string | null>;
  setDragOverTrack: Setter<string | null>;
  selection: SelectionModel;
  /** The frame snapped to the timeline's targets, leaving out `excludeIds`, while snapping is on. */
  snap: (frame: number, excludeIds?: ReadonlySet<string>) => number;
  /** Gives the timeline the keyboard focus (a press on a clip). */
  focus: () => void;
}

export const TimelineCtx = createContext<TimelineViewContext>();

export function useTimeline(): TimelineViewContext {
  const ctx = useContext(TimelineCtx);
  if (!ctx) throw new Error('timeline part outside the timeline view');
  return ctx;
}
