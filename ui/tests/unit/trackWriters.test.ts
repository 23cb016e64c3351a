// The track writers write back every clip of the track that an edit does not change exactly as
// the document holds it, also the clips the readers leave out (a collaborator's clip the page
// cannot read): an ordinary edit never deletes a clip for everyone.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { Clip } from '../../src/model/types';
import { timelineActions as tl } from '../../src/store/actions/timeline';
import { mirror } from '../../src/store/mirror';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { withUnreadClips } from '../../src/timeline/trackWriters';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('track-writers', (opened) => {
  docs = opened;
});
afterEach(() => vi.restoreAllMocks());

const clip = (id: string, startFrame: number, extra: Record<string, unknown> = {}): Record<string, unknown> => ({
  id, type: 'video', assetId: 'a', name: id, startFrame, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1, ...extra,
});

/** A record whose fields come from its prototype, as the documents' decoder makes of a key "__proto__". */
function protoOnly(): unknown {
  const doc = new Y.Doc();
  const proto = clip('proto', 500);
  // JSON.parse makes "__proto__" a key of the record's own; the decoder assigns it.
  doc.getArray('x').push([JSON.parse(`{"__proto__": ${JSON.stringify(proto)}}`)]);
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  return copy.getArray('x').get(0);
}

/** The track "v1" of the main timeline as the document holds it, after the one update given. */
function seedTrack(clips: unknown[]): void {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(docs.remote));
  const before = Y.encodeStateVector(peer);
  peer.getArray('videoTracks:main').push([{ id: 'v1', name: 'V1', clips }]);
  Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(peer, before));
}

const stored = (): unknown[] => (docs.tracksFor('main', 'video').get(0) as unknown as { clips: unknown[] }).clips;
const shown = () => mirror.timelines[0]!.videoTrack[0]!.clips.map((c) => c.id);
const json = (v: unknown) => JSON.stringify(v, (_k, x: unknown) => (typeof x === 'bigint' ? `${x}n` : x));

describe('clips the readers leave out', () => {
  it.each([
    ['a start beyond signed 64-bit', clip('hidden', 1e300)],
    ['a keyframe at 1e20', clip('hidden', 50, { keyframes: { x: [{ frame: 1e20, value: 1, interpolation: 'linear' }] } })],
    ['an unknown interpolation', clip('hidden', 50, { keyframes: { x: [{ frame: 0, value: 1, interpolation: 'bogus' }] } })],
    ['a transform x that is text', clip('hidden', 50, { transform: { x: 'abc', y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 } })],
    ['a group id that is text', clip('hidden', 50, { groupId: 'g' })],
    ['no type', clip('hidden', 50, { type: undefined })],
    ['a big integer in a key of its own', clip('hidden', 50, { extra: 10n })],
  ])('a clip with %s stays in the document, where it stood, through edits of its track', (_name, hidden) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    seedTrack([clip('first', 0), hidden, clip('last', 100)]);
    expect(shown()).toEqual(['first', 'last']);
    const hiddenText = json(stored()[1]);

    tl.moveClip('v1', 'last', 200);
    expect(stored().map((c) => (c as Clip).id)).toEqual(['first', 'hidden', 'last']);
    expect(json(stored()[1])).toBe(hiddenText);
    // The clip before it gone, it keeps its place at the start.
    tl.removeClip('v1', 'first');
    expect(stored().map((c) => (c as Clip).id)).toEqual(['hidden', 'last']);
    tl.addClip('v1', { type: 'video', assetId: 'a', name: 'new', startFrame: 300, inPoint: 0, outPoint: 10, keyframes: {}, speed: 1 });
    expect(stored()).toHaveLength(3);
    expect(json(stored()[0])).toBe(hiddenText);
    expect(shown()).toEqual(['last', expect.any(String)]);
  });

  it('a record made from a "__proto__" key is kept as the document holds it', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const odd = protoOnly();
    expect((odd as Clip).id).toBe('proto');
    expect(json(odd)).toBe('{}');
    seedTrack([clip('first', 0), odd]);
    expect(shown()).toEqual(['first']);
    tl.moveClip('v1', 'first', 20);
    expect(stored()).toHaveLength(2);
    expect(json(stored()[1])).toBe('{}');
  });

  it.each([
    ['startFrame 1e16', clip('far', 1e16)],
    ['an out point of 1e16', clip('far', 50, { outPoint: 1e16 })],
    ['a keyframe at 2^53 + 2', clip('far', 50, { keyframes: { x: [{ frame: 2 ** 53 + 2, value: 1, interpolation: 'hold' }] } })],
    ['groupId 1e16', clip('far', 50, { groupId: 1e16 })],
  ])('a clip with %s, which the engine reads, is shown and kept by edits of its track', (_name, far) => {
    seedTrack([clip('first', 0), far]);
    expect(shown()).toEqual(['first', 'far']);
    const text = json(far);
    tl.moveClip('v1', 'first', 20);
    expect(stored().map((c) => (c as Clip).id)).toEqual(['first', 'far']);
    expect(json(stored()[1])).toBe(text);
  });
});

describe('withUnreadClips', () => {
  const a = clip('a', 0) as unknown as Clip;
  const b = clip('b', 20) as unknown as Clip;
  const c = clip('c', 40) as unknown as Clip;
  const x = { id: 'x' };
  const y = { id: 'y', type: 'video' };
  const ids = (list: unknown[]) => list.map((e) => (e as { id: string }).id);
  it.each([
    ['none unread', [a, b], [b, a], ['b', 'a']],
    ['unread first stays first', [x, a, b], [a, b, c], ['x', 'a', 'b', 'c']],
    ['unread follows its clip', [a, x, y, b], [b, a], ['b', 'a', 'x', 'y']],
    ['the clip before it removed: after the one before that', [a, b, x], [a, c], ['a', 'x', 'c']],
    ['everything removed', [a, x], [], ['x']],
  ])('%s', (_name, storedList, after, expected) => {
    expect(ids(withUnreadClips(storedList, after as Clip[]))).toEqual(expected);
  });
});
