import { createMemo, For, Show, type Accessor } from 'solid-js';
import type { Clip } from '../model/types';
import { createSelectionModel } from '../panels/selectionModel';
import { editorActions } from '../store/actions/editor';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { playbackStore } from '../store/playback';
import { activeTimeline, findAsset } from '../timeline/lookups';
import { frameSize, type Rect } from './gizmoGeometry';
import { TransformGizmo } from './TransformGizmo';
import './properties.css';

interface Entry {
  trackId: string;
  trackIndex: number;
  clip: Clip;
  frameW: number;
  frameH: number;
}

/**
 * The boxes of the clips on screen over the Edit page's preview, one per clip of the active
 * timeline's video tracks that the engine reports at the current frame. A later track's box lies
 * above an earlier one's.
 */
export function GizmoLayer(props: { rect: Accessor<Rect | undefined>; containerRect: Accessor<Rect | undefined> }) {
  const entries = createMemo<Entry[]>(() => {
    const t = activeTimeline();
    if (!t) return [];
    const out: Entry[] = [];
    for (const id of Object.keys(playbackStore.activeClips)) {
      for (let i = 0; i < t.videoTrack.length; i++) {
        const clip = t.videoTrack[i]!.clips.find((c) => c.id === id);
        if (!clip) continue;
        const size = frameSize(findAsset(clip.assetId), mirror.project);
        out.push({ trackId: t.videoTrack[i]!.id, trackIndex: i, clip, frameW: size.width, frameH: size.height });
        break;
      }
    }
    return out.sort((a, b) => b.trackIndex - a.trackIndex);
  });

  const selection = createSelectionModel(
    () => entries().map((e) => e.clip.id),
    () => new Set(editorState.timeline.selectedClipIds),
    (next) => editorActions.timeline.setSelectedClipIds([...next]),
  );

  const onLayerDown = (e: PointerEvent) => {
    if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;
    editorActions.timeline.clearSelection();
  };

  return (
    <Show when={editorState.activePage === 'edit'}>
      <div class="gizmo-layer" onPointerDown={onLayerDown}>
        {/* Keyed by clip id, so a gizmo (and a drag's live values) outlives edits of its clip. */}
        <For each={[...entries()].reverse().map((e) => e.clip.id)}>
          {(id) => (
            <Show when={entries().find((e) => e.clip.id === id)}>
              {(entry) => (
                <TransformGizmo
                  rect={props.rect}
                  containerRect={props.containerRect}
                  trackId={entry().trackId}
                  clip={entry().clip}
                  frameW={entry().frameW}
                  frameH={entry().frameH}
                  selected={selection.isSelected(id)}
                  onSelect={(e) => selection.handleItemClick(id, e)}
                />
              )}
            </Show>
          )}
        </For>
      </div>
    </Show>
  );
}
