import { createMemo, createSignal, For, onCleanup, Show, type Accessor } from 'solid-js';
import type { TimelineTrack } from '../model/types';
import { editorState } from '../store/editorState';
import type { TrackKind } from '../store/projectDocs';
import { tracksInView } from './inView';
import { TimelineLane } from './TimelineLane';
import { useTimeline } from './timelineContext';
import { TrackHeader } from './TrackHeader';
import { trackHeight } from './viewMetrics';

/** Tracks drawn beyond those in view, above and below. */
const OVERSCAN_TRACKS = 2;

/**
 * One pane (video or audio): its headers column and its lanes box, scrolling together vertically.
 * The video pane shows its tracks bottom-up (the first next to the divider) and clings to its
 * bottom; the audio pane shows them top-down. Only the tracks in view are drawn, between two
 * spacers that stand for the others; `tracks` are the plain tracks of the active timeline.
 */
export function TimelineClipsPane(props: {
  kind: TrackKind;
  tracks: TimelineTrack[];
  grow: number;
  lanesRef: (el: HTMLDivElement) => void;
  onScroll: (e: Event) => void;
  onWheel: (e: WheelEvent) => void;
}) {
  const ctx = useTimeline();
  let headers!: HTMLDivElement;
  let lanes!: HTMLDivElement;

  // The lanes box's vertical scroll offset and height. The video pane's box lays its content out
  // from the bottom, so its offset is 0 at the bottom and negative above.
  const [scrollTop, setScrollTop] = createSignal(0);
  const [boxHeight, setBoxHeight] = createSignal(0);
  const sizes = new ResizeObserver(() => setBoxHeight(lanes.clientHeight));
  onCleanup(() => sizes.disconnect());

  const count = () => props.tracks.length;
  const height = () => trackHeight(props.kind, ctx.scaleY());
  /** The track shown at place `d` from the top. */
  const trackAt = (d: number): TimelineTrack | undefined =>
    props.kind === 'video' ? props.tracks[props.tracks.length - 1 - d] : props.tracks[d];
  /** How far below the content's top the box's top edge lies. */
  const contentTop = () =>
    props.kind === 'video' ? Math.max(0, count() * height() - boxHeight()) + scrollTop() : scrollTop();
  const shown = createMemo(
    () => tracksInView(count(), height(), contentTop(), boxHeight(), OVERSCAN_TRACKS),
    undefined,
    { equals: (a, b) => a.first === b.first && a.end === b.end },
  );
  const ids = createMemo(() => {
    const { first, end } = shown();
    const out: string[] = [];
    for (let d = first; d < end; d++) out.push(trackAt(d)?.id ?? '');
    return out;
  });
  /**
   * The track drawn at the `i`-th place of those shown. Only a change of the track object (an
   * edit of that track) reaches its header and lane.
   */
  const shownTrack = (i: Accessor<number>) => createMemo(() => trackAt(shown().first + i()));
  const above = () => `${shown().first * height()}px`;
  const below = () => `${Math.max(0, count() - shown().end) * height()}px`;

  // The group whose other members are outlined: that of the one selected clip, when it is linked.
  const highlight = createMemo(() => {
    const ids = editorState.timeline.selectedClipIds;
    if (ids.length !== 1) return { group: 0, id: undefined };
    const one = ctx.selectedClips()[0];
    return { group: one?.clip.groupId ?? 0, id: ids[0] };
  });

  const syncFromLanes = (e: Event) => {
    if (headers.scrollTop !== lanes.scrollTop) headers.scrollTop = lanes.scrollTop;
    setScrollTop(lanes.scrollTop);
    props.onScroll(e);
  };
  const syncFromHeaders = () => {
    if (lanes.scrollTop !== headers.scrollTop) lanes.scrollTop = headers.scrollTop;
  };

  return (
    <div class={`timeline__pane timeline__pane--${props.kind}`} style={{ 'flex-grow': props.grow }} onWheel={(e) => props.onWheel(e)}>
      <div class="timeline__headers" ref={headers} onScroll={syncFromHeaders}>
        <div class="timeline__headers-inner">
          <div class="timeline__spacer" style={{ height: above() }} />
          <For each={ids()}>
            {(_id, i) => {
              const shownAt = shownTrack(i);
              return <Show when={shownAt()}>{(track) => <TrackHeader track={track()} kind={props.kind} />}</Show>;
            }}
          </For>
          <div class="timeline__spacer" style={{ height: below() }} />
        </div>
      </div>
      <div
        class="timeline__lanes"
        ref={(el) => {
          lanes = el;
          sizes.observe(el);
          props.lanesRef(el);
        }}
        onScroll={syncFromLanes}
        onPointerDown={(e) => ctx.pressLanes(e)}
      >
        <div class="timeline__lanes-inner" style={{ width: `${ctx.contentWidth()}px` }}>
          <div class="timeline__spacer" style={{ height: above() }} />
          <For each={ids()}>
            {(_id, i) => {
              const shownAt = shownTrack(i);
              return (
                <Show when={shownAt()}>
                  {(track) => (
                    <TimelineLane track={track()} kind={props.kind} highlightGroup={highlight().group} selectedId={highlight().id} />
                  )}
                </Show>
              );
            }}
          </For>
          <div class="timeline__spacer" style={{ height: below() }} />
        </div>
      </div>
    </div>
  );
}
