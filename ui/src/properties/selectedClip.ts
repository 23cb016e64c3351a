// The one clip the properties panel and the node-graph editor work on: with exactly one clip id
// selected, that clip where it was picked (the copy of its track it was clicked on, where
// collaborators left several), else the first with the id on the active timeline's video tracks,
// then its audio tracks.

import type { Clip, Transform } from '../model/types';
import { clipTransform } from '../timeline/keyframes';
import { selectedClips } from '../timeline/lookups';
import { hasVisual } from '../timeline/clipMeasures';
import { editorState } from '../store/editorState';
import { playbackStore } from '../store/playback';

export interface SelectedClip {
  trackId: string;
  clip: Clip;
  /** The copy of the track the clip lies on (its document element): where its edits go. */
  copy?: object;
}

export function selectedClip(): SelectedClip | undefined {
  if (editorState.timeline.selectedClipIds.length !== 1) return undefined;
  const s = selectedClips()[0];
  return s && { trackId: s.trackId, clip: s.clip, copy: s.copy };
}

/** The transform shown for a clip: the engine's last report, else its own, else the default. */
export function shownTransform(clip: Clip): Transform {
  const reported = playbackStore.activeClips[clip.id]?.transform;
  if (reported) return { ...reported };
  return clipTransform(hasVisual(clip) ? clip : {});
}
