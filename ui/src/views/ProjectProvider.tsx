// The root of the interface: switches and attaches the project documents and pushes every part
// of the mirror to the engine, whole, whenever anything inside it changes.

import { createEffect, onCleanup, untrack, type ParentProps } from 'solid-js';
import * as engine from '../engine/commands';
import { attachDocs } from '../store/attachDocs';
import { editorState, switchEditorState } from '../store/editorState';
import { mirror, resetMirror } from '../store/mirror';
import { openDocs, openDocsSignal } from '../store/projectDocs';
import { currentDocName } from '../store/projectList';
import { settings } from '../store/settings';
import { audioStatesForEngine, videoStatesForEngine } from '../store/trackUiStates';
import { BackgroundTaskPopup } from './BackgroundTaskPopup';

const logFailure = (cmd: string) => (e: unknown) => console.error(`${cmd} failed:`, e);

export function ProjectProvider(props: ParentProps) {
  // Document switch.
  createEffect(() => {
    const name = currentDocName();
    if (untrack(openDocsSignal)?.docName !== name) {
      switchEditorState(name);
      openDocs(name);
    }
  });

  // Attach: the previous documents are detached and destroyed by the clean-up.
  createEffect(() => {
    const docs = openDocsSignal();
    if (!docs) return;
    const detach = untrack(() => {
      resetMirror();
      return attachDocs(docs);
    });
    onCleanup(detach);
  });

  createEffect(() => void engine.updateProject(mirror.project).catch(logFailure('update_project')));
  createEffect(
    () => void engine.updateMediaPool(mirror.mediaPool).catch(logFailure('update_media_pool')),
  );
  createEffect(
    () => void engine.updateTimelines(mirror.timelines).catch(logFailure('update_timelines')),
  );
  createEffect(
    () => void engine.updateNodeGraphs(mirror.nodeGraphs).catch(logFailure('update_node_graphs')),
  );
  createEffect(
    () =>
      void engine
        .updateVideoTrackUiState(videoStatesForEngine(editorState.timeline.videoTrackUiState))
        .catch(logFailure('update_video_track_ui_state')),
  );
  createEffect(
    () =>
      void engine
        .updateAudioTrackUiState(audioStatesForEngine(editorState.timeline.audioTrackUiState))
        .catch(logFailure('update_audio_track_ui_state')),
  );

  // The loop region shown by the page reaches the engine at start and after each project switch;
  // later changes are sent by the playback actions.
  createEffect(() => {
    openDocsSignal();
    const region = untrack(() => editorState.timeline.loopRegion);
    void engine
      .setLoopRegion(region ? { inFrame: region.inFrame, outFrame: region.outFrame } : null)
      .catch(logFailure('set_loop_region'));
  });

  // Budget push: a rejection is ignored.
  createEffect(() => void engine.updateFrameCacheBudget(settings.frameCacheBudgetMb).catch(() => {}));

  return (
    <>
      {props.children}
      <BackgroundTaskPopup />
    </>
  );
}
