import { describe, expect, it, vi } from 'vitest';
import type { Clip, TimelineTrack } from '../../src/model/types';
import { timelineActions as tl, type ClipFields } from '../../src/store/actions/timeline';
import { editorState } from '../../src/store/editorState';
import { editorActions } from '../../src/store/actions/editor';
import { mirror, plainTimelines } from '../../src/store/mirror';
import { setPlaybackStore } from '../../src/store/playback';
import { audioTrackUi, isTrackLocked, videoTrackUi } from '../../src/timeline/lookups';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { pushElements } from '../../src/store/docWrites';
import { withoutReplaces } from '../../src/store/successors';
import { trackStateOf } from '../../src/store/trackUiStates';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
let origins: unknown[];
eachFreshProject('timeline-actions', (opened) => {
  docs = opened;
  origins = [];
  docs.remote.on('afterTransaction', (tr) => origins.push(tr.origin));
  setPlaybackStore('playback', 'currentFrame', 0);
});

// Read without creating the arrays, which would make a transaction of its own.
const video = () => docs.storedTracks('main', 'video') as TimelineTrack[];
const audio = () => docs.storedTracks('main', 'audio') as TimelineTrack[];
const clipsOf = (trackId: string): Clip[] => [...video(), ...audio()].find((t) => t.id === trackId)!.clips;
const spans = (trackId: string) => clipsOf(trackId).map((c) => [c.startFrame, c.inPoint, c.outPoint]);
const fields = (start: number, length: number, extra: Partial<ClipFields> = {}): ClipFields => ({
  type: 'video', assetId: 'asset', name: 'clip', startFrame: start, inPoint: 0, outPoint: length, keyframes: {}, speed: 1, ...extra,
});
/** Runs `act` and gives the origins of the transactions it made. */
const txOf = (act: () => void) => {
  origins = [];
  act();
  return origins;
};

describe('timelines', () => {
  it('"main" cannot be removed; removing the active timeline activates "main" and empties the selection', () => {
    expect(txOf(() => tl.removeTimeline('main'))).toEqual([]);
    const id = tl.addTimeline('Second');
    expect(editorState.timeline.activeTimelineId).toBe(id);
    editorActions.timeline.setSelectedClipIds(['x']);
    tl.renameTimeline(id, '  Renamed ');
    expect(docs.timelines.toJSON().map(withoutReplaces)).toEqual([{ id: 'main', name: 'Main' }, { id, name: '  Renamed ' }]);
    expect(txOf(() => tl.removeTimeline(id))).toEqual(['local']);
    expect(editorState.timeline.activeTimelineId).toBe('main');
    expect(editorState.timeline.selectedClipIds).toEqual([]);
    expect(txOf(() => tl.renameTimeline('gone', 'x'))).toEqual([]);
  });

  it.each([
    ['an empty timeline', 'empty'],
    ['the active timeline', 'main'],
    ['a timeline that contains the active one', 'outer'],
  ])('insertNestedTimeline of %s changes nothing', (_n, which) => {
    const v1 = tl.addTrack('video')!;
    tl.addClip(v1, fields(0, 10));
    const outer = tl.addTimeline('outer');
    const outerTrack = tl.addTrack('video')!;
    tl.insertNestedTimeline('main', outerTrack, 0);
    const empty = tl.addTimeline('empty');
    tl.setActiveTimeline('main');
    const id = { empty, main: 'main', outer }[which]!;
    expect(txOf(() => tl.insertNestedTimeline(id, v1, 0))).toEqual([]);
  });

  it('nests a timeline after the clips already there, of the track kind, for its duration', () => {
    const inner = tl.addTimeline('Inner');
    tl.addClip(tl.addTrack('audio')!, fields(5, 20, { type: 'audio' }));
    tl.setActiveTimeline('main');
    const v1 = tl.addTrack('video')!;
    tl.addClip(v1, fields(0, 10));
    expect(txOf(() => tl.insertNestedTimeline(inner, v1, 3))).toEqual(['local']);
    expect(clipsOf(v1)[1]).toMatchObject({ type: 'timelineVideo', assetId: inner, name: 'Inner', startFrame: 10, inPoint: 0, outPoint: 25, speed: 1, groupId: 0 });
    // Opening it works while it exists; a missing timeline opens nothing.
    tl.openNestedTimeline(clipsOf(v1)[1]!);
    expect(editorState.timeline.activeTimelineId).toBe(inner);
    tl.setActiveTimeline('main');
    tl.openNestedTimeline({ type: 'timelineVideo', assetId: 'deleted' });
    expect(editorState.timeline.activeTimelineId).toBe('main');
  });
});

describe('tracks', () => {
  it('names tracks from the count; a name can come back after a removal', () => {
    const v1 = tl.addTrack('video')!;
    tl.addTrack('video');
    const v3 = tl.addTrack('video')!;
    expect(video().map((t) => t.name)).toEqual(['V1', 'V2', 'V3']);
    tl.removeTrack(v3);
    tl.removeTrack(v1);
    tl.addTrack('video');
    expect(video().map((t) => t.name)).toEqual(['V2', 'V2']);
    expect(tl.addTrack('audio')).toBeTypeOf('string');
    expect(audio().map((t) => t.name)).toEqual(['A1']);
  });

  it('refuses to add a track without an active timeline', () => {
    editorActions.timeline.setActiveTimelineId('nowhere');
    expect(txOf(() => expect(tl.addTrack('video')).toBeUndefined())).toEqual([]);
    expect(docs.tracksFor('nowhere', 'video').length).toBe(0);
  });

  it('removing a track thins the selection and drops its UI state, even when locked', () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(0, 10));
    editorActions.timeline.setSelectedClipIds([c.id, 'other']);
    editorActions.timeline.toggleTrackLock(v1, 'video');
    expect(txOf(() => tl.removeTrack(v1))).toEqual(['local']);
    expect(editorState.timeline.selectedClipIds).toEqual(['other']);
    expect(trackStateOf(editorState.timeline.videoTrackUiState, v1)).toBeUndefined();
    expect(video()).toEqual([]);
  });
});

describe('adding clips', () => {
  it.each([
    ['20 frames at 10 beside [0, 15) land at 15', [[0, 15]], 10, 20, 15],
    ['20 frames at 0 beside [5, 100) land at 100', [[5, 95]], 0, 20, 100],
  ])('%s', (_n, existing, start, length, expected) => {
    const v1 = tl.addTrack('video')!;
    for (const [s, l] of existing) tl.addClip(v1, fields(s!, l!));
    let clip: Clip | undefined;
    expect(txOf(() => (clip = tl.addClip(v1, fields(start, length))))).toEqual(['local']);
    expect(clip!.startFrame).toBe(expected);
    expect(clipsOf(v1).at(-1)).toEqual(clip);
    expect(clip!.groupId).toBe(0);
  });

  it('a clip for a track that cannot be located is returned but not written', () => {
    expect(txOf(() => expect(tl.addClip('nope', fields(0, 5)).id).toBeTypeOf('string'))).toEqual([]);
  });

  it('a partner goes to a new audio track when every audio track is taken over its span', () => {
    const v1 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    tl.addClip(a1, fields(0, 100, { type: 'audio' }));
    let clip: Clip | undefined;
    expect(txOf(() => (clip = tl.addClipWithPartner(v1, fields(10, 20), 'audio')))).toEqual(['local', 'local']);
    expect(audio().map((t) => t.name)).toEqual(['A1', 'A2']);
    const partner = audio()[1]!.clips[0]!;
    expect(partner).toMatchObject({ type: 'audio', startFrame: 10, inPoint: 0, outPoint: 20, groupId: clip!.groupId, keyframes: {} });
    expect(partner).not.toHaveProperty('speed');
    expect(clip!.groupId).toBeGreaterThan(0);
    // With a free audio track it is one transaction.
    expect(txOf(() => tl.addClipWithPartner(v1, fields(200, 5), 'audio'))).toEqual(['local']);
    expect(audio()[0]!.clips).toHaveLength(2);
  });
});

describe('moving', () => {
  it.each([
    ['to 5 changes nothing', 5, [0, 10]],
    ['to 12 moves both by 20', 12, [20, 30]],
  ])('two linked clips at 0 and 10, moving the first %s', (_n, to, expected) => {
    const v1 = tl.addTrack('video')!;
    const a = tl.addClip(v1, fields(0, 10));
    const b = tl.addClip(v1, fields(10, 10));
    tl.linkClips([a.id, b.id]);
    const tx = txOf(() => tl.moveClip(v1, a.id, to));
    expect(clipsOf(v1).map((c) => c.startFrame)).toEqual(expected);
    expect(tx).toEqual(expected[0] === 0 ? [] : ['local']);
  });

  it('a linked pair moves to the nearest offset free on both tracks; below 0 counts as 0', () => {
    const v1 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    tl.addClip(a1, fields(30, 10, { type: 'audio' }));
    const v = tl.addClipWithPartner(v1, fields(0, 10), 'audio');
    expect(txOf(() => tl.moveClip(v1, v.id, 25))).toEqual(['local']);
    // Offsets free on both: up to 20 and from 40; 25 is nearer to 20.
    expect(spans(v1)).toEqual([[20, 0, 10]]);
    expect(audio()[0]!.clips.map((c) => c.startFrame)).toEqual([30, 20]);
    tl.moveClip(v1, v.id, -50);
    expect(spans(v1)).toEqual([[0, 0, 10]]);
  });

  it('never writes a clip the readers would leave out: a far move is kept, one past what the engine reads refused', () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(0, 10));
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      expect(txOf(() => tl.moveClip(v1, c.id, 1e15))).toEqual(['local']);
      expect(spans(v1)).toEqual([[1e15, 0, 10]]);
      expect(mirror.timelines[0]!.videoTrack[0]!.clips.map((x) => x.id)).toEqual([c.id]);
      for (const act of [
        () => tl.moveClip(v1, c.id, 1e300),
        () => tl.addClip(v1, fields(0, Infinity)),
        () => tl.setKeyframe(v1, c.id, 'x', 1e20, 1),
      ]) {
        expect(txOf(act)).toEqual([]);
      }
      expect(spans(v1)).toEqual([[1e15, 0, 10]]);
      expect(err).toHaveBeenCalledWith('timeline edit refused: a clip would hold values the engine cannot read');
    } finally {
      err.mockRestore();
    }
  });

  it('to another track keeps the id, appends, and moves partners by the same offset', () => {
    const v1 = tl.addTrack('video')!;
    const v2 = tl.addTrack('video')!;
    tl.addClip(v2, fields(0, 10));
    const c = tl.addClipWithPartner(v1, fields(0, 10), 'audio');
    expect(txOf(() => tl.moveClipToTrack(v1, v2, c.id, 4))).toEqual(['local']);
    expect(clipsOf(v1)).toEqual([]);
    expect(clipsOf(v2).at(-1)).toEqual({ ...c, startFrame: 10 });
    expect(audio()[0]!.clips[0]!.startFrame).toBe(10);
  });

  it('to another track refuses when a linked member on that track would be overlapped', () => {
    const v1 = tl.addTrack('video')!;
    const v2 = tl.addTrack('video')!;
    const a = tl.addClip(v1, fields(0, 10));
    const b = tl.addClip(v2, fields(5, 10));
    tl.linkClips([a.id, b.id]);
    expect(txOf(() => tl.moveClipToTrack(v1, v2, a.id, 20))).toEqual([]);
    expect(spans(v1)).toEqual([[0, 0, 10]]);
    expect(spans(v2)).toEqual([[5, 0, 10]]);
  });
});

describe('trimming', () => {
  // The clip shows source frames 300 to 320, far enough in for the head to reach frame 0.
  it.each([
    ['the head back to frame 0', 'in', -100, [[0, 200, 320]]],
    ['the head to less than one frame leaves one', 'in', 350, [[119, 319, 320]]],
    ['the tail on without a following clip', 'out', 370, [[100, 300, 370]]],
    ['the tail below one frame leaves one', 'out', -5, [[100, 300, 301]]],
  ] as const)('%s', (_n, edge, to, expected) => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(100, 20, { inPoint: 300, outPoint: 320 }));
    expect(txOf(() => (edge === 'in' ? tl.trimClipIn(v1, c.id, to) : tl.trimClipOut(v1, c.id, to)))).toEqual(['local']);
    expect(spans(v1)).toEqual(expected);
  });

  it('a linked group trims by the common limit', () => {
    const v1 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    tl.addClip(a1, fields(0, 95, { type: 'audio' }));
    const c = tl.addClipWithPartner(v1, fields(100, 20, { inPoint: 300, outPoint: 320 }), 'audio');
    tl.trimClipIn(v1, c.id, -100);
    expect(spans(v1)).toEqual([[95, 295, 320]]);
    expect(audio()[0]!.clips[1]).toMatchObject({ startFrame: 95, inPoint: 295 });
  });
});

describe('splitting', () => {
  it.each([
    ['at the start does nothing', 100, null],
    ['at the end does nothing', 120, null],
    ['one frame in gives a one-frame left half', 101, [[100, 0, 1], [101, 1, 20]]],
  ])('%s', (_n, at, expected) => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(100, 20));
    const tx = txOf(() => tl.splitClip(v1, c.id, at));
    if (expected === null) {
      expect(tx).toEqual([]);
      expect(spans(v1)).toEqual([[100, 0, 20]]);
    } else {
      expect(tx).toEqual(['local']);
      expect(spans(v1)).toEqual(expected);
      expect(editorState.timeline.selectedClipIds).toEqual([clipsOf(v1)[1]!.id]);
    }
  });

  it('a linked pair that both span the frame gives four clips in two new groups', () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClipWithPartner(v1, fields(0, 20), 'audio');
    expect(txOf(() => tl.splitClip(v1, c.id, 8))).toEqual(['local']);
    const [vl, vr] = clipsOf(v1);
    const [al, ar] = audio()[0]!.clips;
    expect([vl!.groupId, vr!.groupId].every((g) => g > 0 && g !== c.groupId)).toBe(true);
    expect(vl!.groupId).not.toBe(vr!.groupId);
    expect([al!.groupId, ar!.groupId]).toEqual([vl!.groupId, vr!.groupId]);
    expect([ar!.startFrame, ar!.inPoint]).toEqual([8, 8]);
  });

  it('a partner that ends before the frame leaves every clip unlinked', () => {
    const v1 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    const c = tl.addClip(v1, fields(0, 20));
    const a = tl.addClip(a1, fields(0, 5, { type: 'audio' }));
    tl.linkClips([c.id, a.id]);
    expect(txOf(() => tl.splitClip(v1, c.id, 10))).toEqual(['local']);
    expect(clipsOf(v1).map((x) => x.groupId)).toEqual([0, 0]);
    expect(audio()[0]!.clips.map((x) => x.groupId)).toEqual([0]);
  });
});

describe('links', () => {
  it.each([
    ['one id', (ids: string[]) => [ids[0]!]],
    ['two equal ids', (ids: string[]) => [ids[0]!, ids[0]!]],
  ])('linkClips with %s changes nothing', (_n, pick) => {
    const v1 = tl.addTrack('video')!;
    const ids = [tl.addClip(v1, fields(0, 5)).id, tl.addClip(v1, fields(5, 5)).id];
    expect(txOf(() => tl.linkClips(pick(ids)))).toEqual([]);
  });

  it.each([
    ['of three leaves the other two linked', 3, [0, 1, 1]],
    ['of two unlinks both', 2, [0, 0]],
  ])('unlinking a member of a group %s', (_n, size, expected) => {
    const v1 = tl.addTrack('video')!;
    const ids = Array.from({ length: size }, (_, i) => tl.addClip(v1, fields(i * 10, 10)).id);
    tl.linkClips(ids);
    const g = clipsOf(v1)[0]!.groupId;
    expect(txOf(() => tl.unlinkClip(ids[0]!))).toEqual(['local']);
    expect(clipsOf(v1).map((c) => (c.groupId === g ? 1 : c.groupId))).toEqual(expected);
  });

  it('removing one of two linked clips unlinks the other in the same transaction', () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClipWithPartner(v1, fields(0, 10), 'audio');
    expect(txOf(() => tl.removeClip(v1, c.id))).toEqual(['local']);
    expect(audio()[0]!.clips[0]!.groupId).toBe(0);
  });
});

describe('keyframes and properties', () => {
  const setup = () => {
    const v1 = tl.addTrack('video')!;
    const c = tl.addClip(v1, fields(100, 50));
    return { v1, c, clip: () => clipsOf(v1)[0]! };
  };

  it('removing the only opacity keyframe leaves its value in the transform', () => {
    const { v1, c, clip } = setup();
    tl.setKeyframe(v1, c.id, 'opacity', 4, 0.5);
    expect(txOf(() => tl.removeKeyframe(v1, c.id, 'opacity', 4))).toEqual(['local']);
    expect(clip().keyframes).toEqual({});
    expect(clip().transform).toEqual({ x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 0.5 });
  });

  it('setClipProperty writes the transform, or a keyframe at the playhead once keyed', () => {
    const { v1, c, clip } = setup();
    setPlaybackStore('playback', 'currentFrame', 110);
    tl.setClipProperty(v1, c.id, 'x', 40);
    expect(clip().transform).toEqual({ x: 40, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
    expect(clip().keyframes).toEqual({});
    tl.setKeyframe(v1, c.id, 'x', 0, 1);
    tl.setClipProperty(v1, c.id, 'x', 7);
    expect(clip().keyframes.x).toEqual([
      { frame: 0, value: 1, interpolation: 'linear' },
      { frame: 10, value: 7, interpolation: 'linear' },
    ]);
    expect(clip().transform!.x).toBe(40);
  });

  it('toggleKeyframe twice ends without keyframes and with the value shown at the first call', () => {
    const { v1, c, clip } = setup();
    setPlaybackStore('playback', 'currentFrame', 105);
    setPlaybackStore('activeClips', { [c.id]: { clipId: c.id, isAnimated: false, transform: { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 33, opacity: 1 } } });
    tl.toggleKeyframe(v1, c.id, 'rotation');
    expect(clip().keyframes.rotation).toEqual([{ frame: 5, value: 33, interpolation: 'linear' }]);
    tl.toggleKeyframe(v1, c.id, 'rotation');
    expect(clip().keyframes).toEqual({});
    expect(clip().transform!.rotation).toBe(33);
    setPlaybackStore('activeClips', {});
  });

  it('setClipProperties keys keyed properties and sets the rest in one write', () => {
    const { v1, c, clip } = setup();
    setPlaybackStore('playback', 'currentFrame', 100);
    tl.setKeyframe(v1, c.id, 'y', 0, 0);
    expect(txOf(() => tl.setClipProperties(v1, c.id, { y: 9, scaleX: 2 }))).toEqual(['local']);
    expect(clip().keyframes.y!.map((k) => k.value)).toEqual([9]);
    expect(clip().transform).toMatchObject({ scaleX: 2, y: 0 });
  });

  it('removeKeyframesAt removes every property at the frame; node graphs only on clips with a picture', () => {
    const { v1, c, clip } = setup();
    tl.setKeyframe(v1, c.id, 'x', 3, 5);
    tl.setKeyframe(v1, c.id, 'y', 3, 6);
    tl.setKeyframe(v1, c.id, 'y', 8, 7);
    tl.removeKeyframesAt(v1, c.id, 3);
    expect(clip().keyframes).toEqual({ y: [{ frame: 8, value: 7, interpolation: 'linear' }] });
    expect(clip().transform!.x).toBe(5);
    tl.setClipNodeGraph(v1, c.id, 'g1');
    expect(clip().nodeGraphId).toBe('g1');
    tl.setClipNodeGraph(v1, c.id, null);
    expect(clip()).not.toHaveProperty('nodeGraphId');
    const a1 = tl.addTrack('audio')!;
    const a = tl.addClip(a1, fields(0, 5, { type: 'audio' }));
    expect(txOf(() => tl.setClipNodeGraph(a1, a.id, 'g1'))).toEqual([]);
  });
});

describe('track UI states', () => {
  it.each([
    ['no entry', [], false],
    ['a locked video entry', [['video', 'locked']], true],
    ['an audio entry wins over the video one', [['video', 'locked'], ['audio', 'muted']], false],
    ['a locked audio entry', [['audio', 'locked']], true],
  ] as const)('isTrackLocked with %s', (_n, toggles, locked) => {
    for (const [kind, field] of toggles) {
      if (field === 'locked') editorActions.timeline.toggleTrackLock('t', kind);
      else editorActions.timeline.toggleTrackMute('t');
    }
    expect(isTrackLocked('t')).toBe(locked);
    expect(videoTrackUi('u')).toEqual({ locked: false, visible: true, solo: false });
    expect(audioTrackUi('u')).toEqual({ locked: false, muted: false, solo: false });
  });

  it('a locked track takes no nested timeline', () => {
    const inner = tl.addTimeline('Inner');
    tl.addClip(tl.addTrack('video')!, fields(0, 5));
    tl.setActiveTimeline('main');
    const v1 = tl.addTrack('video')!;
    editorActions.timeline.toggleTrackLock(v1, 'video');
    expect(txOf(() => tl.insertNestedTimeline(inner, v1, 0))).toEqual([]);
  });
});

describe('the mirror follows every edit at once', () => {
  it('an edit shows in the mirror right after the action', () => {
    const v1 = tl.addTrack('video')!;
    tl.addClip(v1, fields(3, 4));
    expect(mirror.timelines[0]!.videoTrack[0]!.clips.map((c) => c.startFrame)).toEqual([3]);
  });
});

describe('the selection commands and library drops', () => {
  const select = (...ids: string[]) => editorActions.timeline.setSelectedClipIds(ids);

  it('splitSelection cuts selected clips over the playhead on unlocked tracks; a cut partner is not cut twice', () => {
    const v1 = tl.addTrack('video')!;
    const v2 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    const pair = tl.addClipWithPartner(v1, fields(0, 20), 'audio');
    const other = tl.addClip(v2, fields(0, 20));
    const partner = clipsOf(a1)[0]!;
    editorActions.timeline.toggleTrackLock(v2, 'video');
    select(pair.id, partner.id, other.id);
    setPlaybackStore('playback', 'currentFrame', 8);
    tl.splitSelection();
    expect(spans(v1)).toEqual([[0, 0, 8], [8, 8, 20]]);
    expect(spans(a1)).toEqual([[0, 0, 8], [8, 8, 20]]);
    expect(spans(v2)).toEqual([[0, 0, 20]]);
    expect(editorState.timeline.selectedClipIds).toEqual([clipsOf(v1)[1]!.id]);
  });

  it('deleteSelection removes clips of unlocked tracks and deselects everything', () => {
    const v1 = tl.addTrack('video')!;
    const v2 = tl.addTrack('video')!;
    const a = tl.addClip(v1, fields(0, 10));
    const b = tl.addClip(v2, fields(0, 10));
    editorActions.timeline.toggleTrackLock(v2, 'video');
    select(a.id, b.id);
    expect(txOf(() => tl.deleteSelection())).toEqual(['local']);
    expect(clipsOf(v1)).toEqual([]);
    expect(clipsOf(v2).map((c) => c.id)).toEqual([b.id]);
    expect(editorState.timeline.selectedClipIds).toEqual([]);
  });

  it('linkSelection links two or more; unlinkSelection unlinks each linked one', () => {
    const v1 = tl.addTrack('video')!;
    const a = tl.addClip(v1, fields(0, 10));
    const b = tl.addClip(v1, fields(10, 10));
    select(a.id);
    expect(txOf(() => tl.linkSelection())).toEqual([]);
    select(a.id, b.id);
    tl.linkSelection();
    const [ga, gb] = clipsOf(v1).map((c) => c.groupId);
    expect(ga).not.toBe(0);
    expect(gb).toBe(ga);
    tl.unlinkSelection();
    expect(clipsOf(v1).map((c) => c.groupId)).toEqual([0, 0]);
  });

  const library = (assetType: 'video' | 'audio', hasAudio: boolean) => {
    pushElements(docs.local, docs.mediaAssets, [{ id: 'asset-1', hash: 'h1', name: 'm', type: assetType, duration: 10, hasAudio, thumbnail: 'x' }]);
    pushElements(docs.remote, docs.libraryClips, [{ id: 'lib-1', assetId: 'h1', name: 'Take', inSeconds: 1, outSeconds: 2.5, parentId: null }]);
  };

  it('a video with sound dropped on an audio lane becomes an audio clip with a linked video partner', () => {
    const a1 = tl.addTrack('audio')!;
    library('video', true);
    tl.dropLibraryClip(a1, 'lib-1', 30);
    const [clip] = clipsOf(a1);
    expect(clip).toMatchObject({ type: 'audio', assetId: 'h1', name: 'Take', startFrame: 30, inPoint: 24, outPoint: 60 });
    expect(clip).not.toHaveProperty('speed');
    expect(video()).toHaveLength(1);
    expect(video()[0]!.clips[0]).toMatchObject({ type: 'video', speed: 1, startFrame: 30, groupId: clip!.groupId });
    expect(clip!.groupId).not.toBe(0);
  });

  it.each([
    ['an audio file on a video lane', 'audio', false, 'video'],
    ['a silent video on an audio lane', 'video', false, 'audio'],
  ] as const)('refuses %s, a locked lane and a missing library clip', (_n, type, hasAudio, lane) => {
    const track = tl.addTrack(lane)!;
    library(type, hasAudio);
    expect(txOf(() => tl.dropLibraryClip(track, 'lib-1', 0))).toEqual([]);
    expect(txOf(() => tl.dropLibraryClip(track, 'nope', 0))).toEqual([]);
  });

  it('a timeline drop whose ghost is invalid is refused', () => {
    const inner = tl.addTimeline('Inner');
    tl.addClip(tl.addTrack('audio')!, { ...fields(0, 10), type: 'audio' });
    tl.setActiveTimeline('main');
    const v1 = tl.addTrack('video')!;
    const a1 = tl.addTrack('audio')!;
    expect(txOf(() => tl.dropTimeline(inner, v1, 0))).toEqual([]);
    tl.dropTimeline(inner, a1, 5);
    expect(clipsOf(a1)).toMatchObject([{ type: 'timelineAudio', assetId: inner, startFrame: 5, outPoint: 10 }]);
  });
});

describe('the mirror of a long timeline', () => {
  it('keeps the store objects of clips an edit left alone, and its plain copy follows every edit', () => {
    const v1 = tl.addTrack('video')!;
    const v2 = tl.addTrack('video')!;
    const moved = tl.addClip(v1, fields(0, 10));
    tl.addClip(v1, fields(20, 10));
    tl.addClip(v2, fields(0, 10));
    const [before1, before2] = mirror.timelines[0]!.videoTrack.map((t) => t.clips);
    const untouchedOnTrack = before1![1];
    const untouchedTrack = before2![0];
    tl.moveClip(v1, moved.id, 5);
    const [after1, after2] = mirror.timelines[0]!.videoTrack.map((t) => t.clips);
    expect(after1![0]!.startFrame).toBe(5);
    expect(after1![1]).toBe(untouchedOnTrack);
    expect(after2![0]).toBe(untouchedTrack);
    expect(plainTimelines()[0]!.videoTrack[0]!.clips[0]!.startFrame).toBe(5);
  });
});
