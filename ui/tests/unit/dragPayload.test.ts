import { describe, expect, it } from 'vitest';
import {
  ALLOWED_EFFECT,
  dropEffectOf,
  clipDragPayload,
  DRAG_CLIP,
  DRAG_FOLDER,
  DRAG_MULTI,
  DRAG_TIMELINE,
  libraryItemOf,
  multiDragText,
  readMultiDrag,
  timelineDragPayload,
  writeDrag,
} from '../../src/library/dragPayload';
import type { LibraryClip, MediaAsset, Timeline } from '../../src/model/types';

const assets: MediaAsset[] = [
  { id: 'v', name: 'v', type: 'video', duration: 9, hash: 'hv', hasAudio: true },
  { id: 'm', name: 'm', type: 'video', duration: 9, hash: 'hm', hasAudio: false },
  { id: 'a', name: 'a', type: 'audio', duration: 9 },
];
const clip = (assetId: string, inSeconds = 1, outSeconds = 2.5): LibraryClip => ({ id: 'c', assetId, name: 'Clip', inSeconds, outSeconds, parentId: null });

describe('library drag payloads', () => {
  it.each([
    ['video with sound, by hash', clip('hv'), { durationFrames: 36, isAudio: false, isLinkable: true }],
    ['silent video', clip('hm'), { isAudio: false, isLinkable: false }],
    ['audio, by id', clip('a'), { isAudio: true, isLinkable: false }],
    ['missing asset', clip('gone'), { isAudio: false, isLinkable: false }],
    ['half a frame rounds up', clip('hv', 0, 0.0625), { durationFrames: 2 }],
  ])('clip: %s', (_n, c, expected) => {
    expect(clipDragPayload(c, assets, 24)).toMatchObject({ kind: 'clip', clipId: 'c', name: 'Clip', ...expected });
  });

  it('timeline: its duration and track kinds, or a placeholder when missing', () => {
    const t: Timeline = {
      id: 't', name: 'Cut', fps: 24, width: 1, height: 1,
      videoTrack: [{ id: 'v1', name: 'V1', clips: [{ id: 'x', type: 'video', assetId: 'v', name: 'x', startFrame: 5, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0 }] }],
      audioTrack: [],
    };
    expect(timelineDragPayload('t', [t])).toEqual({ kind: 'timeline', timelineId: 't', name: 'Cut', durationFrames: 15, hasVideo: true, hasAudio: false });
    expect(timelineDragPayload('gone', [t])).toEqual({ kind: 'timeline', timelineId: 'gone', name: 'Timeline', durationFrames: 0, hasVideo: false, hasAudio: false });
    // A card of a second entry of the id (renamed by another member meanwhile) names its own.
    expect(timelineDragPayload({ id: 't', name: 'Cut B' }, [t])).toEqual({ kind: 'timeline', timelineId: 't', name: 'Cut B', durationFrames: 15, hasVideo: true, hasAudio: false });
  });

  it.each([
    ['round trip', multiDragText({ clipIds: ['a'], folderIds: ['f'] }), { clipIds: ['a'], folderIds: ['f'] }],
    ['missing lists are empty; non-texts dropped', '{"clipIds":[1,"b"]}', { clipIds: ['b'], folderIds: [] }],
    ['not JSON', '{clip', undefined],
    ['not an object', '[1]', undefined],
  ])('multi payload: %s', (_n, text, expected) => {
    expect(readMultiDrag(text)).toEqual(expected);
  });

  it('writes the allowed effect of each type, and lanes see one clip or timeline', () => {
    const store = new Map<string, string>();
    const data = { setData: (t: string, v: string) => store.set(t, v), effectAllowed: 'none' } as unknown as DataTransfer;
    writeDrag(data, DRAG_MULTI, '{}');
    expect(data.effectAllowed).toBe('move');
    writeDrag(data, DRAG_CLIP, 'c1');
    expect(data.effectAllowed).toBe(ALLOWED_EFFECT[DRAG_CLIP]);
    const read = (types: string[]) => libraryItemOf({ types, getData: (t: string) => store.get(t) ?? '' });
    expect(read([DRAG_CLIP])).toEqual({ kind: 'clip', id: 'c1' });
    expect(read([DRAG_MULTI])).toBeUndefined();
    store.set(DRAG_TIMELINE, 't1');
    expect(read([DRAG_TIMELINE])).toEqual({ kind: 'timeline', id: 't1' });
  });

  // The web view finishes a drop with the drag's allowed effects, which must be exactly one.
  it.each([
    [DRAG_CLIP, 'copy'],
    [DRAG_TIMELINE, 'copy'],
    [DRAG_FOLDER, 'move'],
    [DRAG_MULTI, 'move'],
  ])('a drag of %s allows one effect, which library drop targets answer with', (type, effect) => {
    expect(ALLOWED_EFFECT[type]).toBe(effect);
    expect(dropEffectOf(['text/plain', type])).toBe(effect);
  });
});
