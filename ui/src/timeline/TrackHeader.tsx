import { Eye, EyeOff, Focus, Headphones, Lock, LockOpen, Music, Trash2, Video, Volume2, VolumeX } from 'lucide-solid';
import { Show } from 'solid-js';
import { shownName } from '../model/shownName';
import type { TimelineTrack } from '../model/types';
import { editorActions } from '../store/actions/editor';
import { timelineActions } from '../store/actions/timeline';
import type { TrackKind } from '../store/projectDocs';
import { audioTrackUi, isTrackLocked, trackElementOf, videoTrackUi } from './lookups';
import { clickButton, useTimeline } from './timelineContext';
import { trackHeight } from './viewMetrics';

function HeaderBtn(props: { title: string; active: boolean; onClick: () => void; children: import('solid-js').JSX.Element }) {
  const ctx = useTimeline();
  return (
    <button
      type="button"
      class="timeline__track-btn"
      classList={{ active: props.active }}
      title={props.title}
      onClick={(e) => clickButton(ctx, e, props.onClick)}
    >
      {props.children}
    </button>
  );
}

/** A track's name, its lock, mute or visibility, solo and remove buttons. */
export function TrackHeader(props: { track: TimelineTrack; kind: TrackKind }) {
  const ctx = useTimeline();
  const id = () => props.track.id;
  const locked = () => isTrackLocked(id());
  const ui = () => editorActions.timeline;
  return (
    <div
      class="timeline__track-header"
      data-track-id={id()}
      // A drag over the header aims at its track's copy; found in the document only then.
      ref={(el) => ctx.drawnTracks.set(el, { track: () => props.track, kind: () => props.kind, copy: () => trackElementOf(props.track) })}
      style={{ height: `${trackHeight(props.kind, ctx.scaleY())}px` }}
    >
      <span class="timeline__track-icon">{props.kind === 'video' ? <Video size={13} /> : <Music size={13} />}</span>
      <span class="timeline__track-name" title={shownName(props.track.name) === props.track.name ? undefined : props.track.name}>
        {shownName(props.track.name)}
      </span>
      <HeaderBtn title={locked() ? 'Unlock track' : 'Lock track'} active={locked()} onClick={() => ui().toggleTrackLock(id(), props.kind)}>
        {locked() ? <Lock size={12} /> : <LockOpen size={12} />}
      </HeaderBtn>
      <Show
        when={props.kind === 'audio'}
        fallback={
          <>
            <HeaderBtn
              title={videoTrackUi(id()).visible ? 'Hide track' : 'Show track'}
              active={!videoTrackUi(id()).visible}
              onClick={() => ui().toggleTrackVisibility(id())}
            >
              {videoTrackUi(id()).visible ? <Eye size={12} /> : <EyeOff size={12} />}
            </HeaderBtn>
            <HeaderBtn
              title={videoTrackUi(id()).solo ? 'Unsolo track' : 'Solo track'}
              active={videoTrackUi(id()).solo}
              onClick={() => ui().toggleTrackVideoSolo(id())}
            >
              <Focus size={12} />
            </HeaderBtn>
          </>
        }
      >
        <HeaderBtn
          title={audioTrackUi(id()).muted ? 'Unmute track' : 'Mute track'}
          active={audioTrackUi(id()).muted}
          onClick={() => ui().toggleTrackMute(id())}
        >
          {audioTrackUi(id()).muted ? <VolumeX size={12} /> : <Volume2 size={12} />}
        </HeaderBtn>
        <HeaderBtn
          title={audioTrackUi(id()).solo ? 'Unsolo track' : 'Solo track'}
          active={audioTrackUi(id()).solo}
          onClick={() => ui().toggleTrackSolo(id())}
        >
          <Headphones size={12} />
        </HeaderBtn>
      </Show>
      <HeaderBtn title="Remove track" active={false} onClick={() => timelineActions.removeTrack(id())}>
        <Trash2 size={12} />
      </HeaderBtn>
    </div>
  );
}
