// The page-wide action object: the only way views change the project and the interface state.
// The groups of media pool, library, timeline, playback and node graphs join it as they are built.

import { editorActions } from './editor';
import { paramActions } from './param';
import { projectActions } from './project';

export const actions = {
  project: projectActions,
  editor: editorActions,
  param: paramActions,
};
