import { createMemo, For, Show, type Accessor } from 'solid-js';
import type { Clip } from '../model/types';
import { createSelectionModel } from '../panels/selectionModel';
import { editorActions } from '../store/actions/editor';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { playbackStore } from '../store/playback';
import type { PlacedSelection } from '../timeline/editing';
import { activePlainTimeline, findAsset, selectedClips } from '../timeline/lookups';
import { frameSize, type Rect } from './gizmoGeometry';
import { TransformGizmo } from './TransformGizmo';
import './properties.css';

interface Entry {
  trackId: string;
  /** The copy of the track (its document element) the clip's edits go to. */
  copy?: object;
  trackIndex: number;
  clip: Clip;
  frameW: number;
  frameH: number;
}

/**
 * The boxes of the clips on screen over the Edit page's preview, one per clip of the active
 * timeline's video tracks that the engine reports at the current frame: a selected clip as it lies
 * where it was picked, another on the first video track that holds it. A later track's box lies
 * above an earlier one's.
 */
export function GizmoLayer(props: { rect: Accessor<Rect | undefined>; containerRect: Accessor<Rect | undefined> }) {
  const entries = createMemo<Entry[]>(() => {
    const t = activePlainTimeline();
    if (!t) return [];
    const out: Entry[] = [];
    // A clip selected by id on several tracks shows as the first of them.
    const picked = new Map<string, PlacedSelection>();
    for (const s of selectedClips()) if (s.kind === 'video' && !picked.has(s.clip.id)) picked.set(s.clip.id, s);
    for (const id of Object.keys(playbackStore.activeClips)) {
      const sel = picked.get(id);
      if (sel) {
        const size = frameSize(findAsset(sel.clip.assetId), mirror.project);
        const trackIndex = t.videoTrack.findIndex((x) => x.clips.includes(sel.clip));
        out.push({ trackId: sel.trackId, copy: sel.copy, trackIndex, clip: sel.clip, frameW: size.width, frameH: size.height });
        continue;
      }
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
                  copy={entry().copy}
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
