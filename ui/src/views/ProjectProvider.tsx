// The root of the interface: switches and attaches the project documents and pushes every part
// of the mirror to the engine, whole, whenever anything inside it changes.

import { createEffect, onCleanup, untrack, type ParentProps } from 'solid-js';
import * as engine from '../engine/commands';
import { enqueuePush, snapshot } from '../engine/pushQueue';
import { playbackActions } from '../store/actions/playback';
import { attachDocs } from '../store/attachDocs';
import { editorState, switchEditorState } from '../store/editorState';
import { shownGraphs } from '../store/graphPicks';
import { mirror, plainMediaPool, plainTimelines, resetMirror } from '../store/mirror';
import { playbackStore } from '../store/playback';
import { openDocs, openDocsSignal } from '../store/projectDocs';
import { currentDocName, takeFirstOpening } from '../store/projectList';
import { settings } from '../store/settings';
import { audioStatesForEngine, videoStatesForEngine } from '../store/trackUiStates';
import { socketUrlOf } from '../sync/connection';
import { BackgroundTaskPopup } from './BackgroundTaskPopup';

const logFailure = (cmd: string) => (e: unknown) => console.error(`${cmd} failed:`, e);

/** Stops a playback and puts the playhead on frame 0, unless it stands there already. */
function startAtFirstFrame(): void {
  const { currentFrame, isPlaying } = playbackStore.playback;
  if (currentFrame !== 0 || isPlaying) void playbackActions.seekTo(0);
}

export function ProjectProvider(props: ParentProps) {
  // Document switch.
  createEffect(() => {
    const name = currentDocName();
    if (untrack(openDocsSignal)?.docName !== name) {
      switchEditorState(name);
      openDocs(name);
      // A new project starts at its first frame, not where the last one's playhead stood.
      if (takeFirstOpening(name)) untrack(startAtFirstFrame);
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

  // Connection: follows the open documents, the sign-in token and the project's cloud id.
  createEffect(() => {
    const docs = openDocsSignal();
    socketUrlOf(docs?.docName ?? '');
    untrack(() => docs?.refreshConnection());
  });

  // Pushes, in the engine's order. Each reads its whole value (so any change inside it sends it
  // again) and the open documents (so a project switch sends every part anew). The large parts
  // are read in their plain form, which follows every write of them (store/mirror.ts).
  const push = (rank: number, cmd: string, build: () => () => Promise<unknown>) =>
    createEffect(() => {
      openDocsSignal();
      const send = build();
      enqueuePush(rank, () => void send().catch(logFailure(cmd)));
    });
  push(0, 'update_project', () => {
    const v = snapshot(mirror.project);
    return () => engine.updateProject(v);
  });
  // The canvas the engine fits each clip into as it draws the playhead's frame: the size that the
  // timelines carry (and so the frames the engine composites ahead of the playhead) and that the
  // preview box and the transform handles take. Sent at each open and whenever the project's width
  // or height change, here or in a collaborator's edit.
  push(1, 'set_project_size', () => {
    const { width, height } = mirror.project;
    return () => engine.setProjectSize(width, height);
  });
  push(2, 'update_media_pool', () => {
    const v = plainMediaPool();
    return () => engine.updateMediaPool(v);
  });
  // The engine looks up each clip's asset in the media pool it holds, and reports an asset it
  // cannot find. The shared document often loads before the local one, so until the media pool of
  // the open documents has loaded (and been pushed), the engine is sent no timeline at all.
  push(3, 'update_timelines', () => {
    const v = openDocsSignal()?.localSettled() ? plainTimelines() : [];
    return () => engine.updateTimelines(v);
  });
  // One record of each graph: the one the page shows, where collaborators left several.
  push(4, 'update_node_graphs', () => {
    const v = shownGraphs();
    return () => engine.updateNodeGraphs(v);
  });
  push(5, 'update_video_track_ui_state', () => {
    // A change of the states replaces the map (trackUiStates.ts), which is read here.
    const v = videoStatesForEngine(editorState.timeline.videoTrackUiState);
    return () => engine.updateVideoTrackUiState(v);
  });
  push(6, 'update_audio_track_ui_state', () => {
    const v = audioStatesForEngine(editorState.timeline.audioTrackUiState);
    return () => engine.updateAudioTrackUiState(v);
  });

  // The loop region shown by the page reaches the engine at start and after each project switch;
  // later changes are sent by the playback actions.
  createEffect(() => {
    openDocsSignal();
    const region = untrack(() => snapshot(editorState.timeline.loopRegion));
    enqueuePush(7, () => void engine.setLoopRegion(region).catch(logFailure('set_loop_region')));
  });

  // Budget push, at start and whenever the setting changes; a rejection is ignored.
  createEffect(() => {
    const mb = settings.frameCacheBudgetMb;
    enqueuePush(8, () => void engine.updateFrameCacheBudget(mb).catch(() => {}));
  });

  return (
    <>
      {props.children}
      <BackgroundTaskPopup />
    </>
  );
}
