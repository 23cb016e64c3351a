// EditorState: the editor's view state, kept per project document in localStorage under
// "velto_editor:" + document name. Changed only through the `editor` action group.

import { createStore, reconcile } from 'solid-js/store';
import type { LoopRegion } from '../model/types';
import { keepPicks } from './selectionPicks';
import { isRecord, readJson, writeJsonQuietly } from './storage';
import { TrackStates, trackStatesOf } from './trackUiStates';

export const EDITOR_KEY_PREFIX = 'velto_editor:';

export const PAGE_IDS = ['media', 'edit', 'vezovi', 'color', 'mixing', 'deliver'] as const;
export type PageId = (typeof PAGE_IDS)[number];

export interface AudioTrackUi {
  locked: boolean;
  muted: boolean;
  solo: boolean;
}
export interface VideoTrackUi {
  locked: boolean;
  visible: boolean;
  solo: boolean;
}

export interface TimelineUiState {
  activeTimelineId: string;
  selectedClipIds: string[];
  timelineScale: number;
  timelineScaleY: number;
  timelineScrollX: number;
  snapEnabled: boolean;
  followPlayhead: boolean;
  lockAspectRatio: boolean;
  audioTrackUiState: TrackStates<AudioTrackUi>;
  videoTrackUiState: TrackStates<VideoTrackUi>;
  loopRegion: LoopRegion | null;
  [other: string]: unknown;
}

export interface MediaUiState {
  selectedId: string | null;
  viewMode: string;
  searchQuery: string;
  lastImportDir?: string;
  [other: string]: unknown;
}

export interface EditorState {
  activePage: PageId;
  timeline: TimelineUiState;
  media: MediaUiState;
  [other: string]: unknown;
}

export const SCALE_MIN = 1;
export const SCALE_MAX = 400;
export const SCALE_Y_MIN = 0.35;
export const SCALE_Y_MAX = 2.5;

export const defaultAudioTrackUi = (): AudioTrackUi => ({ locked: false, muted: false, solo: false });
export const defaultVideoTrackUi = (): VideoTrackUi => ({ locked: false, visible: true, solo: false });

export const defaultEditorState = (): EditorState => ({
  activePage: 'edit',
  timeline: {
    activeTimelineId: 'main',
    selectedClipIds: [],
    timelineScale: 80,
    timelineScaleY: 1,
    timelineScrollX: 0,
    snapEnabled: true,
    followPlayhead: false,
    lockAspectRatio: false,
    audioTrackUiState: new TrackStates(),
    videoTrackUiState: new TrackStates(),
    loopRegion: null,
  },
  media: { selectedId: null, viewMode: 'grid', searchQuery: '' },
});

export const editorKey = (docName: string) => EDITOR_KEY_PREFIX + docName;

/** The setter's loop rule: in at least 0, out at least in + 1, both rounded (halves upward). */
export function loopRegionOf(inFrame: number, outFrame: number): LoopRegion {
  const i = Math.max(0, Math.round(inFrame));
  return { inFrame: i, outFrame: Math.max(i + 1, Math.round(outFrame)) };
}

const bool = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);

/**
 * A stored track map as the engine reads it: entries that are records, each with all its fields as
 * booleans (a missing or other value takes the default). Anything else would make the engine
 * refuse every push of the track states. Every id is taken as it is stored, whatever its text.
 */
function trackMap<T extends object>(v: unknown, defaults: () => T): TrackStates<T> {
  if (!isRecord(v)) return new TrackStates();
  const entries: Array<[string, T]> = [];
  for (const [id, entry] of Object.entries(v)) {
    if (!isRecord(entry)) continue;
    const d = defaults() as Record<string, unknown>;
    for (const k of Object.keys(d)) d[k] = bool(entry[k], d[k] as boolean);
    entries.push([id, d as T]);
  }
  return trackStatesOf(entries);
}

/** A stored loop region with two finite numbers, as stored; null otherwise (the engine would refuse it). */
function storedRegion(v: unknown): LoopRegion | null {
  if (!isRecord(v)) return null;
  const { inFrame, outFrame } = v;
  if (typeof inFrame !== 'number' || !Number.isFinite(inFrame)) return null;
  if (typeof outFrame !== 'number' || !Number.isFinite(outFrame)) return null;
  return { inFrame, outFrame };
}

/**
 * Lays stored state over the defaults in three layers (top level, `timeline`, `media`), taking
 * the stored values as they are (a zoom of 1000 stays 1000 until the user zooms). The selection
 * always starts empty. The only checks are those without which the page would fail or the
 * engine would refuse a push:
 * - `timelineScale` is a finite number above 0: pointer gestures divide by it, and any other
 *   value would write frames that are not finite into the timelines;
 * - the track maps and the loop region have the engine's field types (they are pushed to it);
 * - `searchQuery` is a text (the media search trims it) and `lastImportDir`, when present, a
 *   text (it is the open dialog's folder).
 * Unknown fields are kept as stored.
 */
export function sanitizeEditorState(stored: unknown): EditorState {
  const out = defaultEditorState();
  if (!isRecord(stored)) return out;
  const d = defaultEditorState();
  const t = isRecord(stored.timeline) ? stored.timeline : {};
  const m = isRecord(stored.media) ? stored.media : {};
  Object.assign(out, stored, { timeline: { ...d.timeline, ...t }, media: { ...d.media, ...m } });

  const tl = out.timeline;
  tl.selectedClipIds = [];
  const scale = t.timelineScale;
  if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) tl.timelineScale = d.timeline.timelineScale;
  tl.audioTrackUiState = trackMap(t.audioTrackUiState, defaultAudioTrackUi);
  tl.videoTrackUiState = trackMap(t.videoTrackUiState, defaultVideoTrackUi);
  tl.loopRegion = storedRegion(t.loopRegion);

  const md = out.media;
  if (typeof md.searchQuery !== 'string') md.searchQuery = d.media.searchQuery;
  if ('lastImportDir' in md && typeof md.lastImportDir !== 'string') delete md.lastImportDir;
  return out;
}

export const loadEditorState = (docName: string): EditorState =>
  sanitizeEditorState(readJson(editorKey(docName)));

let currentKey = '';

export const [editorState, setEditorState] = createStore<EditorState>(defaultEditorState());

/**
 * Takes the state stored for `docName`; later saves go under that name's key. Writes nothing. A
 * map of track states equal to the current one is kept as it is, so that what reads it (the
 * engine's track-state pushes) does not run again.
 */
export function switchEditorState(docName: string): void {
  currentKey = editorKey(docName);
  const next = loadEditorState(docName);
  for (const key of ['audioTrackUiState', 'videoTrackUiState'] as const) {
    const current = editorState.timeline[key];
    if (JSON.stringify(current) === JSON.stringify(next.timeline[key])) (next.timeline as Record<string, unknown>)[key] = current;
  }
  setEditorState(reconcile(next));
  keepPicks([]);
}

/** Writes the whole state under the current document's key; a failed write is ignored. */
export function saveEditorState(): void {
  if (currentKey) writeJsonQuietly(currentKey, editorState);
}
