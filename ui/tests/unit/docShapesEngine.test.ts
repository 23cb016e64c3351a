// The document readers take what the engine's readers take, no more: each pushed field's type and
// range, the engine's words, an element's own fields only. Anything else is left out as a wrong
// shape is, so that no element makes the engine refuse a whole push.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { isClip, readMediaAssets, readNodeGraphs } from '../../src/store/docShapes';
import { copyProject, mirror, resetMirror } from '../../src/store/mirror';

afterEach(() => vi.restoreAllMocks());

const transform = { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 };
const video = { id: 'c', type: 'video', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1 };
const audio = { id: 'c', type: 'audio', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0 };
const image = { id: 'c', type: 'image', assetId: 'a', name: 'c', inPoint: 0, outPoint: 10, groupId: 0 };
const key = (extra: Record<string, unknown>) => ({ x: [{ frame: 0, value: 1, interpolation: 'linear', ...extra }] });
const nested = (depth: number): unknown => (depth === 0 ? 1 : [nested(depth - 1)]);

/** What the documents' decoder makes of a record whose one key is "__proto__". */
function decodedProtoRecord(inner: unknown): unknown {
  const doc = new Y.Doc();
  doc.getArray('x').push([Object.defineProperty({}, '__proto__', { value: inner, enumerable: true })]);
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  return copy.getArray('x').get(0);
}

describe('clips', () => {
  it.each([
    ['a whole video clip', video, true],
    ['transform x as text', { ...video, transform: { ...transform, x: 'abc' } }, false],
    ['transform x not finite', { ...video, transform: { ...transform, x: NaN } }, false],
    ['transform without opacity', { ...video, transform: { ...transform, opacity: undefined } }, false],
    ['transform null (none)', { ...video, transform: null }, true],
    ['an unknown interpolation', { ...video, keyframes: key({ interpolation: 'bogus' }) }, false],
    ['a keyframe value as text', { ...video, keyframes: key({ value: '1' }) }, false],
    ['keyframes null', { ...video, keyframes: null }, false],
    ['no keyframes (none)', { ...video, keyframes: undefined }, true],
    ['a video clip without speed', { ...video, speed: undefined }, false],
    ['a video clip without startFrame', { ...video, startFrame: undefined }, false],
    ['a video clip without groupId', { ...video, groupId: undefined }, false],
    ['nodeGraphId a number', { ...video, nodeGraphId: 5 }, false],
    ['nodeGraphId null (none)', { ...video, nodeGraphId: null }, true],
    ['an unknown type', { ...video, type: 'bogus' }, false],
    ['an audio clip without speed', audio, true],
    ['an audio clip without startFrame', { ...audio, startFrame: undefined }, false],
    ['an image clip without startFrame or keyframes', image, true],
    ['a big integer in a key of its own', { ...video, extra: 10n }, false],
    ['bytes in a key of its own', { ...video, extra: new Uint8Array(2) }, false],
    ['a key of its own nested 100 deep', { ...video, extra: nested(100) }, false],
    ['text and numbers in keys of its own', { ...video, extra: { a: ['x', 1, null] } }, true],
  ])('%s: read %s', (_name, clip, read) => expect(isClip(clip)).toBe(read));

  it('a record whose fields come from a "__proto__" key is no clip, though it reads like one', () => {
    const odd = decodedProtoRecord(video) as Record<string, unknown>;
    expect(odd.type).toBe('video');
    expect(JSON.stringify(odd)).toBe('{}');
    expect(isClip(odd)).toBe(false);
    expect(isClip({ ...video, transform: decodedProtoRecord(transform) })).toBe(false);
  });
});

describe('node graphs and media assets', () => {
  const graph = (node: Record<string, unknown>) => ({ id: 'g', name: 'G', nodes: [{ id: 'n', position: { x: 0, y: 0 }, ...node }], edges: [] });
  it.each([
    [{ kind: 'output' }, true],
    [{ kind: 'bogus' }, false],
    [{ kind: 3 }, false],
    [{ kind: 'math', op: 'multiply' }, true],
    [{ kind: 'math', op: 'nope' }, false],
    [{ kind: 'math' }, false],
    [{ kind: 'inputParameter', valueType: 'vec3', default: { type: 'vec3', value: [1, 2, 3] }, min: null }, true],
    [{ kind: 'inputParameter', valueType: 'vec3', default: { type: 'vec3', value: [1, 2] } }, false],
    [{ kind: 'inputParameter', valueType: 'float', default: { type: 'float', value: 1 }, max: 'x' }, false],
    [{ kind: 'colorRamp', interpolation: 'linear', stops: [{ position: 0, color: [0, 0, 0] }] }, false],
    [{ kind: 'rgbCurve', points: [{ x: 0, y: Infinity }] }, false],
    [{ kind: 'inputTrack', slotName: 's', filter: 'linear', wrap: 'tile' }, false],
    [{ kind: 'output', position: undefined }, false],
  ])('node %j: read %s', (node, read) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(readNodeGraphs([graph(node)])).toHaveLength(read ? 1 : 0);
  });

  const asset = { id: 'a', name: 'a', type: 'video', duration: 2 };
  it.each([
    [asset, true],
    [{ ...asset, duration: 'x' }, false],
    [{ ...asset, fps: null, width: null, hash: null }, true],
    [{ ...asset, width: -1 }, false],
    [{ ...asset, height: 4294967296 }, false],
    [{ ...asset, hash: 5 }, false],
    [{ ...asset, hasAudio: 'yes' }, false],
  ])('asset %j: read %s', (a, read) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(readMediaAssets([a])).toHaveLength(read ? 1 : 0);
  });
});

describe('the project record: a value the engine cannot read leaves the mirror\'s as it was', () => {
  const map = (entries: Record<string, unknown>) => {
    const all: Record<string, unknown> = { id: 'p', name: 'P', fps: 30, width: 1280, height: 720, createdAt: 'c', updatedAt: 'u', ...entries };
    return { size: Object.keys(all).length, get: (k: string) => all[k] };
  };
  it.each([
    ['fps as text', { fps: 'abc' }, { fps: 24 }, true],
    ['fps not finite', { fps: Infinity }, { fps: 24 }, true],
    ['width a record', { width: {} }, { width: 1920 }, true],
    ['width below 0', { width: -1 }, { width: 1920 }, true],
    ['height past 32 bits', { height: 4294967296 }, { height: 1080 }, true],
    ['a name of two million characters', { name: 'x'.repeat(2_000_000) }, { name: 'Untitled Project' }, true],
    ['fps as a numeric text (taken as the number)', { fps: '29.97' }, { fps: 29.97 }, false],
  ])('%s: the mirror has %j', (_name, entries, expected, reported) => {
    resetMirror();
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    copyProject(map(entries));
    expect(mirror.project).toMatchObject(expected);
    expect(err).toHaveBeenCalledTimes(reported ? 1 : 0);
  });
});
