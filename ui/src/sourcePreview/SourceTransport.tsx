import { Pause, Play } from 'lucide-solid';
import { Show } from 'solid-js';
import { formatMMSS } from '../panels/timeFormat';
import { usePreviewSession } from './PreviewSessionProvider';
import { RangeTimeline } from './RangeTimeline';

// Under the preview on the Media page, while an asset is selected: play, the playhead time, the
// range timeline and the source's length.
export function SourceTransport() {
  const session = usePreviewSession();
  return (
    <Show when={session.selectedAsset()}>
      {(asset) => (
        <div class="preview-transport">
          <button
            type="button"
            class="preview-transport__play-btn"
            title={session.isPlaying() ? 'Pause' : 'Play'}
            disabled={!asset().path || asset().type === 'image'}
            onClick={() => session.togglePlay()}
          >
            <Show when={session.isPlaying()} fallback={<Play size={14} />}>
              <Pause size={14} />
            </Show>
          </button>
          <span class="preview-transport__time">{formatMMSS(session.previewTime())}</span>
          <RangeTimeline
            duration={asset().duration}
            inPoint={session.inPoint()}
            outPoint={session.outPoint()}
            playhead={session.previewTime()}
            onChange={session.setTrimRange}
            onScrub={session.scrubPreview}
          />
          <span class="preview-transport__time">{formatMMSS(asset().duration)}</span>
        </div>
      )}
    </Show>
  );
}
