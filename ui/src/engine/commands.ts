// One thin wrapper per engine command. Each sends one JSON object of the listed keys through the
// bridge and returns the bridge's promise. Integer fields are rounded on the way out (see
// wholeNumbers.ts). These are the only engine commands the page sends.

import { invoke, invokeJson } from '../bridge';
import { flushPushes } from './pushQueue';
import { mediaPoolForm, nodeGraphsForm, timelinesForm } from './pushForms';
import type {
  LoopRegion,
  MediaPool,
  NodeGraph,
  ProbedMedia,
  ProjectRecord,
  ThumbnailResult,
  Timeline,
} from '../model/types';
import { whole, wholeProject, wholeRegion } from './wholeNumbers';

type Rec = Record<string, unknown>;

/** Sends a command that is not a state push after every push queued before it. */
function afterPushes<T = unknown>(cmd: string, args?: Rec): Promise<T> {
  flushPushes();
  return invoke<T>(cmd, args);
}

export interface VideoTrackUiStates {
  [trackId: string]: { visible: boolean; solo: boolean };
}
export interface AudioTrackUiStates {
  [trackId: string]: { muted: boolean; solo: boolean };
}

export const waitForBackendReady = () => invoke<null>('wait_for_backend_ready');

export const updateProject = (project: ProjectRecord) =>
  invoke('update_project', { project: wholeProject(project as unknown as Rec) });

/**
 * A push of one large part, in the JSON form that `form` makes of it element by element
 * (pushForms.ts): the elements given must not be changed afterwards. A value that JSON cannot
 * take rejects, as `invoke` does.
 */
function pushPart(cmd: string, key: string, form: () => unknown): Promise<unknown> {
  let value: unknown;
  try {
    value = form();
  } catch (e) {
    return Promise.reject(String(e));
  }
  return invokeJson(cmd, { [key]: value });
}

/** The project canvas, in which the engine fits every clip when it draws the playhead's frame. */
export const setProjectSize = (width: number, height: number) =>
  invoke('set_project_size', { width: whole(width), height: whole(height) });

export const updateMediaPool = (mediaPool: MediaPool) =>
  pushPart('update_media_pool', 'mediaPool', () => mediaPoolForm(mediaPool as unknown as Rec));

export const updateTimelines = (timelines: Timeline[]) =>
  pushPart('update_timelines', 'timelines', () => timelinesForm(timelines));

export const updateNodeGraphs = (nodeGraphs: NodeGraph[]) =>
  pushPart('update_node_graphs', 'nodeGraphs', () => nodeGraphsForm(nodeGraphs));

export const updateVideoTrackUiState = (states: VideoTrackUiStates) =>
  invoke('update_video_track_ui_state', { states });

export const updateAudioTrackUiState = (states: AudioTrackUiStates) =>
  invoke('update_audio_track_ui_state', { states });

export const updateFrameCacheBudget = (mb: number) =>
  invoke('update_frame_cache_budget', { mb: whole(mb) });

export const importPaths = (paths: string[]) => invoke<ProbedMedia[]>('import_paths', { paths });

export const generateThumbnail = (
  path: string,
  atSeconds: number | null = null,
  durationSeconds: number | null = null,
) => invoke<ThumbnailResult>('generate_thumbnail', { path, atSeconds, durationSeconds });

export const previewSeek = (path: string, seconds: number) =>
  afterPushes('preview_seek', { path, seconds });

export const previewPlay = (path: string, startSeconds: number, endSeconds: number) =>
  afterPushes('preview_play', { path, startSeconds, endSeconds });

export const previewPause = () => afterPushes('preview_pause');

export const recompileNodeGraph = (graph: NodeGraph) => afterPushes('recompile_node_graph', { graph });

export const seekTo = (frame: number) => afterPushes('seek_to', { frame: whole(frame) });

export const startPlayback = () => afterPushes('start_playback');

export const stopPlayback = () => afterPushes('stop_playback');

export const setLoopEnabled = (enabled: boolean) => afterPushes('set_loop_enabled', { enabled });

export const setLoopRegion = (region: LoopRegion | null) =>
  afterPushes('set_loop_region', { region: wholeRegion(region as Rec | null) });

export const setPreviewRect = (x: number, y: number, width: number, height: number) =>
  afterPushes('set_preview_rect', { x, y, width, height });

export const clearPreview = () => afterPushes('clear_preview');
