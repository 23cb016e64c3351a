import { createMemo, For } from 'solid-js';
import type { TimelineTrack } from '../model/types';
import { editorState } from '../store/editorState';
import type { TrackKind } from '../store/projectDocs';
import { selectedClipsOf } from './editing';
import { activeTimeline } from './lookups';
import { TimelineLane } from './TimelineLane';
import { useTimeline } from './timelineContext';
import { TrackHeader } from './TrackHeader';

/**
 * One pane (video or audio): its headers column and its lanes box, scrolling together vertically.
 * The video pane shows its tracks bottom-up (the first next to the divider) and clings to its
 * bottom; the audio pane shows them top-down.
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
  const ordered = () => (props.kind === 'video' ? [...props.tracks].reverse() : props.tracks);

  // The group whose other members are outlined: that of the one selected clip, when it is linked.
  const highlight = createMemo(() => {
    const ids = editorState.timeline.selectedClipIds;
    if (ids.length !== 1) return { group: 0, id: undefined };
    const one = selectedClipsOf(activeTimeline(), ids)[0];
    return { group: one?.clip.groupId ?? 0, id: ids[0] };
  });

  const syncFromLanes = (e: Event) => {
    if (headers.scrollTop !== lanes.scrollTop) headers.scrollTop = lanes.scrollTop;
    props.onScroll(e);
  };
  const syncFromHeaders = () => {
    if (lanes.scrollTop !== headers.scrollTop) lanes.scrollTop = headers.scrollTop;
  };

  return (
    <div class={`timeline__pane timeline__pane--${props.kind}`} style={{ 'flex-grow': props.grow }} onWheel={(e) => props.onWheel(e)}>
      <div class="timeline__headers" ref={headers} onScroll={syncFromHeaders}>
        <div class="timeline__headers-inner">
          <For each={ordered()}>{(track) => <TrackHeader track={track} kind={props.kind} />}</For>
        </div>
      </div>
      <div
        class="timeline__lanes"
        ref={(el) => {
          lanes = el;
          props.lanesRef(el);
        }}
        onScroll={syncFromLanes}
        onPointerDown={(e) => ctx.selection.handleGridPointerDown(e)}
      >
        <div class="timeline__lanes-inner" style={{ width: `${ctx.contentWidth()}px` }}>
          <For each={ordered()}>
            {(track) => (
              <TimelineLane track={track} kind={props.kind} highlightGroup={highlight().group} selectedId={highlight().id} />
            )}
          </For>
        </div>
      </div>
    </div>
  );
}
