// The page-wide action object: the only way views change the project and the interface state.
// The groups of media pool, library, timeline, playback and node graphs join it as they are built.

import { editorActions } from './editor';
import { libraryActions } from './library';
import { mediaPoolActions } from './mediaPool';
import { nodeGraphActions } from './nodeGraph';
import { paramActions } from './param';
import { playbackActions } from './playback';
import { projectActions } from './project';
import { timelineActions } from './timeline';

export const actions = {
  project: projectActions,
  mediaPool: mediaPoolActions,
  library: libraryActions,
  timeline: timelineActions,
  playback: playbackActions,
  editor: editorActions,
  param: paramActions,
  nodeGraph: nodeGraphActions,
};
