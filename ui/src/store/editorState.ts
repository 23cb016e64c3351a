// EditorState: the editor's view state, kept per project document in localStorage under
// "velto_editor:" + document name. Changed only through the `editor` action group.

import { createStore, reconcile } from 'solid-js/store';
import type { LoopRegion } from '../model/types';
import { finiteIn, isRecord, readJson, writeJson } from './storage';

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
  audioTrackUiState: Record<string, AudioTrackUi>;
  videoTrackUiState: Record<string, VideoTrackUi>;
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
    audioTrackUiState: {},
    videoTrackUiState: {},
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
const str = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

function trackMap<T extends object>(v: unknown, defaults: () => T): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isRecord(v)) return out;
  for (const [id, entry] of Object.entries(v)) {
    if (!isRecord(entry)) continue;
    const d = defaults() as Record<string, unknown>;
    for (const k of Object.keys(d)) d[k] = bool(entry[k], d[k] as boolean);
    out[id] = d as T;
  }
  return out;
}

function storedRegion(v: unknown): LoopRegion | null {
  if (!isRecord(v)) return null;
  const { inFrame, outFrame } = v;
  if (typeof inFrame !== 'number' || !Number.isFinite(inFrame)) return null;
  if (typeof outFrame !== 'number' || !Number.isFinite(outFrame)) return null;
  return loopRegionOf(inFrame, outFrame);
}

/**
 * Lays stored state over the defaults in three layers (top level, `timeline`, `media`). The
 * selection always starts empty. Every value the page computes with is checked: numbers must be
 * finite and are limited to their setters' ranges, booleans must be booleans, track entries get
 * every field; anything else takes the default. Unknown fields are kept as stored.
 */
export function sanitizeEditorState(stored: unknown): EditorState {
  const out = defaultEditorState();
  if (!isRecord(stored)) return out;
  const d = defaultEditorState();
  const t = isRecord(stored.timeline) ? stored.timeline : {};
  const m = isRecord(stored.media) ? stored.media : {};
  Object.assign(out, stored, { timeline: { ...d.timeline, ...t }, media: { ...d.media, ...m } });

  out.activePage = (PAGE_IDS as readonly unknown[]).includes(stored.activePage)
    ? (stored.activePage as PageId)
    : d.activePage;

  const tl = out.timeline;
  tl.activeTimelineId = str(t.activeTimelineId, d.timeline.activeTimelineId);
  tl.selectedClipIds = [];
  tl.timelineScale = finiteIn(t.timelineScale, SCALE_MIN, SCALE_MAX, d.timeline.timelineScale);
  tl.timelineScaleY = finiteIn(t.timelineScaleY, SCALE_Y_MIN, SCALE_Y_MAX, d.timeline.timelineScaleY);
  tl.timelineScrollX = finiteIn(t.timelineScrollX, -Infinity, Infinity, d.timeline.timelineScrollX);
  tl.snapEnabled = bool(t.snapEnabled, d.timeline.snapEnabled);
  tl.followPlayhead = bool(t.followPlayhead, d.timeline.followPlayhead);
  tl.lockAspectRatio = bool(t.lockAspectRatio, d.timeline.lockAspectRatio);
  tl.audioTrackUiState = trackMap(t.audioTrackUiState, defaultAudioTrackUi);
  tl.videoTrackUiState = trackMap(t.videoTrackUiState, defaultVideoTrackUi);
  tl.loopRegion = storedRegion(t.loopRegion);

  const md = out.media;
  md.selectedId = typeof m.selectedId === 'string' ? m.selectedId : null;
  md.viewMode = str(m.viewMode, d.media.viewMode);
  md.searchQuery = str(m.searchQuery, d.media.searchQuery);
  if ('lastImportDir' in md && typeof md.lastImportDir !== 'string') delete md.lastImportDir;
  return out;
}

export const loadEditorState = (docName: string): EditorState =>
  sanitizeEditorState(readJson(editorKey(docName)));

let currentKey = '';

export const [editorState, setEditorState] = createStore<EditorState>(defaultEditorState());

/** Takes the state stored for `docName`; later saves go under that name's key. Writes nothing. */
export function switchEditorState(docName: string): void {
  currentKey = editorKey(docName);
  setEditorState(reconcile(loadEditorState(docName)));
}

/** Writes the whole state under the current document's key. */
export function saveEditorState(): void {
  if (currentKey) writeJson(currentKey, editorState);
}
