import { FastForward, Pause, Play, Rewind } from 'lucide-solid';
import { Show } from 'solid-js';
import { formatMMSS } from '../panels/timeFormat';
import { playbackActions } from '../store/actions/playback';
import { mirror, timelineFrames } from '../store/mirror';
import { playbackStore } from '../store/playback';
import { activeTimeline } from './lookups';
import { viewFps } from './viewMetrics';

/** The transport under the Edit page's preview: back, play or pause, forward, and the times. */
export function PlaybackTransport() {
  const fps = () => viewFps(mirror.project.fps);
  const duration = () => {
    const t = activeTimeline();
    return t ? timelineFrames(t.id) / fps() : 0;
  };
  const playing = () => playbackStore.playback.isPlaying;
  return (
    <div class="playback-transport">
      <button type="button" class="playback-transport__btn" title="Back 1 second" onClick={() => void playbackActions.stepSeconds(-1)}>
        <Rewind size={14} />
      </button>
      <button
        type="button"
        class="playback-transport__btn playback-transport__btn--play"
        title={playing() ? 'Pause' : 'Play'}
        onClick={() => void playbackActions.toggle()}
      >
        <Show when={playing()} fallback={<Play size={16} />}>
          <Pause size={16} />
        </Show>
      </button>
      <button type="button" class="playback-transport__btn" title="Forward 1 second" onClick={() => void playbackActions.stepSeconds(1)}>
        <FastForward size={14} />
      </button>
      <span class="playback-transport__time">
        {formatMMSS(playbackStore.playback.currentFrame / fps())} / {formatMMSS(duration())}
      </span>
    </div>
  );
}
