import {
  FoldVertical,
  Link,
  Magnet,
  Plus,
  Repeat,
  Scissors,
  Target,
  Trash2,
  UnfoldVertical,
  Unlink,
  X,
  ZoomIn,
  ZoomOut,
} from 'lucide-solid';
import { Show, type JSX } from 'solid-js';
import { formatMMSS } from '../panels/timeFormat';
import { editorActions } from '../store/actions/editor';
import { playbackActions } from '../store/actions/playback';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import { playbackStore } from '../store/playback';
import { canLink, canSplit, canUnlink } from './editing';
import { clickButton, useTimeline } from './timelineContext';

function ToolBtn(props: { title: string; onClick: () => void; active?: boolean; disabled?: boolean; children: JSX.Element }) {
  const ctx = useTimeline();
  return (
    <button
      type="button"
      class="timeline__tool-btn"
      classList={{ active: !!props.active }}
      title={props.title}
      disabled={props.disabled}
      onClick={(e) => clickButton(ctx, e, props.onClick)}
    >
      {props.children}
    </button>
  );
}

const Sep = () => <span class="timeline__tool-sep" />;

/** The timeline's buttons: tracks, the selection commands, snapping, the loop, following and zoom. */
export function TimelineToolbar() {
  const ctx = useTimeline();
  const tl = () => editorState.timeline;
  const selected = ctx.selectedClips;
  return (
    <div class="timeline__toolbar">
      <ToolBtn title="Add video track" onClick={() => timelineActions.addTrack('video')}>
        <Plus size={13} /> Video
      </ToolBtn>
      <ToolBtn title="Add audio track" onClick={() => timelineActions.addTrack('audio')}>
        <Plus size={13} /> Audio
      </ToolBtn>
      <Sep />
      <ToolBtn title="Link selected clips" disabled={!canLink(selected())} onClick={timelineActions.linkSelection}>
        <Link size={13} /> Link
      </ToolBtn>
      <ToolBtn title="Unlink selected clips" disabled={!canUnlink(selected())} onClick={timelineActions.unlinkSelection}>
        <Unlink size={13} /> Unlink
      </ToolBtn>
      <ToolBtn
        title="Split selected clips at the playhead (S)"
        disabled={!canSplit(selected(), playbackStore.playback.currentFrame)}
        onClick={timelineActions.splitSelection}
      >
        <Scissors size={13} /> Split
      </ToolBtn>
      <ToolBtn title="Delete selected clips (Delete / Backspace)" disabled={selected().length === 0} onClick={timelineActions.deleteSelection}>
        <Trash2 size={13} /> Delete
      </ToolBtn>
      <Sep />
      <ToolBtn
        title={tl().snapEnabled ? 'Snapping on — click to disable' : 'Snapping off — click to enable'}
        active={tl().snapEnabled}
        onClick={editorActions.timeline.toggleSnap}
      >
        <Magnet size={13} /> Snap
      </ToolBtn>
      <Sep />
      <ToolBtn title="Mark the loop region's start at the playhead (I)" onClick={() => void playbackActions.markLoopIn()}>
        In
      </ToolBtn>
      <ToolBtn title="Mark the loop region's end at the playhead (O)" onClick={() => void playbackActions.markLoopOut()}>
        Out
      </ToolBtn>
      <ToolBtn
        title={
          playbackStore.playback.loop
            ? "Looping on — repeats the marked region (or the whole timeline, if nothing's marked)"
            : 'Loop the marked region during playback'
        }
        active={playbackStore.playback.loop}
        onClick={() => void playbackActions.toggleLoop()}
      >
        <Repeat size={13} />
      </ToolBtn>
      <Show when={tl().loopRegion}>
        <ToolBtn title="Clear the loop region" onClick={() => void playbackActions.clearLoopRegion()}>
          <X size={13} />
        </ToolBtn>
      </Show>
      <Sep />
      <span class="timeline__time">{formatMMSS(playbackStore.playback.currentFrame / ctx.fps())}</span>
      <span class="timeline__tool-spacer" />
      <ToolBtn
        title={tl().followPlayhead ? 'Following the playhead during playback — click to stop' : 'Follow the playhead during playback'}
        active={tl().followPlayhead}
        onClick={editorActions.timeline.toggleFollowPlayhead}
      >
        <Target size={13} />
      </ToolBtn>
      <Sep />
      <ToolBtn title="Shrink tracks" onClick={() => editorActions.timeline.setScaleY(tl().timelineScaleY * 0.8)}>
        <FoldVertical size={13} />
      </ToolBtn>
      <ToolBtn title="Grow tracks" onClick={() => editorActions.timeline.setScaleY(tl().timelineScaleY * 1.25)}>
        <UnfoldVertical size={13} />
      </ToolBtn>
      <Sep />
      <ToolBtn title="Zoom out" onClick={() => editorActions.timeline.setScale(tl().timelineScale * 0.8)}>
        <ZoomOut size={13} />
      </ToolBtn>
      <ToolBtn title="Zoom in" onClick={() => editorActions.timeline.setScale(tl().timelineScale * 1.25)}>
        <ZoomIn size={13} />
      </ToolBtn>
    </div>
  );
}
