import { describe, expect, it } from 'vitest';
import { activeFake } from '../../src/bridge';
import * as engine from '../../src/engine/commands';
import { mediaPoolForm, nodeGraphsForm, timelinesForm } from '../../src/engine/pushForms';
import type { MediaAsset, NodeGraph, Timeline, TimelineTrack } from '../../src/model/types';

const fake = activeFake()!;
const json = (v: unknown) => JSON.parse(JSON.stringify(v)) as unknown;

const asset = (id: string, extra: Record<string, unknown> = {}) =>
  ({ id, name: id, type: 'video', duration: 2, thumbnail: `data:image/jpeg;base64,${id}`, ...extra }) as MediaAsset;

const timeline = (tracks: Timeline['videoTrack'], extra: Record<string, unknown> = {}) =>
  ({ id: 'main', name: 'Main', videoTrack: tracks, audioTrack: [], fps: 24, width: 1920, height: 1080, ...extra }) as Timeline;

const track = (id: string, startFrame: number): TimelineTrack => ({
  id,
  name: id,
  clips: [{ id: `${id}-c`, type: 'video', assetId: 'h', name: 'c', startFrame, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0 }],
});

describe('JSON form of the large pushes', () => {
  // Values that JSON changes on the way: every one must reach the engine as the JSON text of the
  // whole value would carry it, keys in their order.
  it.each([
    ['undefined fields are left out', { assets: [asset('a', { fps: undefined, hash: undefined })], folders: [] }],
    ['numbers that are not finite become null', { assets: [asset('a', { duration: NaN, fps: Infinity })], folders: [] }],
    ['holes and undefined elements become null', { assets: [undefined, asset('a')], folders: [{ id: 'f', name: 'F', parentId: null }] }],
    ['values with toJSON', { assets: [asset('a', { when: new Date(0) })], folders: [] }],
    ['keys beyond the two lists keep their place', { extra: 1, assets: [], folders: [], after: 'x' }],
  ])('media pool: %s', (_, pool) => {
    expect(JSON.stringify(mediaPoolForm(pool))).toBe(JSON.stringify(json(pool)));
  });

  it.each([
    ['tracks and clips as they are', [timeline([track('v1', 3), track('v2', 8)])]],
    ['a timeline that is no record', [null, timeline([])]],
    ['fields that are not finite', [timeline([track('v1', 3)], { fps: NaN })]],
  ])('timelines: %s', (_, timelines) => {
    expect(JSON.stringify(timelinesForm(timelines))).toBe(JSON.stringify(json(timelines)));
  });

  it('an element replaced by another object is read anew; one left alone keeps its form', () => {
    const a = asset('a');
    const b = asset('b');
    const first = mediaPoolForm({ assets: [a, b], folders: [] }) as { assets: unknown[] };
    const b2 = { ...b, thumbnail: 'data:image/jpeg;base64,new' };
    const second = mediaPoolForm({ assets: [a, b2], folders: [] }) as { assets: Array<{ thumbnail: string }> };
    expect(second.assets[0]).toBe(first.assets[0]);
    expect(second.assets[1]!.thumbnail).toBe('data:image/jpeg;base64,new');

    const v1 = track('v1', 3);
    const v2 = track('v2', 8);
    const before = timelinesForm([timeline([v1, v2])]) as Timeline[];
    const moved = { ...v2, clips: [{ ...v2.clips[0]!, startFrame: 9 }] };
    const after = timelinesForm([timeline([v1, moved])]) as Timeline[];
    expect(after[0]!.videoTrack[0]).toBe(before[0]!.videoTrack[0]);
    expect(after[0]!.videoTrack[1]!.clips[0]!.startFrame).toBe(9);
  });

  it('node graphs go as JSON takes them', () => {
    const graph = { id: 'g', name: 'G', nodes: [{ id: 'n', kind: 'output', position: { x: 1.5, y: NaN } }], edges: [] } as unknown as NodeGraph;
    expect(nodeGraphsForm([graph])).toEqual(json([graph]));
  });

  it('a value JSON cannot take rejects the push and sends nothing', async () => {
    const cyclic: Record<string, unknown> = { id: 'a', name: 'a', type: 'video', duration: 1 };
    cyclic.self = cyclic;
    const before = fake.callsOf('update_media_pool').length;
    await expect(engine.updateMediaPool({ assets: [cyclic as unknown as MediaAsset], folders: [] })).rejects.toMatch(/circular/i);
    expect(fake.callsOf('update_media_pool').length).toBe(before);
  });
});
