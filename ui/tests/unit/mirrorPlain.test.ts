import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createEffect, createRoot } from 'solid-js';
import { unwrap } from 'solid-js/store';
import type { MediaAsset, NodeGraph, TimelineTrack } from '../../src/model/types';
import { attachDocs } from '../../src/store/attachDocs';
import { pushElements, replaceById, setMapKeys, transactLocal } from '../../src/store/docWrites';
import {
  mirror,
  partsWritten,
  plainMediaPool,
  plainNodeGraphs,
  plainTimelines,
  resetMirror,
  setMirror,
  timelineFrames,
} from '../../src/store/mirror';
import { ProjectDocs } from '../../src/store/projectDocs';
import { timelineDuration } from '../../src/timeline/clipMeasures';

let n = 0;
let docs: ProjectDocs;
let detach: () => void;

beforeEach(async () => {
  docs = new ProjectDocs(`mirror-plain-${++n}`);
  resetMirror();
  detach = attachDocs(docs, { makeThumbnail: async () => null });
  await docs.ready;
  await Promise.resolve();
});
afterEach(() => detach());

const copy = (v: unknown) => JSON.parse(JSON.stringify(v)) as unknown;
const clip = (id: string, startFrame: number, length = 10) => ({
  id, type: 'video' as const, assetId: 'h', name: id, startFrame, inPoint: 0, outPoint: length, keyframes: {}, groupId: 0, speed: 1,
});
const tracks = (id: string, kind: 'video' | 'audio' = 'video') => docs.tracksFor(id, kind);
const replaceTrack = (timelineId: string, index: number, next: TimelineTrack) =>
  transactLocal(docs.remote, () => {
    tracks(timelineId).delete(index, 1);
    tracks(timelineId).insert(index, [next]);
  });
const asset = (id: string): MediaAsset => ({ id, name: id, type: 'video', duration: 1 });
const graph = (id: string): NodeGraph => ({ id, name: id, nodes: [], edges: [] }) as unknown as NodeGraph;

describe('plain forms of the mirror', () => {
  // After each step the plain forms equal the store, and each timeline's length is what the store's
  // clips give.
  const steps: Array<[string, () => void]> = [
    ['tracks added', () => pushElements(docs.remote, tracks('main'), [
      { id: 'v1', name: 'V1', clips: [clip('a', 0), clip('b', 20)] },
      { id: 'v2', name: 'V2', clips: [clip('c', 5, 100)] },
    ])],
    ['an audio track added', () => pushElements(docs.remote, tracks('main', 'audio'), [{ id: 'a1', name: 'A1', clips: [clip('d', 200)] }])],
    ['a clip moved', () => replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: [clip('a', 300), clip('b', 20)] })],
    ['the project rate and size changed', () => setMapKeys(docs.remote, docs.project, { fps: 30, width: 1280 })],
    ['a timeline added', () => pushElements(docs.remote, docs.timelines, [{ id: 'second', name: 'Second' }])],
    ['a track on the second timeline', () => pushElements(docs.remote, tracks('second'), [{ id: 's1', name: 'S1', clips: [clip('e', 7)] }])],
    ['a timeline renamed', () => replaceById(docs.remote, docs.timelines, 'main', (t) => ({ ...t, name: 'Renamed' }))],
    ['a track removed', () => transactLocal(docs.remote, () => tracks('main').delete(1, 1))],
    ['the second timeline removed', () => transactLocal(docs.remote, () => docs.timelines.delete(1, 1))],
    ['assets and folders', () => {
      pushElements(docs.local, docs.mediaAssets, [asset('m1'), asset('m2')]);
      pushElements(docs.local, docs.mediaFolders, [{ id: 'f', name: 'F', parentId: null }]);
    }],
    ['an asset replaced', () => replaceById(docs.local, docs.mediaAssets, 'm2', (a) => ({ ...a, thumbnail: 'data:x' }))],
    ['node graphs', () => pushElements(docs.remote, docs.nodeGraphs, [graph('g1')])],
    ['a general write of the store', () => setMirror('mediaPool', 'assets', [asset('direct')])],
    ['a general write of the timelines', () => setMirror('timelines', 0, 'name', 'Direct')],
    ['a track after a general write', () => replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: [clip('a', 400)] })],
    ['the mirror reset', () => resetMirror()],
  ];

  it('follow every write and equal the store', () => {
    for (const [what, step] of steps) {
      step();
      expect(copy(plainTimelines()), what).toEqual(copy(unwrap(mirror.timelines)));
      expect(copy(plainMediaPool()), what).toEqual(copy(unwrap(mirror.mediaPool)));
      expect(copy(plainNodeGraphs()), what).toEqual(copy(unwrap(mirror.nodeGraphs)));
      for (const t of unwrap(mirror.timelines)) expect(timelineFrames(t.id), what).toBe(timelineDuration(t));
    }
    expect(timelineFrames('nowhere')).toBe(0);
  });

  it('keep the tracks and assets that a write left alone as the same objects', () => {
    pushElements(docs.remote, tracks('main'), [
      { id: 'v1', name: 'V1', clips: [clip('a', 0)] },
      { id: 'v2', name: 'V2', clips: [clip('b', 0)] },
    ]);
    pushElements(docs.local, docs.mediaAssets, [asset('m1'), asset('m2')]);
    const [v1, v2] = plainTimelines()[0]!.videoTrack;
    const [m1] = plainMediaPool().assets;
    replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: [clip('a', 50)] });
    replaceById(docs.local, docs.mediaAssets, 'm2', (a) => ({ ...a, name: 'renamed' }));
    const after = plainTimelines()[0]!.videoTrack;
    expect(after[1]).toBe(v2);
    expect(after[0]).not.toBe(v1);
    expect(after[0]!.clips[0]!.startFrame).toBe(50);
    expect(plainMediaPool().assets[0]).toBe(m1);
    expect(plainMediaPool().assets[1]!.name).toBe('renamed');
  });

  it('run their readers again after each write of their part only', () => {
    const runs = { timelines: 0, mediaPool: 0, nodeGraphs: 0 };
    const dispose = createRoot((d) => {
      createEffect(() => (plainTimelines(), runs.timelines++));
      createEffect(() => (plainMediaPool(), runs.mediaPool++));
      createEffect(() => (plainNodeGraphs(), runs.nodeGraphs++));
      return d;
    });
    const start = { ...runs };
    pushElements(docs.remote, tracks('main'), [{ id: 'v1', name: 'V1', clips: [clip('a', 0)] }]);
    expect(runs).toEqual({ ...start, timelines: start.timelines + 1 });
    pushElements(docs.local, docs.mediaAssets, [asset('m1')]);
    expect(runs).toEqual({ ...start, timelines: start.timelines + 1, mediaPool: start.mediaPool + 1 });
    dispose();
  });
});

describe("the store's copies of the tracks", () => {
  const storeTracks = () => unwrap(mirror.timelines)[0]!.videoTrack;
  const docTrack = (i = 0) => tracks('main').get(i) as TimelineTrack;
  const five = () => ['a', 'b', 'c', 'd', 'e'].map((id, i) => clip(id, i * 20));

  it.each<[string, (clips: TimelineTrack['clips']) => TimelineTrack['clips']]>([
    ['a clip removed', (cs) => [...cs.slice(0, 2), ...cs.slice(3)]],
    ['a clip moved', (cs) => cs.map((c, i) => (i === 2 ? { ...c, startFrame: 300 } : c))],
    ['a clip added first', (cs) => [clip('new', 400), ...cs]],
    ['a clip added last', (cs) => [...cs, clip('new', 400)]],
    ['the last clip replaced', (cs) => [...cs.slice(0, 4), clip('e', 500)]],
    ['every clip replaced', (cs) => cs.map((c) => ({ ...c }))],
    ['the same clips', (cs) => cs],
  ])('%s: only the clips it changed are copied anew, and none is the document\'s own', (_, edit) => {
    pushElements(docs.remote, tracks('main'), [{ id: 'v1', name: 'V1', clips: five() }]);
    const before = storeTracks()[0]!.clips;
    const copyOf = new Map(docTrack().clips.map((c, i) => [c, before[i]]));
    replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: edit(docTrack().clips) });
    const after = storeTracks()[0]!.clips;
    expect(copy(after)).toEqual(copy(docTrack().clips));
    docTrack().clips.forEach((c, i) => {
      expect(after[i]).not.toBe(c);
      if (copyOf.has(c)) expect(after[i]).toBe(copyOf.get(c));
      else expect(before).not.toContain(after[i]);
    });
  });

  it('a reader of one track runs again only when that track changes', () => {
    pushElements(docs.remote, tracks('main'), [
      { id: 'v1', name: 'V1', clips: [clip('a', 0)] },
      { id: 'v2', name: 'V2', clips: [clip('b', 0)] },
    ]);
    let runs = 0;
    const dispose = createRoot((d) => {
      createEffect(() => (mirror.timelines[0]!.videoTrack[1], runs++));
      return d;
    });
    replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: [clip('a', 50)] });
    expect(runs).toBe(1);
    replaceTrack('main', 1, { id: 'v2', name: 'V2', clips: [clip('b', 50)] });
    expect(runs).toBe(2);
    expect(mirror.timelines[0]!.videoTrack[1]!.clips[0]!.startFrame).toBe(50);
    dispose();
  });

  it('two tracks of one id keep copies of their own', () => {
    pushElements(docs.remote, tracks('main'), [
      { id: 'v', name: 'V', clips: [clip('a', 0)] },
      { id: 'v', name: 'V', clips: [clip('b', 0)] },
    ]);
    const [first] = storeTracks();
    replaceTrack('main', 1, { id: 'v', name: 'V', clips: [clip('b', 30)] });
    const after = storeTracks();
    expect(after[0]).toBe(first);
    expect(copy(after)).toEqual(copy([docTrack(0), docTrack(1)]));
    expect(after[1]!.clips[0]).not.toBe(after[0]!.clips[0]);
  });

  it('a general write of a clip reaches neither the document nor past the next edit of its track', () => {
    pushElements(docs.remote, tracks('main'), [{ id: 'v1', name: 'V1', clips: [clip('a', 0), clip('b', 20)] }]);
    setMirror('timelines', 0, 'videoTrack', 0, 'clips', 0, 'name', 'Direct');
    expect(docTrack().clips[0]!.name).toBe('a');
    expect(plainTimelines()[0]!.videoTrack[0]!.clips[0]!.name).toBe('Direct');
    replaceTrack('main', 0, { id: 'v1', name: 'V1', clips: [docTrack().clips[0]!, clip('b', 60)] });
    expect(storeTracks()[0]!.clips.map((c) => c.name)).toEqual(['a', 'b']);
    expect(plainTimelines()[0]!.videoTrack[0]!.clips[0]!.name).toBe('a');
  });
});

describe('tracks of many timelines', () => {
  const entries = (ids: string[]) => ids.map((id) => ({ id, name: id }));
  const videoOf = (id: string) => unwrap(mirror.timelines).find((t) => t.id === id)?.videoTrack.map((t) => t.id);

  it('reach the timeline of their id after the list changed order, was written in place, or lists an id twice', () => {
    pushElements(docs.remote, docs.timelines, entries(['t1', 't2', 't3']));
    pushElements(docs.remote, tracks('t2'), [{ id: 'a', name: 'A', clips: [] }]);
    expect(videoOf('t2')).toEqual(['a']);
    // t1 moves to the end: t2 and t3 change places in the list.
    transactLocal(docs.remote, () => {
      docs.timelines.delete(1, 1);
      docs.timelines.push(entries(['t1']));
    });
    pushElements(docs.remote, tracks('t3'), [{ id: 'b', name: 'B', clips: [] }]);
    expect([videoOf('t1'), videoOf('t2'), videoOf('t3')]).toEqual([[], ['a'], ['b']]);
    // A general write renames a timeline in place: its tracks go nowhere else.
    const place = unwrap(mirror.timelines).findIndex((t) => t.id === 't3');
    setMirror('timelines', place, 'id', 'renamed');
    pushElements(docs.remote, tracks('t3'), [{ id: 'c', name: 'C', clips: [] }]);
    expect(videoOf('renamed')).toEqual(['b']);
    expect(videoOf('t2')).toEqual(['a']);
    // An id listed twice: the first of them takes the tracks.
    pushElements(docs.remote, docs.timelines, entries(['t2']));
    pushElements(docs.remote, tracks('t2'), [{ id: 'd', name: 'D', clips: [] }]);
    const twice = unwrap(mirror.timelines).filter((t) => t.id === 't2');
    expect(twice).toHaveLength(2);
    expect(twice[0]!.videoTrack.map((x) => x.id)).toEqual(['a', 'd']);
  });
});

describe('parts a general write may change', () => {
  it.each([
    [['mediaPool', 'assets', []], ['mediaPool']],
    [['timelines', 0, 'name', 'x'], ['timelines']],
    [['nodeGraphs', []], ['nodeGraphs']],
    [['project', { fps: 30 }], []],
    [['library', 'clips', []], []],
    [[{ timelines: [] }], ['mediaPool', 'nodeGraphs', 'timelines']],
    [[() => ({})], ['mediaPool', 'nodeGraphs', 'timelines']],
  ])('%j', (args, parts) => {
    expect(partsWritten(args)).toEqual(parts);
  });
});
