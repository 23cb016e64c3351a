// The one clip the properties panel and the node-graph editor work on: with exactly one clip id
// selected, that clip on the active timeline's video tracks, then its audio tracks.

import type { Clip, Transform } from '../model/types';
import { clipTransform } from '../timeline/keyframes';
import { activeTimelineClip } from '../timeline/lookups';
import { hasVisual } from '../timeline/clipMeasures';
import { editorState } from '../store/editorState';
import { playbackStore } from '../store/playback';

export interface SelectedClip {
  trackId: string;
  clip: Clip;
}

export function selectedClip(): SelectedClip | undefined {
  const ids = editorState.timeline.selectedClipIds;
  if (ids.length !== 1) return undefined;
  return activeTimelineClip(ids[0]!);
}

/** The transform shown for a clip: the engine's last report, else its own, else the default. */
export function shownTransform(clip: Clip): Transform {
  const reported = playbackStore.activeClips[clip.id]?.transform;
  if (reported) return { ...reported };
  return clipTransform(hasVisual(clip) ? clip : {});
}
