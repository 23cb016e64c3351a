import { Scissors, TriangleAlert, X } from 'lucide-solid';
import { Show } from 'solid-js';
import { formatMMSS } from '../panels/timeFormat';
import { clipCreatorLabel, clipFormValid, saveClip } from './clipCreator';
import { usePreviewSession } from './PreviewSessionProvider';

// Under the media panel's grid: names the marked range and adds it to the library, or saves the
// changes of the library clip being edited.
export function ClipCreator() {
  const session = usePreviewSession();
  const editing = () => session.editingClipId() !== null;
  const valid = () =>
    clipFormValid({
      asset: session.selectedAsset(),
      editing: editing(),
      inPoint: session.inPoint(),
      outPoint: session.outPoint(),
      name: session.clipName(),
    });

  return (
    <div class="media__clip-creator">
      <div class="media__clip-creator-header">
        <Scissors size={12} />
        <span class="media__clip-creator-label">{clipCreatorLabel(session.selectedAsset(), editing())}</span>
        <Show when={editing()}>
          <button type="button" class="media__clip-creator-close" title="Cancel edit" onClick={() => session.closeClipEditor()}>
            <X size={12} />
          </button>
        </Show>
      </div>
      <Show when={editing() && session.selectedAsset() === null}>
        <div class="media__clip-offline-note">
          <TriangleAlert size={12} />
          <span>Source media offline — trimming is unavailable, but the name and description can still be edited.</span>
        </div>
      </Show>
      <input
        type="text"
        class="media__clip-name"
        placeholder="Clip name"
        value={session.clipName()}
        onInput={(e) => session.setClipName(e.currentTarget.value)}
      />
      <textarea
        class="media__clip-description"
        rows={2}
        placeholder="Description (optional)"
        value={session.clipDescription()}
        onInput={(e) => session.setClipDescription(e.currentTarget.value)}
      />
      <div class="media__clip-range-labels">
        <span>{formatMMSS(session.inPoint())}</span>
        <span class="media__clip-duration">{formatMMSS(session.outPoint() - session.inPoint())}</span>
        <span>{formatMMSS(session.outPoint())}</span>
      </div>
      <button type="button" class="media__clip-create-btn" disabled={!valid()} onClick={() => saveClip(session)}>
        {editing() ? 'Save changes' : 'Add to Library'}
      </button>
    </div>
  );
}
