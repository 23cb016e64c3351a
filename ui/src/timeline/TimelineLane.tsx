import { Ban, Layers } from 'lucide-solid';
import { createMemo, For, Show } from 'solid-js';
import { shownName } from '../model/shownName';
import type { TimelineTrack } from '../model/types';
import type { TrackKind } from '../store/projectDocs';
import { clipSpanIndex } from './clipSpans';
import { spansInView } from './inView';
import { isTrackLocked, trackElementOf } from './lookups';
import { dragLeaveLane, dragOverLane, dropOnLane } from './pointerEditing';
import { TimelineClip } from './TimelineClip';
import { isLane, useTimeline } from './timelineContext';
import { spanPx, trackHeight } from './viewMetrics';

/**
 * A track's lane: the clips of the track in view, the ghost of a drag over it, and the library
 * drops. `track` is the plain track: a clip an edit left alone keeps its object, and its drawing.
 */
export function TimelineLane(props: { track: TimelineTrack; kind: TrackKind; highlightGroup: number; selectedId: string | undefined }) {
  const ctx = useTimeline();
  const index = createMemo(() => clipSpanIndex(props.track, ctx.fps(), ctx.scale()));
  /** This lane's copy of the track: its document element. */
  const copy = createMemo(() => trackElementOf(props.track));
  const clips = createMemo(() => {
    const { from, to } = ctx.viewWindow();
    const all = props.track.clips;
    return spansInView(index(), from, to).map((i) => all[i]!);
  });
  const ghost = () => {
    const g = ctx.ghost();
    return isLane(g, props.track.id, copy()) ? g! : undefined;
  };
  return (
    <div
      class="timeline__lane"
      classList={{
        'timeline__lane--locked': isTrackLocked(props.track.id),
        'timeline__lane--drag-over': isLane(ctx.dragOverTrack(), props.track.id, copy()),
      }}
      data-track-id={props.track.id}
      ref={(el) => ctx.drawnTracks.set(el, { track: () => props.track, kind: () => props.kind, copy })}
      style={{ height: `${trackHeight(props.kind, ctx.scaleY())}px` }}
      onDragOver={(e) => dragOverLane(ctx, e, props.track.id, copy(), props.kind, props.track.clips)}
      onDragLeave={(e) => dragLeaveLane(ctx, e, props.track.id, copy())}
      onDrop={(e) => dropOnLane(ctx, e, props.track.id, copy())}
    >
      <For each={clips()}>
        {(clip) => (
          <TimelineClip
            clip={clip}
            track={props.track}
            copy={copy()}
            kind={props.kind}
            linkedHighlight={props.highlightGroup !== 0 && clip.groupId === props.highlightGroup && clip.id !== props.selectedId}
          />
        )}
      </For>
      <Show when={ghost()}>
        {(g) => (
          <div
            class={`timeline-clip-ghost timeline-clip-ghost--${g().kind}`}
            classList={{ 'timeline-clip-ghost--invalid': !g().valid }}
            style={{
              left: `${spanPx(g().startFrame, g().durationFrames, ctx.fps(), ctx.scale()).left}px`,
              width: `${spanPx(g().startFrame, g().durationFrames, ctx.fps(), ctx.scale()).width}px`,
            }}
          >
            <Show when={g().kind === 'nested'}>
              <Layers size={11} />
            </Show>
            <span class="timeline-clip-ghost__label" title={shownName(g().label) === g().label ? undefined : g().label}>
              {shownName(g().label)}
            </span>
            <Show when={!g().valid}>
              <Ban size={11} />
            </Show>
          </div>
        )}
      </Show>
    </div>
  );
}
