// The track UI states as the engine reads them, derived from EditorState at push time. The
// page-only `locked` field is left out; only tracks that have an entry appear.

import type { AudioTrackUiStates, VideoTrackUiStates } from '../engine/commands';
import type { AudioTrackUi, VideoTrackUi } from './editorState';

export function videoStatesForEngine(map: Record<string, VideoTrackUi>): VideoTrackUiStates {
  const out: VideoTrackUiStates = {};
  for (const [id, s] of Object.entries(map)) out[id] = { visible: s.visible, solo: s.solo };
  return out;
}

export function audioStatesForEngine(map: Record<string, AudioTrackUi>): AudioTrackUiStates {
  const out: AudioTrackUiStates = {};
  for (const [id, s] of Object.entries(map)) out[id] = { muted: s.muted, solo: s.solo };
  return out;
}
