import { batch, createEffect, createMemo, createSignal, on, onCleanup, Show } from 'solid-js';
import { keyMap } from '../panels/keyMap';
import { MarqueeOverlay } from '../panels/MarqueeOverlay';
import { createSelectionModel, rectsOverlap, type Rectish } from '../panels/selectionModel';
import { editorActions } from '../store/actions/editor';
import { playbackActions } from '../store/actions/playback';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import { mirror, timelineFrames } from '../store/mirror';
import { playbackStore } from '../store/playback';
import { selectionPicks, type ClipPick } from '../store/selectionPicks';
import type { TrackKind } from '../store/projectDocs';
import { displayOrder, type Ghost } from './editing';
import { activePlainTimeline, selectedClips as selectedClipsNow } from './lookups';
import { snapFrame, snapTargets, snapThreshold } from './snapping';
import { TimelineClipsPane } from './TimelinePane';
import { TimelineRuler } from './TimelineRuler';
import { TimelineToolbar } from './TimelineToolbar';
import { TimelineCtx, type LaneOf, type TimelineViewContext } from './timelineContext';
import {
  clampScrollX,
  contentSeconds,
  contentWidthPx,
  dividerShare,
  drawnWindow,
  followOffset,
  frameToPx,
  maxScrollX,
  toDevicePixel,
  viewFps,
  visibleSpan,
  wheelScrollX,
} from './viewMetrics';
import './timeline.css';

/** How far outside the visible box the playhead is still placed (its head is 10 pixels wide). */
const PLAYHEAD_MARGIN = 8;

export const EMPTY_TIMELINE_TEXT = 'No tracks yet — add a video or audio track to start editing';

/** The Edit page's timeline band: toolbar, ruler, track headers and lanes, playhead and loop. */
export function TimelineView() {
  let root!: HTMLDivElement;
  const boxes: Partial<Record<'ruler' | 'video' | 'audio' | 'hscroll', HTMLDivElement>> = {};
  let split: HTMLDivElement | undefined;

  const tl = () => editorState.timeline;
  // The plain form: the view reads no clip through the store, and what it made of a track or a
  // clip an edit left alone stays as it is.
  const timeline = createMemo(activePlainTimeline);
  const fps = () => viewFps(mirror.project.fps);
  const scale = () => tl().timelineScale;
  const seconds = createMemo(() => {
    const t = timeline();
    return contentSeconds(t ? timelineFrames(t.id) : 0, fps());
  });
  const contentWidth = createMemo(() => contentWidthPx(seconds(), scale()));

  // The width of the ruler's box: what is drawn follows the part in view, not the whole length.
  const [visibleWidth, setVisibleWidth] = createSignal(0);
  const sizes = new ResizeObserver(() => setVisibleWidth(boxes.ruler?.clientWidth ?? 0));
  onCleanup(() => sizes.disconnect());
  const rulerBox = (el: HTMLDivElement) => {
    boxes.ruler = el;
    sizes.disconnect();
    sizes.observe(el);
  };

  const [scrollX, setScrollX] = createSignal(0);
  const viewWindow = createMemo(() => drawnWindow(scrollX(), visibleWidth()), undefined, {
    equals: (a, b) => a.from === b.from && a.to === b.to,
  });
  const [share, setShare] = createSignal(0.55);
  const [dividerActive, setDividerActive] = createSignal(false);
  const [ghost, setGhost] = createSignal<Ghost | null>(null);
  const [dragOverTrack, setDragOverTrack] = createSignal<LaneOf | null>(null);

  const selectedIds = createMemo(() => new Set(tl().selectedClipIds));
  const selectedClips = createMemo(selectedClipsNow);
  /** The selected clips by the copy of the track (its element) they are shown selected on. */
  const selectedByCopy = createMemo(() => {
    const out = new Map<object | string, Set<string>>();
    for (const s of selectedClips()) {
      const key = s.copy ?? s.trackId;
      const ids = out.get(key) ?? new Set<string>();
      ids.add(s.clip.id);
      out.set(key, ids);
    }
    return out;
  });
  /**
   * Where the clips a click or a marquee is about to select were picked (each on its lane's copy of
   * its track), while the selection model takes the click or the marquee; and the clips a marquee
   * found on several lanes, which are selected by id alone, on every copy.
   */
  let picking: Map<string, ClipPick> | undefined;
  let onSeveralLanes: ReadonlySet<string> | undefined;
  const setSelection = (next: Set<string>) => {
    const ids = [...next];
    const picked = new Map([...(picking ?? [])].filter(([id]) => next.has(id)));
    const stale = onSeveralLanes ? ids.filter((id) => onSeveralLanes!.has(id) && selectionPicks().has(id)) : [];
    picking = undefined;
    onSeveralLanes = undefined;
    batch(() => {
      // A pick a clip kept from before goes: selecting the ids without it drops it.
      if (stale.length > 0) editorActions.timeline.setSelectedClipIds(ids.filter((id) => !stale.includes(id)));
      editorActions.timeline.setSelectedClipIds(ids, picked.size > 0 ? picked : undefined);
    });
  };
  /** The background of the lanes: a press there starts a marquee. */
  const isLanesBackground = (e: PointerEvent) => {
    const target = e.target as HTMLElement;
    return (
      target === e.currentTarget ||
      target.classList.contains('timeline__lane') ||
      target.classList.contains('timeline__lanes-inner') ||
      target.classList.contains('timeline__spacer')
    );
  };
  /**
   * The clips a marquee box takes: those drawn in the lanes box it started in that it overlaps,
   * each picked on its lane's copy of its track. A clip it takes on several lanes (copies of one
   * track, or a collaborator's track that reuses its id) is taken by id.
   */
  const clipsInBox = (grid: HTMLElement, box: Rectish): string[] => {
    /** Each clip's pick, or null when it lies on several lanes (or on one whose copy is not known). */
    const found = new Map<string, ClipPick | null>();
    for (const el of grid.querySelectorAll<HTMLElement>('[data-select-id]')) {
      if (!rectsOverlap(el.getBoundingClientRect(), box)) continue;
      const id = el.dataset.selectId!;
      const lane = el.closest('.timeline__lane');
      const drawn = lane ? ctx.drawnTracks.get(lane) : undefined;
      const element = drawn?.copy();
      const pick = drawn && element ? { trackId: drawn.track().id, element } : null;
      const before = found.get(id);
      found.set(id, before === undefined ? pick : before && pick && before.element === pick.element ? before : null);
    }
    const picks = new Map<string, ClipPick>();
    const several = new Set<string>();
    for (const [id, pick] of found) {
      if (pick) picks.set(id, pick);
      else several.add(id);
    }
    picking = picks;
    onSeveralLanes = several;
    return [...found.keys()];
  };
  const selection = createSelectionModel(() => displayOrder(timeline()), selectedIds, setSelection, isLanesBackground, clipsInBox);

  const ctx: TimelineViewContext = {
    fps,
    scale,
    scaleY: () => tl().timelineScaleY,
    contentWidth,
    visibleWidth,
    scrollX,
    viewWindow,
    ghost,
    setGhost,
    dragOverTrack,
    setDragOverTrack,
    selection,
    drawnTracks: new WeakMap(),
    pickClip(clipId, trackId, copy, e) {
      picking = copy ? new Map([[clipId, { trackId, element: copy }]]) : undefined;
      try {
        selection.handleItemClick(clipId, e);
      } finally {
        picking = undefined;
      }
    },
    pressLanes(e) {
      // The marquee keeps the press from focusing the timeline by itself.
      if (isLanesBackground(e)) ctx.focus();
      selection.handleGridPointerDown(e);
    },
    selectedOn: (clipId, trackId, copy) => selectedByCopy().get(copy ?? trackId)?.has(clipId) ?? false,
    selectedClips,
    snapper(excludeIds) {
      const t = timeline();
      if (!tl().snapEnabled || !t) return (frame) => frame;
      const clips = [...t.videoTrack, ...t.audioTrack].flatMap((track) => track.clips);
      const targets = snapTargets(clips, playbackStore.playback.currentFrame, excludeIds);
      return (frame) => snapFrame(frame, targets, snapThreshold(scale(), mirror.project.fps));
    },
    focus: () => root.focus({ preventScroll: true }),
  };

  // One horizontal offset drives the ruler, both lanes boxes and the scroll row.
  const scrollAll = (x: number, from?: HTMLElement) => {
    setScrollX(x);
    for (const box of Object.values(boxes)) if (box && box !== from && box.scrollLeft !== x) box.scrollLeft = x;
  };
  const onScroll = (e: Event) => {
    const el = e.currentTarget as HTMLElement;
    if (el.scrollLeft !== scrollX()) scrollAll(el.scrollLeft, el);
  };
  const onWheel = (e: WheelEvent) => {
    const dx = wheelScrollX(e);
    if (dx === undefined) return;
    e.preventDefault();
    boxes.hscroll?.scrollBy({ left: dx });
  };

  // Following the playhead: when switched on, then on every move of the playhead or zoom while playing.
  const playheadPx = () => frameToPx(playbackStore.playback.currentFrame, fps(), scale());
  const follow = () => {
    const width = boxes.ruler?.clientWidth ?? 0;
    scrollAll(clampScrollX(followOffset(playheadPx(), width), maxScrollX(contentWidth(), width)));
  };
  createEffect(on(() => tl().followPlayhead, (on) => on && follow()));
  createEffect(
    on([playheadPx], () => {
      if (tl().followPlayhead && playbackStore.playback.isPlaying) follow();
    }, { defer: true }),
  );

  const pressDivider = (e: PointerEvent) => {
    const h = split?.clientHeight ?? 0;
    if (h <= 0) return;
    e.preventDefault();
    const y0 = e.clientY;
    const s0 = share();
    setDividerActive(true);
    const move = (ev: PointerEvent) => setShare(dividerShare(s0, ev.clientY - y0, h));
    const up = () => {
      setDividerActive(false);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const keys = keyMap({
    Delete: () => timelineActions.deleteSelection(),
    Backspace: () => timelineActions.deleteSelection(),
    s: () => timelineActions.splitSelection(),
    i: () => void playbackActions.markLoopIn(),
    o: () => void playbackActions.markLoopOut(),
  });

  const hasTracks = () => {
    const t = timeline();
    return !!t && t.videoTrack.length + t.audioTrack.length > 0;
  };

  const pane = (kind: TrackKind) => (
    <TimelineClipsPane
      kind={kind}
      tracks={(kind === 'video' ? timeline()?.videoTrack : timeline()?.audioTrack) ?? []}
      grow={kind === 'video' ? share() : 1 - share()}
      lanesRef={(el) => (boxes[kind] = el)}
      onScroll={onScroll}
      onWheel={onWheel}
    />
  );

  return (
    <TimelineCtx.Provider value={ctx}>
      <div class="timeline" ref={root} {...keys}>
        <TimelineToolbar />
        <MarqueeOverlay rect={selection.marqueeRect} />
        <Show when={hasTracks()} fallback={<div class="timeline__empty">{EMPTY_TIMELINE_TEXT}</div>}>
          <div class="timeline__body">
            <div class="timeline__ruler-row">
              <div class="timeline__header-spacer" />
              <TimelineRuler ref={rulerBox} onScroll={onScroll} />
            </div>
            <div class="timeline__split" ref={split}>
              {pane('video')}
              <div class="timeline__divider" classList={{ 'timeline__divider--active': dividerActive() }} onPointerDown={pressDivider} />
              {pane('audio')}
            </div>
            <div class="timeline__hscroll-row">
              <div class="timeline__header-spacer" />
              <div class="timeline__hscroll-scroll" ref={(el) => (boxes.hscroll = el)} onScroll={onScroll}>
                <div class="timeline__hscroll-content" style={{ width: `${contentWidth()}px` }} />
              </div>
            </div>
            <div class="timeline__overlay">
              <Show when={tl().loopRegion}>
                {(r) => {
                  const span = () =>
                    visibleSpan(
                      frameToPx(r().inFrame, fps(), scale()) - scrollX(),
                      frameToPx(r().outFrame - r().inFrame, fps(), scale()),
                      visibleWidth(),
                    );
                  return <div class="timeline__loop-region-tint" style={{ left: `${span().left}px`, width: `${span().width}px` }} />;
                }}
              </Show>
              <div
                class="timeline__playhead"
                style={{
                  transform: `translateX(${toDevicePixel(visibleSpan(playheadPx() - scrollX(), 0, visibleWidth(), PLAYHEAD_MARGIN).left, window.devicePixelRatio)}px)`,
                }}
              />
            </div>
          </div>
        </Show>
      </div>
    </TimelineCtx.Provider>
  );
}
