import { beforeEach, describe, expect, it, vi } from 'vitest';
import { editorActions } from '../../src/store/actions/editor';
import { audioStatesForEngine, trackStateEntries, trackStateOf, videoStatesForEngine } from '../../src/store/trackUiStates';
import { audioTrackUi, isTrackLocked, videoTrackUi } from '../../src/timeline/lookups';
import {
  defaultEditorState,
  editorKey,
  editorState,
  sanitizeEditorState,
  switchEditorState,
} from '../../src/store/editorState';

const tl = (t: Record<string, unknown>) => ({ timeline: t });

describe('editor state loaded from storage', () => {
  it.each([
    ['missing snapEnabled stays true', tl({ timelineScale: 120 }), { snapEnabled: true, timelineScale: 120 }],
    ['selection always starts empty', tl({ selectedClipIds: ['a', 'b'] }), { selectedClipIds: [] }],
    // Stored values are taken as they are ...
    ['zoom beyond the setter', tl({ timelineScale: 1000 }), { timelineScale: 1000 }],
    ['vertical zoom beyond the setter', tl({ timelineScaleY: 3 }), { timelineScaleY: 3 }],
    ['scroll of another type', tl({ timelineScrollX: 'x' }), { timelineScrollX: 'x' }],
    ['flag of another type', tl({ snapEnabled: 'no' }), { snapEnabled: 'no' }],
    ['loop region as stored', tl({ loopRegion: { inFrame: 10.4, outFrame: 10.2 } }), { loopRegion: { inFrame: 10.4, outFrame: 10.2 } }],
    ['negative loop region as stored', tl({ loopRegion: { inFrame: -5, outFrame: 3 } }), { loopRegion: { inFrame: -5, outFrame: 3 } }],
    // ... except where the pointer gestures would write frames that are not finite ...
    ['zoom of 0', tl({ timelineScale: 0 }), { timelineScale: 80 }],
    ['negative zoom', tl({ timelineScale: -5 }), { timelineScale: 80 }],
    ['zoom as text', tl({ timelineScale: '80px' }), { timelineScale: 80 }],
    ['zoom null (was NaN)', tl({ timelineScale: null }), { timelineScale: 80 }],
    // ... or the engine would refuse the push.
    ['loop region of another type', tl({ loopRegion: { inFrame: 'a', outFrame: 3 } }), { loopRegion: null }],
    [
      'track entries completed',
      tl({ videoTrackUiState: { v: { visible: false } }, audioTrackUiState: { a: { muted: 1 }, bad: 5 } }),
      {
        videoTrackUiState: { v: { locked: false, visible: false, solo: false } },
        audioTrackUiState: { a: { locked: false, muted: false, solo: false } },
      },
    ],
  ])('%s', (_name, stored, expectedTimeline) => {
    expect(sanitizeEditorState(stored).timeline).toMatchObject(expectedTimeline);
  });

  it.each([
    ['unknown page, as stored', { activePage: 'nowhere' }, 'nowhere'],
    ['known page', { activePage: 'color' }, 'color'],
  ])('%s', (_name, stored, page) => {
    expect(sanitizeEditorState(stored).activePage).toBe(page);
  });

  it('overlays the media layer and gives defaults for anything unreadable', () => {
    expect(sanitizeEditorState({ media: { searchQuery: 'cat', lastImportDir: '/m' } }).media).toEqual({
      selectedId: null,
      viewMode: 'grid',
      searchQuery: 'cat',
      lastImportDir: '/m',
    });
    expect(sanitizeEditorState('garbage')).toEqual(defaultEditorState());
    // The search is trimmed and the folder goes to the open dialog: texts only.
    expect(sanitizeEditorState({ media: { searchQuery: 5, lastImportDir: 7, viewMode: 3 } }).media).toEqual({
      selectedId: null,
      viewMode: 3,
      searchQuery: '',
    });
  });
});

describe('editor actions', () => {
  beforeEach(() => {
    localStorage.clear();
    switchEditorState('project-a');
  });

  it.each([
    [() => editorActions.timeline.setScale(0), () => editorState.timeline.timelineScale, 1],
    [() => editorActions.timeline.setScale(1000), () => editorState.timeline.timelineScale, 400],
    [() => editorActions.timeline.setScaleY(3), () => editorState.timeline.timelineScaleY, 2.5],
    [() => editorActions.timeline.setScaleY(0.1), () => editorState.timeline.timelineScaleY, 0.35],
    [() => editorActions.timeline.setLoopRegion(10.4, 10.2), () => editorState.timeline.loopRegion, { inFrame: 10, outFrame: 11 }],
    [() => editorActions.timeline.setLoopRegion(-5, 3), () => editorState.timeline.loopRegion, { inFrame: 0, outFrame: 3 }],
    [() => editorActions.timeline.toggleTrackMute('a1'), () => trackStateOf(editorState.timeline.audioTrackUiState, 'a1'), { locked: false, muted: true, solo: false }],
    [() => editorActions.timeline.toggleTrackLock('v1', 'video'), () => trackStateOf(editorState.timeline.videoTrackUiState, 'v1'), { locked: true, visible: true, solo: false }],
    [() => editorActions.timeline.toggleTrackVisibility('v1'), () => trackStateOf(editorState.timeline.videoTrackUiState, 'v1'), { locked: false, visible: false, solo: false }],
  ])('case %#', (act, read, expected) => {
    act();
    expect(read()).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(editorKey('project-a'))!)).toEqual(JSON.parse(JSON.stringify(editorState)));
  });

  it('ignores a failed write without a word and keeps the state in memory', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    (localStorage as unknown as { failWrites: boolean }).failWrites = true;
    try {
      editorActions.setActivePage('mixing');
      expect(editorState.activePage).toBe('mixing');
      expect(err).not.toHaveBeenCalled();
    } finally {
      (localStorage as unknown as { failWrites: boolean }).failWrites = false;
      err.mockRestore();
    }
  });

  it('selectAsset of the selected asset clears the selection', () => {
    editorActions.media.selectAsset('m1');
    expect(editorState.media.selectedId).toBe('m1');
    editorActions.media.selectAsset('m1');
    expect(editorState.media.selectedId).toBeNull();
  });

  it('clearTrackUiState removes the entry from both maps', () => {
    editorActions.timeline.toggleTrackSolo('t');
    editorActions.timeline.toggleTrackVideoSolo('t');
    editorActions.timeline.clearTrackUiState('t');
    expect(editorState.timeline.audioTrackUiState).toEqual({});
    expect(editorState.timeline.videoTrackUiState).toEqual({});
  });

  it('keeps one state per document name and writes nothing when switching', () => {
    editorActions.setActivePage('color');
    editorActions.timeline.setScale(200);
    switchEditorState('project-b');
    expect(editorState.activePage).toBe('edit');
    expect(localStorage.getItem(editorKey('project-b'))).toBeNull();
    editorActions.setActivePage('media');
    switchEditorState('project-a');
    expect([editorState.activePage, editorState.timeline.timelineScale]).toEqual(['color', 200]);
    switchEditorState('project-b');
    expect(editorState.activePage).toBe('media');
  });
});

describe('track states keyed by any id', () => {
  beforeEach(() => {
    localStorage.clear();
    switchEditorState('project-ids');
  });

  // Ids that name fields of every plain record, and the store's own refused keys, beside an ordinary one.
  const ids = ['__proto__', 'constructor', 'prototype', 'toString', 'hasOwnProperty', 'v1'];

  it.each(ids)('"%s": muted, locked and hidden are kept, pushed, stored, reloaded and cleared as any other', (id) => {
    expect(audioTrackUi(id)).toEqual({ locked: false, muted: false, solo: false });
    expect(isTrackLocked(id)).toBe(false);
    editorActions.timeline.toggleTrackMute(id);
    editorActions.timeline.toggleTrackVisibility(id);
    editorActions.timeline.toggleTrackLock(id, 'video');
    expect(audioTrackUi(id).muted).toBe(true);
    expect(videoTrackUi(id)).toEqual({ locked: true, visible: false, solo: false });
    // The audio entry has no lock, and says so before the video one.
    expect(isTrackLocked(id)).toBe(false);

    // The engine's forms, as the bridge sends them (JSON text).
    const audio = JSON.parse(JSON.stringify(audioStatesForEngine(editorState.timeline.audioTrackUiState))) as object;
    const video = JSON.parse(JSON.stringify(videoStatesForEngine(editorState.timeline.videoTrackUiState))) as object;
    expect(Object.getOwnPropertyDescriptor(audio, id)?.value).toEqual({ muted: true, solo: false });
    expect(Object.getOwnPropertyDescriptor(video, id)?.value).toEqual({ visible: false, solo: false });

    switchEditorState('elsewhere');
    expect(audioTrackUi(id).muted).toBe(false);
    switchEditorState('project-ids');
    expect(audioTrackUi(id).muted).toBe(true);
    expect(videoTrackUi(id).visible).toBe(false);

    editorActions.timeline.clearTrackUiState(id);
    expect(trackStateEntries(editorState.timeline.audioTrackUiState)).toEqual([]);
    expect(trackStateEntries(editorState.timeline.videoTrackUiState)).toEqual([]);
  });

  it('a stored "__proto__" entry is read as the state of that track', () => {
    const stored = JSON.parse('{"timeline": {"audioTrackUiState": {"__proto__": {"muted": true}, "a": {"solo": true}}}}') as unknown;
    const states = sanitizeEditorState(stored).timeline.audioTrackUiState;
    expect(trackStateEntries(states)).toEqual([
      ['__proto__', { locked: false, muted: true, solo: false }],
      ['a', { locked: false, muted: false, solo: true }],
    ]);
  });
});
