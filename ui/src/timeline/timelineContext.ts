// What the timeline view's parts share: the zoom and frame rate, the shared scroll offset, the
// drag state (ghost, dragged-over track) and the selection model.

import { createContext, useContext, type Accessor, type Setter } from 'solid-js';
import type { SelectionModel } from '../panels/selectionModel';
import type { Ghost, PlacedSelection } from './editing';

export interface TimelineViewContext {
  fps: Accessor<number>;
  scale: Accessor<number>;
  scaleY: Accessor<number>;
  /** The content's width in pixels, never beyond what the browser lays out (`MAX_CONTENT_PX`). */
  contentWidth: Accessor<number>;
  /** The width of the ruler's box: the part of the content in view. */
  visibleWidth: Accessor<number>;
  scrollX: Accessor<number>;
  /**
   * The part of the content that is drawn, in pixels from the start of the lanes: what the
   * visible width shows, with some overscan either side, in steps, so that scrolling a little
   * changes nothing.
   */
  viewWindow: Accessor<{ from: number; to: number }>;
  ghost: Accessor<Ghost | null>;
  setGhost: Setter<Ghost | null>;
  dragOverTrack: Accessor<string | null>;
  setDragOverTrack: Setter<string | null>;
  selection: SelectionModel;
  /**
   * The selection model's click on a clip, noting where it was picked: `copy`, the document element
   * of the lane's track (clips the click selects by id otherwise keep where they were picked).
   */
  pickClip: (clipId: string, trackId: string, copy: object | undefined, e: PointerEvent) => void;
  /** Whether a selected clip is shown selected on the lane of this copy of its track (`copy`, its element). */
  selectedOn: (clipId: string, trackId: string, copy: object | undefined) => boolean;
  /** The selected clips of the active timeline (`selectedClips`), gathered once for every part. */
  selectedClips: Accessor<PlacedSelection[]>;
  /**
   * Snaps frames to the timeline's targets as they stand now (the clips but `excludeIds`, the
   * playhead, 0) while snapping is on. A drag takes one at its press: the other clips stay where
   * they are while it lasts, so their edges are gathered once.
   */
  snapper: (excludeIds?: ReadonlySet<string>) => (frame: number) => number;
  /** Gives the timeline the keyboard focus (a press on a clip). */
  focus: () => void;
}

export const TimelineCtx = createContext<TimelineViewContext>();

export function useTimeline(): TimelineViewContext {
  const ctx = useContext(TimelineCtx);
  if (!ctx) throw new Error('timeline part outside the timeline view');
  return ctx;
}
