// What the timeline view's parts share: the zoom and frame rate, the shared scroll offset, the
// drag state (ghost, dragged-over track) and the selection model.

import { createContext, useContext, type Accessor, type Setter } from 'solid-js';
import type { TimelineTrack } from '../model/types';
import type { SelectionModel } from '../panels/selectionModel';
import type { TrackKind } from '../store/projectDocs';
import type { Ghost, PlacedSelection } from './editing';

/**
 * One lane, or its track header: a copy of a track (`copy`, its document element), where
 * collaborators who changed the track at once left several with one id, each drawn on its own.
 */
export interface LaneOf {
  trackId: string;
  copy: object | undefined;
}

/** What a lane or a track header draws, read when the pointer is over it: the plain track, its kind and its copy. */
export interface DrawnTrack {
  track: () => TimelineTrack;
  kind: () => TrackKind;
  copy: () => object | undefined;
}

/** Whether `lane` is the lane of that copy of the track. */
export const isLane = (lane: LaneOf | null | undefined, trackId: string, copy: object | undefined): boolean =>
  !!lane && lane.trackId === trackId && lane.copy === copy;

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
  /** The lane under a drag (a copy of a track). */
  dragOverTrack: Accessor<LaneOf | null>;
  setDragOverTrack: Setter<LaneOf | null>;
  /** The lanes and track headers drawn, by element: where a drag or a marquee finds the copy under the pointer. */
  drawnTracks: WeakMap<Element, DrawnTrack>;
  selection: SelectionModel;
  /**
   * The selection model's click on a clip, noting where it was picked: `copy`, the document element
   * of the lane's track (clips the click selects by id otherwise keep where they were picked).
   */
  pickClip: (clipId: string, trackId: string, copy: object | undefined, e: PointerEvent) => void;
  /** A press on a lanes box: the marquee of the selection model, with the keyboard focus on the timeline. */
  pressLanes: (e: PointerEvent) => void;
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
  /** Gives the timeline the keyboard focus (a press on a clip or on the lanes, a click on a button). */
  focus: () => void;
}

/**
 * A button's click: its action, then, for a click of the pointer, the keys go back to the timeline
 * rather than staying with the button (where Space and Enter would click it again). A click made
 * with the keyboard leaves the focus where the keyboard put it.
 */
export function clickButton(ctx: Pick<TimelineViewContext, 'focus'>, e: MouseEvent, action: () => void): void {
  action();
  if (e.detail > 0) ctx.focus();
}

export const TimelineCtx = createContext<TimelineViewContext>();

export function useTimeline(): TimelineViewContext {
  const ctx = useContext(TimelineCtx);
  if (!ctx) throw new Error('timeline part outside the timeline view');
  return ctx;
}
