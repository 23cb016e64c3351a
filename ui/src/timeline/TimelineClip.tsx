import { Layers, Link } from 'lucide-solid';
import { createMemo, For, Show } from 'solid-js';
import type { Clip, TimelineTrack } from '../model/types';
import { playbackActions } from '../store/actions/playback';
import { timelineActions } from '../store/actions/timeline';
import type { TrackKind } from '../store/projectDocs';
import { shownName } from '../model/shownName';
import { clipDisplayName } from './clipDisplayName';
import { clipLength, clipStart, isNestedClip } from './clipMeasures';
import { findAsset } from './lookups';
import { pressClip, pressTrim } from './pointerEditing';
import { useTimeline } from './timelineContext';
import { marksInView } from './inView';
import { keyframeMarkPercent, markFramesOf, spanPx } from './viewMetrics';

/**
 * One clip on its lane: thumbnail, name, trim handles and, on video tracks, the keyframe marks
 * in view. `clip` is the plain clip, replaced whole by an edit; `track` the lane's plain track and
 * `copy` its document element (which copy of the track, where collaborators left several).
 */
export function TimelineClip(props: { clip: Clip; track: TimelineTrack; copy: object | undefined; kind: TrackKind; linkedHighlight: boolean }) {
  const ctx = useTimeline();
  const nested = () => isNestedClip(props.clip);
  const name = () => clipDisplayName(props.clip);
  const thumbnail = () => (nested() ? undefined : findAsset(props.clip.assetId)?.thumbnail);
  const stop = (e: Event) => e.stopPropagation();
  const span = createMemo(() => spanPx(clipStart(props.clip), clipLength(props.clip), ctx.fps(), ctx.scale()));
  const marks = createMemo(() => {
    if (props.kind !== 'video') return [];
    const { from, to } = ctx.viewWindow();
    const { left, width } = span();
    return marksInView(markFramesOf(props.clip), left, width, clipLength(props.clip), from, to);
  });
  return (
    <div
      class={`timeline-clip timeline-clip--${props.kind}`}
      classList={{
        'timeline-clip--nested': nested(),
        active: ctx.selectedOn(props.clip.id, props.track.id, props.copy),
        'timeline-clip--linked-highlight': props.linkedHighlight,
      }}
      data-select-id={props.clip.id}
      style={{ left: `${span().left}px`, width: `${span().width}px` }}
      onPointerDown={(e) => pressClip(ctx, e, props.track, props.kind, props.clip)}
      onDblClick={() => timelineActions.openNestedTimeline(props.clip)}
    >
      <Show when={thumbnail()}>{(src) => <div class="timeline-clip__thumb" style={{ 'background-image': `url("${src()}")` }} />}</Show>
      <div class="timeline-clip__scrim" />
      <Show when={!nested()}>
        <div class="timeline-clip__trim timeline-clip__trim--in" onPointerDown={(e) => pressTrim(ctx, e, props.track, props.clip, 'in')} />
      </Show>
      <div class="timeline-clip__label">
        <Show when={nested()}>
          <Layers size={11} />
        </Show>
        <span class="timeline-clip__name" title={shownName(name()) === name() ? undefined : name()}>
          {shownName(name())}
        </span>
        <Show when={props.clip.groupId !== 0}>
          <Link size={10} class="timeline-clip__link" />
        </Show>
      </div>
      <Show when={!nested()}>
        <div class="timeline-clip__trim timeline-clip__trim--out" onPointerDown={(e) => pressTrim(ctx, e, props.track, props.clip, 'out')} />
      </Show>
      <Show when={props.kind === 'video'}>
        <div class="timeline-clip__keyframes">
          <For each={marks()}>
            {(frame) => (
              <div
                class="timeline-clip__keyframe"
                title="Click to jump here · right-click to delete"
                style={{ left: `${keyframeMarkPercent(frame, props.clip)}%` }}
                onPointerDown={stop}
                onClick={(e) => {
                  e.stopPropagation();
                  void playbackActions.seekTo(clipStart(props.clip) + frame);
                }}
                onContextMenu={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  timelineActions.removeKeyframesAt(props.track.id, props.clip.id, frame, props.copy);
                }}
              />
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}
