// What the pointer does in the timeline: moving and trimming clips, library drops on lanes,
// scrubbing the ruler and dragging the loop region. Every change goes through the actions; the
// rules come from this folder. Each drag lives from the press to the release, with its listeners
// on the window.

import { libraryDrag, libraryItemOf, DRAG_CLIP, DRAG_TIMELINE, type ClipDragPayload } from '../library/dragPayload';
import type { Clip, TimelineTrack } from '../model/types';
import { playbackActions, lastFrame } from '../store/actions/playback';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import type { TrackKind } from '../store/projectDocs';
import { clipDisplayName } from './clipDisplayName';
import { clipEnd, clipLength, clipStart } from './clipMeasures';
import {
  canMoveTo,
  clipDropValid,
  draggedLoopRegion,
  ghostKindOfClip,
  mediaOf,
  timelineDropValid,
  type Ghost,
  type LoopPart,
} from './editing';
import { findAsset, groupMembers, isTrackLocked, trackElementOf } from './lookups';
import { placeClip } from './placement';
import { createSeekChain } from './seekChain';
import { isLane, type TimelineViewContext } from './timelineContext';
import { frameAtPx, pxToFrames } from './viewMetrics';

/** Follows the pointer until release; `move` gets the horizontal movement in pixels. */
function follow(start: PointerEvent, move: (dx: number, e: PointerEvent) => void, end?: () => void): void {
  const x0 = start.clientX;
  const onMove = (e: PointerEvent) => move(e.clientX - x0, e);
  const onUp = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onUp);
    end?.();
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onUp);
}

/** The clip and its linked partners, left out of the snapping targets while it is dragged. */
function excludedIds(clip: Clip): Set<string> {
  const ids = new Set([clip.id]);
  for (const m of groupMembers(clip.groupId)) ids.add(m.clip.id);
  return ids;
}

/** The track copy under the pointer: its id, kind, clips and element. */
interface TrackUnder {
  id: string;
  kind: TrackKind;
  clips: Clip[];
  copy: object | undefined;
}

/**
 * Finds the lane or track header under the pointer, and the copy of its track that it draws. The
 * event's target is the element the browser found under the pointer; asking the document again
 * would force a layout of the whole timeline on every move. A header's copy is looked up in the
 * document, so the last one found is kept while the pointer stays over that track.
 */
function trackUnderFinder(ctx: TimelineViewContext): (e: PointerEvent) => TrackUnder | undefined {
  let last: { track: TimelineTrack; copy: object | undefined } | undefined;
  return (e) => {
    const target = e.target instanceof Element ? e.target : document.elementFromPoint(e.clientX, e.clientY);
    const el = target?.closest('[data-track-id]');
    const drawn = el ? ctx.drawnTracks.get(el) : undefined;
    if (!drawn) return undefined;
    const track = drawn.track();
    if (last?.track !== track) last = { track, copy: drawn.copy() };
    return { id: track.id, kind: drawn.kind(), clips: track.clips, copy: last.copy };
  };
}

/**
 * A press on a clip's body: the selection (the clip picked on its lane's copy of the track), then
 * a move along its track or to another one, into the copy of the lane it is released over.
 * `track` is the lane's plain track.
 */
export function pressClip(ctx: TimelineViewContext, e: PointerEvent, track: TimelineTrack, kind: TrackKind, clip: Clip): void {
  e.stopPropagation();
  ctx.focus();
  const trackId = track.id;
  // The lane's own copy of the track, where collaborators left two: the drag follows that element
  // through its replacements, whatever is inserted or removed in front of it meanwhile.
  const copy = trackElementOf(track);
  ctx.pickClip(clip.id, trackId, copy, e);
  if (isTrackLocked(trackId) || typeof clip.startFrame !== 'number') return;
  const s = clip.startFrame;
  const snap = ctx.snapper(excludedIds(clip));
  const ghostKind = ghostKindOfClip(clip, kind);
  const label = clipDisplayName(clip);
  const length = clipLength(clip);
  const trackUnder = trackUnderFinder(ctx);
  /** The track copy the ghost stands on, with its kind. */
  let target: TrackUnder | undefined;
  follow(
    e,
    (dx, ev) => {
      const t = snap(s + pxToFrames(dx, ctx.scale(), ctx.fps()));
      const over = trackUnder(ev);
      if (!over || over.id === trackId) {
        target = undefined;
        ctx.setDragOverTrack(null);
        ctx.setGhost(null);
        timelineActions.moveClip(trackId, clip.id, t, copy);
        return;
      }
      target = over;
      ctx.setDragOverTrack({ trackId: over.id, copy: over.copy });
      const valid = canMoveTo(kind, over.kind, isTrackLocked(over.id));
      const startFrame = valid ? placeClip(over.clips, null, t, length) : t;
      ctx.setGhost({ trackId: over.id, copy: over.copy, startFrame, durationFrames: length, label, kind: ghostKind, valid });
    },
    () => {
      ctx.setDragOverTrack(null);
      const ghost = ctx.ghost();
      ctx.setGhost(null);
      if (!ghost || !target || ghost.trackId === trackId) return;
      if (canMoveTo(kind, target.kind, isTrackLocked(target.id))) {
        timelineActions.moveClipToTrack(trackId, target.id, clip.id, ghost.startFrame, copy, target.copy);
      }
    },
  );
}

/** A press on a trim handle: the edge follows the pointer; the action keeps it within its limits. */
export function pressTrim(ctx: TimelineViewContext, e: PointerEvent, track: TimelineTrack, clip: Clip, edge: 'in' | 'out'): void {
  e.preventDefault();
  e.stopPropagation();
  const trackId = track.id;
  if (isTrackLocked(trackId)) return;
  const copy = trackElementOf(track);
  const { inPoint, outPoint } = clip;
  const s = clipStart(clip);
  const end = clipEnd(clip);
  const snap = ctx.snapper(excludedIds(clip));
  follow(e, (dx) => {
    const d = pxToFrames(dx, ctx.scale(), ctx.fps());
    if (edge === 'in') timelineActions.trimClipIn(trackId, clip.id, inPoint + (snap(s + d) - s), copy);
    else timelineActions.trimClipOut(trackId, clip.id, outPoint + (snap(end + d) - end), copy);
  });
}

/** The frame a library drop over a lane aims at: under the pointer, snapped with nothing left out. */
function dropFrame(ctx: TimelineViewContext, e: DragEvent, lane: HTMLElement): number {
  const x = e.clientX - lane.getBoundingClientRect().left;
  return ctx.snapper()(frameAtPx(x, ctx.scale(), ctx.fps()));
}

const carriesLibraryItem = (e: DragEvent) =>
  !!e.dataTransfer && (e.dataTransfer.types.includes(DRAG_CLIP) || e.dataTransfer.types.includes(DRAG_TIMELINE));

/** Whether a dragged library clip's asset is a still, found once per drag. */
const stills = new WeakMap<ClipDragPayload, boolean>();
function isStillPayload(payload: ClipDragPayload): boolean {
  let still = stills.get(payload);
  if (still === undefined) {
    still = mediaOf(findAsset(payload.clip.assetId)).isStill;
    stills.set(payload, still);
  }
  return still;
}

/**
 * Drag over a lane (`copy`, the copy of the track it draws): the lane takes library clips and
 * timelines unless its track is locked.
 */
export function dragOverLane(
  ctx: TimelineViewContext,
  e: DragEvent,
  trackId: string,
  copy: object | undefined,
  kind: TrackKind,
  clips: readonly Clip[],
): void {
  if (isTrackLocked(trackId) || !carriesLibraryItem(e)) return;
  e.preventDefault();
  e.dataTransfer!.dropEffect = 'copy';
  ctx.setDragOverTrack({ trackId, copy });
  const payload = libraryDrag();
  if (!payload) {
    ctx.setGhost(null);
    return;
  }
  const f = dropFrame(ctx, e, e.currentTarget as HTMLElement);
  const start = placeClip(clips, null, f, payload.durationFrames);
  const ghost: Ghost =
    payload.kind === 'clip'
      ? {
          trackId,
          copy,
          startFrame: start,
          durationFrames: payload.durationFrames,
          label: payload.name,
          kind: payload.isAudio ? 'audio' : 'video',
          valid: clipDropValid({ isAudio: payload.isAudio, isLinkable: payload.isLinkable, isStill: isStillPayload(payload) }, kind),
        }
      : {
          trackId,
          copy,
          startFrame: start,
          durationFrames: payload.durationFrames,
          label: payload.name,
          kind: 'nested',
          valid: timelineDropValid(payload.hasVideo, payload.hasAudio, kind),
        };
  ctx.setGhost(ghost);
}

export function dragLeaveLane(ctx: TimelineViewContext, e: DragEvent, trackId: string, copy: object | undefined): void {
  // Moving onto a clip inside the lane is no leave.
  if (e.relatedTarget instanceof Node && (e.currentTarget as HTMLElement).contains(e.relatedTarget)) return;
  if (isLane(ctx.dragOverTrack(), trackId, copy)) ctx.setDragOverTrack(null);
  if (isLane(ctx.ghost(), trackId, copy)) ctx.setGhost(null);
}

/** A drop on a lane: into the copy of the track the lane draws (`copy`). */
export function dropOnLane(ctx: TimelineViewContext, e: DragEvent, trackId: string, copy: object | undefined): void {
  e.preventDefault();
  ctx.setDragOverTrack(null);
  ctx.setGhost(null);
  if (isTrackLocked(trackId) || !e.dataTransfer) return;
  const item = libraryItemOf(e.dataTransfer);
  if (!item) return;
  const f = dropFrame(ctx, e, e.currentTarget as HTMLElement);
  // The record the card dragged on this page shows; a drag from elsewhere names an id.
  const payload = libraryDrag();
  if (item.kind === 'timeline') {
    const entry = payload?.kind === 'timeline' && payload.timelineId === item.id ? { id: item.id, name: payload.name } : item.id;
    timelineActions.dropTimeline(entry, trackId, f, copy);
  } else {
    const clip = payload?.kind === 'clip' && payload.clipId === item.id ? payload.clip : item.id;
    timelineActions.dropLibraryClip(trackId, clip, f, copy);
  }
}

/** A press on the ruler: seeks to the pointer, then on every move until release, one at a time. */
export function pressRuler(ctx: TimelineViewContext, e: PointerEvent, box: HTMLElement): void {
  e.preventDefault();
  const seek = createSeekChain((frame) => playbackActions.seekTo(frame));
  const at = (clientX: number) => {
    const x = clientX - box.getBoundingClientRect().left + box.scrollLeft;
    seek(frameAtPx(x, ctx.scale(), ctx.fps()));
  };
  at(e.clientX);
  follow(e, (_dx, ev) => at(ev.clientX));
}

/** A press on the loop bar or one of its handles: the region follows, within the timeline. */
export function pressLoop(ctx: TimelineViewContext, e: PointerEvent, part: LoopPart): void {
  e.preventDefault();
  e.stopPropagation();
  const region = editorState.timeline.loopRegion;
  if (!region) return;
  const { inFrame: a, outFrame: b } = region;
  follow(e, (dx) => {
    const [i, o] = draggedLoopRegion(part, a, b, pxToFrames(dx, ctx.scale(), ctx.fps()), lastFrame());
    void playbackActions.setLoopRegion(i, o);
  });
}
