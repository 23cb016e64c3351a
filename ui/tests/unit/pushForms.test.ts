import { describe, expect, it, vi } from 'vitest';
import { activeFake } from '../../src/bridge';
import * as engine from '../../src/engine/commands';
import { mediaPoolForm, nodeGraphsForm, timelinesForm } from '../../src/engine/pushForms';
import { cutText, jsonBytes, MAX_PUSHED_TEXT, utf8Bytes } from '../../src/engine/pushLimit';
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

  it.each([
    ['no clips', { id: 'e', name: 'E', clips: [] }],
    ['texts beyond ASCII', { id: 'u', name: 'é€😀', clips: [{ ...track('x', 1).clips[0]!, name: '€😀' }, track('y', 2).clips[0]] }],
    ['holes and clips that are no records', { id: 'h', name: 'H', clips: [undefined, track('z', 3).clips[0], 5, null] }],
    ['clips that are no list', { id: 'n', name: 'N', clips: 'none' }],
    ['keys around the clips', { before: 1, id: 'k', clips: [track('w', 4).clips[0]], name: 'K', after: [2] }],
  ])('a track made from its clips\' forms: %s, with the size of its text', (_, t) => {
    const form = (timelinesForm([timeline([t as unknown as TimelineTrack])]) as Timeline[])[0]!.videoTrack[0];
    expect(JSON.stringify(form)).toBe(JSON.stringify(json(t)));
    expect(jsonBytes(form)).toBe(utf8Bytes(JSON.stringify(form)));
  });

  it('a track replaced with one clip changed makes the form of that clip alone', () => {
    const clips = Array.from({ length: 5 }, (_, i) => track(`t${i}`, i).clips[0]!);
    const before = (timelinesForm([timeline([{ id: 'v', name: 'V', clips }])]) as Timeline[])[0]!.videoTrack[0]!;
    const edited = [...clips.slice(0, 2), { ...clips[2]!, startFrame: 40 }, ...clips.slice(4)];
    const after = (timelinesForm([timeline([{ id: 'v', name: 'V', clips: edited }])]) as Timeline[])[0]!.videoTrack[0]!;
    expect(after).not.toBe(before);
    expect(after.clips.map((c) => c.startFrame)).toEqual([0, 1, 40, 4]);
    for (const i of [0, 1]) expect(after.clips[i]).toBe(before.clips[i]);
    expect(after.clips[2]).not.toBe(before.clips[2]);
    expect(after.clips[3]).toBe(before.clips[4]);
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

describe('pushes past the engine\'s request limit', () => {
  const clip = (id: string, name = id) => ({ id, type: 'video', assetId: 'h', name, startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1 });
  const bytes = (v: unknown) => JSON.stringify(v).length;

  it('a push within the limit is sent whole; past it, what does not fit is left out in list order, with a console line', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const big = 'x'.repeat(2000);
    const timelines = [
      timeline([{ id: 'v1', name: 'V1', clips: [clip('a'), clip('huge', big), clip('b')] }] as TimelineTrack[]),
      { ...timeline([{ id: 'v2', name: 'V2', clips: [clip('c')] }] as TimelineTrack[]), id: 'second' },
    ];
    const whole = timelinesForm(timelines);
    expect(timelinesForm(timelines, bytes(whole) + 8)).toEqual(whole);
    expect(err).not.toHaveBeenCalled();

    const limit = bytes(whole) - 1000;
    const trimmed = timelinesForm(timelines, limit) as Timeline[];
    expect(bytes(trimmed)).toBeLessThanOrEqual(limit);
    expect(trimmed.map((t) => t.videoTrack.map((tr) => tr.clips.map((c) => c.id)))).toEqual([[['a', 'b']], [['c']]]);
    expect(err).toHaveBeenCalledWith(
      "update_timelines: left out 1 clips that would take the push past the engine's limit of 33554432 bytes",
    );
    // With room for the first timeline only, the second is left out whole.
    const first = timelinesForm([timelines[0]!], bytes(whole)) as Timeline[];
    expect(timelinesForm(timelines, bytes(first) + 10)).toHaveLength(1);
    err.mockRestore();
  });

  it('the media pool goes without thumbnails first, then without the assets that do not fit; node graphs are left out whole', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const thumb = 'data:image/jpeg;base64,' + 'A'.repeat(1000);
    const pool = { assets: [asset('a', { thumbnail: thumb }), asset('b', { thumbnail: thumb })], folders: [] };
    const bare = mediaPoolForm(pool, 400) as { assets: MediaAsset[] };
    expect(bare.assets.map((a) => [a.id, a.thumbnail])).toEqual([['a', undefined], ['b', undefined]]);
    expect(err).not.toHaveBeenCalled();
    const one = mediaPoolForm(pool, 120) as { assets: MediaAsset[] };
    expect(one.assets.map((a) => a.id)).toEqual(['a']);
    expect(bytes(one)).toBeLessThanOrEqual(120);
    expect(err).toHaveBeenCalledWith(
      "update_media_pool: left out 1 media assets and folders that would take the push past the engine's limit of 33554432 bytes",
    );

    const graph = (id: string, name: string) => ({ id, name, nodes: [], edges: [] }) as NodeGraph;
    const graphs = [graph('g1', 'x'.repeat(500)), graph('g2', 'small')];
    expect((nodeGraphsForm(graphs, 200) as NodeGraph[]).map((g) => g.id)).toEqual(['g2']);
    err.mockRestore();
  });

  it('a name past the longest text a push carries is cut there, and never takes the played timeline out of the push', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const huge = 'n'.repeat(34 * 1024 * 1024);
    const timelines = [
      timeline([{ id: 'v1', name: huge, clips: [clip('a', huge), clip('b')] }] as TimelineTrack[], { name: huge }),
      { ...timeline([track('v2', 0)]), id: 'second', name: 'Second' },
    ];
    const form = timelinesForm(timelines) as Timeline[];
    expect(form.map((t) => [t.id, t.name.length])).toEqual([['main', MAX_PUSHED_TEXT], ['second', 6]]);
    expect(form[0]!.videoTrack[0]!.name).toHaveLength(MAX_PUSHED_TEXT);
    expect(form[0]!.videoTrack[0]!.clips.map((c) => [c.id, c.name.length])).toEqual([['a', MAX_PUSHED_TEXT], ['b', 1]]);
    expect(err).not.toHaveBeenCalled();
    // The same in the other large pushes; the elements keep their texts whole.
    const pool = mediaPoolForm({ assets: [asset('m', { name: huge })], folders: [] }) as { assets: MediaAsset[] };
    expect(pool.assets[0]!.name).toHaveLength(MAX_PUSHED_TEXT);
    const graphs = nodeGraphsForm([{ id: 'g', name: huge, nodes: [], edges: [] }]) as NodeGraph[];
    expect(graphs[0]!.name).toHaveLength(MAX_PUSHED_TEXT);
    expect(timelines[0]!.name).toHaveLength(huge.length);
    err.mockRestore();
  });

  it.each([
    ['short', 'abc', 'abc'],
    ['at the limit', 'a'.repeat(MAX_PUSHED_TEXT), 'a'.repeat(MAX_PUSHED_TEXT)],
    ['past it', 'a'.repeat(MAX_PUSHED_TEXT + 5), 'a'.repeat(MAX_PUSHED_TEXT)],
    ['a surrogate pair over the limit', 'a'.repeat(MAX_PUSHED_TEXT - 1) + '😀', 'a'.repeat(MAX_PUSHED_TEXT - 1)],
    ['a surrogate pair before it', 'a'.repeat(MAX_PUSHED_TEXT - 2) + '😀b', 'a'.repeat(MAX_PUSHED_TEXT - 2) + '😀'],
  ])('cutText: %s', (_, text, cut) => {
    expect(cutText(text) === cut).toBe(true);
  });

  it('measures the text in UTF-8, as the bridge sends it', () => {
    expect(utf8Bytes('aé€😀')).toBe(1 + 2 + 3 + 4);
  });
});
