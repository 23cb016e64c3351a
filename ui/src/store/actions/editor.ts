// The `editor` action group: every change of EditorState goes through here and is saved whole
// under the open document's key.

import { batch } from 'solid-js';
import { produce, unwrap } from 'solid-js/store';
import {
  defaultAudioTrackUi,
  defaultVideoTrackUi,
  editorState,
  loopRegionOf,
  saveEditorState,
  SCALE_MAX,
  SCALE_MIN,
  SCALE_Y_MAX,
  SCALE_Y_MIN,
  setEditorState,
  type EditorState,
  type PageId,
  type TimelineUiState,
} from '../editorState';
import { withPick, type RecordPick } from '../../nodeEditor/graphRecords';
import { keepPicks, type ClipPick } from '../selectionPicks';
import { trackStateOf, withoutTrackState, withTrackState } from '../trackUiStates';

const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

function change(fn: (s: EditorState) => void): void {
  setEditorState(produce(fn));
  saveEditorState();
}

const tl = (fn: (t: TimelineUiState) => void) => change((s) => fn(s.timeline));

function toggleAudio(trackId: string, field: 'locked' | 'muted' | 'solo'): void {
  tl((t) => {
    const entry = { ...defaultAudioTrackUi(), ...trackStateOf(t.audioTrackUiState, trackId) };
    entry[field] = !entry[field];
    t.audioTrackUiState = withTrackState(t.audioTrackUiState, trackId, entry);
  });
}

function toggleVideo(trackId: string, field: 'locked' | 'visible' | 'solo'): void {
  tl((t) => {
    const entry = { ...defaultVideoTrackUi(), ...trackStateOf(t.videoTrackUiState, trackId) };
    entry[field] = !entry[field];
    t.videoTrackUiState = withTrackState(t.videoTrackUiState, trackId, entry);
  });
}

export const editorActions = {
  setActivePage: (page: PageId) => change((s) => void (s.activePage = page)),
  /** Names the record the node page shows of graph `graphId` (graphPicks.ts), by its element. */
  setShownGraphElement: (graphId: string, pick: RecordPick) => {
    const next = withPick(unwrap(editorState.shownGraphElements), graphId, { ...pick });
    change((s) => void (s.shownGraphElements = next));
  },
  timeline: {
    setActiveTimelineId: (id: string) =>
      batch(() => {
        tl((t) => {
          t.activeTimelineId = id;
          t.selectedClipIds = [];
        });
        keepPicks([]);
      }),
    /**
     * Selects the clips with `ids`; `picked` says where some were picked (their lane's copy of the
     * track). The others keep the place they were picked at while they stay selected.
     */
    setSelectedClipIds: (ids: string[], picked?: ReadonlyMap<string, ClipPick>) =>
      batch(() => {
        tl((t) => void (t.selectedClipIds = [...ids]));
        keepPicks(ids, picked);
      }),
    clearSelection: () =>
      batch(() => {
        tl((t) => void (t.selectedClipIds = []));
        keepPicks([]);
      }),
    setScale: (value: number) => tl((t) => void (t.timelineScale = clamp(value, SCALE_MIN, SCALE_MAX))),
    setScaleY: (value: number) =>
      tl((t) => void (t.timelineScaleY = clamp(value, SCALE_Y_MIN, SCALE_Y_MAX))),
    toggleSnap: () => tl((t) => void (t.snapEnabled = !t.snapEnabled)),
    toggleFollowPlayhead: () => tl((t) => void (t.followPlayhead = !t.followPlayhead)),
    toggleLockAspectRatio: () => tl((t) => void (t.lockAspectRatio = !t.lockAspectRatio)),
    setLoopRegion: (inFrame: number, outFrame: number) =>
      tl((t) => void (t.loopRegion = loopRegionOf(inFrame, outFrame))),
    clearLoopRegion: () => tl((t) => void (t.loopRegion = null)),
    toggleTrackLock: (trackId: string, kind: 'audio' | 'video') =>
      kind === 'audio' ? toggleAudio(trackId, 'locked') : toggleVideo(trackId, 'locked'),
    toggleTrackMute: (trackId: string) => toggleAudio(trackId, 'muted'),
    toggleTrackSolo: (trackId: string) => toggleAudio(trackId, 'solo'),
    toggleTrackVisibility: (trackId: string) => toggleVideo(trackId, 'visible'),
    toggleTrackVideoSolo: (trackId: string) => toggleVideo(trackId, 'solo'),
    clearTrackUiState: (trackId: string) =>
      tl((t) => {
        t.audioTrackUiState = withoutTrackState(t.audioTrackUiState, trackId);
        t.videoTrackUiState = withoutTrackState(t.videoTrackUiState, trackId);
      }),
  },
  media: {
    selectAsset: (id: string) =>
      change((s) => void (s.media.selectedId = s.media.selectedId === id ? null : id)),
    setSearch: (text: string) => change((s) => void (s.media.searchQuery = text)),
    setLastImportDir: (path: string) => change((s) => void (s.media.lastImportDir = path)),
  },
};
