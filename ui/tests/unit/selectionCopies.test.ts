// Which clip a selection entry stands for where collaborators left two copies of a track (or a
// track of their own that reuses a clip id): the copy the clip was picked on, every copy for a clip
// selected by id alone; the members of a linked group, on every copy that holds one; and how a
// held copy follows the replacements of its element.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { Clip, TimelineTrack } from '../../src/model/types';
import { selectedClipsOf, type PickedAt } from '../../src/timeline/editing';
import { groupMembersIn } from '../../src/timeline/lookups';
import { followTrackReplaces, latestElement } from '../../src/store/trackSuccessors';

const clip = (id: string, startFrame: number): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1,
});
const track = (id: string, ...clips: Clip[]): TimelineTrack => ({ id, name: id, clips });

// Copies A and B of v1 (u1 and u2 in both, at other places), a collaborator's track "their" that
// reuses u1, and an audio track.
const A = track('v1', clip('u1', 30), clip('u2', 100));
const B = track('v1', clip('u1', 0), clip('u2', 200));
const THEIRS = track('their', clip('u1', 60));
const AUDIO = track('a1', clip('s1', 0));
const timeline = { videoTrack: [THEIRS, A, B], audioTrack: [AUDIO] };
// Each track's document element: an object of its own, as the document holds one per copy.
const elements = new Map<TimelineTrack, object>([[A, { el: 'A' }], [B, { el: 'B' }], [THEIRS, { el: 'T' }], [AUDIO, { el: 'S' }]]);
const el = (t: TimelineTrack) => elements.get(t)!;
const GONE = { el: 'replaced away' };

const name = (t: TimelineTrack | undefined) => (t === A ? 'A' : t === B ? 'B' : t === THEIRS ? 'their' : 'audio');

describe('the clips a selection stands for', () => {
  it.each<[string, string[], Array<[string, PickedAt]>, string[]]>([
    ['by id alone: every copy and track that holds it, video first, list order', ['u1'], [], ['their:u1@60', 'A:u1@30', 'B:u1@0']],
    ['picked on copy B: that copy alone', ['u2'], [['u2', { trackId: 'v1', element: el(B) }]], ['B:u2@200']],
    ['picked on copy A: that copy alone', ['u1'], [['u1', { trackId: 'v1', element: el(A) }]], ['A:u1@30']],
    ["picked on the page's track: not a collaborator's track that reuses the id", ['u1'], [['u1', { trackId: 'v1', element: el(B) }]], ['B:u1@0']],
    ["picked on the collaborator's track", ['u1'], [['u1', { trackId: 'their', element: el(THEIRS) }]], ['their:u1@60']],
    ['a pick and an id alone side by side', ['u1', 'u2'], [['u1', { trackId: 'v1', element: el(A) }]], ['A:u1@30', 'A:u2@100', 'B:u2@200']],
    ['picked on a copy gone, several hold the id: none', ['u1'], [['u1', { trackId: 'v1', element: GONE }]], []],
    ['picked on a copy gone, one holds the id: that one', ['s1'], [['s1', { trackId: 'a1', element: GONE }]], ['audio:s1@0']],
    ['picked where it is no longer held (moved away), one holds it: that one', ['s1'], [['s1', { trackId: 'v1', element: el(A) }]], ['audio:s1@0']],
    ['picked on a copy no longer known at all', ['u2'], [['u2', { trackId: 'v1', element: undefined }]], []],
    ['an id nowhere', ['x'], [], []],
  ])('%s', (_what, ids, picks, want) => {
    const got = selectedClipsOf(timeline, ids, new Map(picks), el);
    const trackOf = (s: { copy?: object }) => [...elements].find(([, e]) => e === s.copy)?.[0];
    expect(got.map((s) => `${name(trackOf(s))}:${s.clip.id}@${s.clip.startFrame}`)).toEqual(want);
    for (const s of got) expect(s.trackId).toBe(trackOf(s)!.id);
  });

  it('without copies known, clips are placed by track id alone', () => {
    expect(selectedClipsOf(timeline, ['u2']).map((s) => [s.trackId, s.clip.startFrame, s.copy])).toEqual([
      ['v1', 100, undefined],
      ['v1', 200, undefined],
    ]);
  });
});

describe('the members of a linked group', () => {
  // u1 (video, on a track of its own) is linked with s1, held by both copies of a1 (at other
  // frames), and with s2 on copy B alone; s3 on copy A is in another group.
  const linked = (id: string, startFrame: number, groupId: number): Clip => ({ ...clip(id, startFrame), type: 'audio', groupId });
  const V = track('v1', { ...clip('u1', 0), groupId: 7 });
  const CA = track('a1', linked('s1', 0, 7), linked('s3', 40, 8));
  const CB = track('a1', linked('s1', 20, 7), linked('s2', 60, 7));
  const linkedTimeline = { videoTrack: [V], audioTrack: [CA, CB] };
  const copies = new Map<TimelineTrack, object>([[V, { el: 'V' }], [CA, { el: 'A' }], [CB, { el: 'B' }]]);
  const copyName = (e: object | undefined) => (e as { el?: string } | undefined)?.el ?? '-';

  it.each<[string, number, boolean, string[]]>([
    ['each member on every copy that holds it, video first, list order', 7, true, ['video V u1@0', 'audio A s1@0', 'audio B s1@20', 'audio B s2@60']],
    ['a group held on one copy alone', 8, true, ['audio A s3@40']],
    ['without copies known, by track alone', 7, false, ['video - u1@0', 'audio - s1@0', 'audio - s1@20', 'audio - s2@60']],
    ['no group (0): none', 0, true, []],
    ['a group nowhere: none', 9, true, []],
  ])('%s', (_what, groupId, known, want) => {
    const got = groupMembersIn(linkedTimeline, groupId, known ? (t) => copies.get(t) : undefined);
    expect(got.map((m) => `${m.kind} ${copyName(m.copy)} ${m.clip.id}@${m.clip.startFrame}`)).toEqual(want);
    for (const m of got) expect(m.trackId).toBe(m.kind === 'video' ? 'v1' : 'a1');
  });
});

describe('a held track element follows its replacements', () => {
  /** A document whose track array reports its replacements, and the element at each place. */
  function doc(clientID = 1) {
    const d = new Y.Doc();
    d.clientID = clientID;
    const list = d.getArray<TimelineTrack>('videoTracks:main');
    d.on('afterTransaction', (tr: Y.Transaction) => {
      if (tr.changed.has(list as never)) followTrackReplaces(tr, list as never);
    });
    return { d, list, at: (i: number) => list.get(i) as object };
  }
  const replace = (d: Y.Doc, list: Y.Array<TimelineTrack>, i: number, clips: Clip[]) =>
    d.transact(() => {
      const t = list.get(i);
      list.delete(i, 1);
      list.insert(i, [{ ...t, clips }]);
    });

  it.each<[string, (x: ReturnType<typeof doc>) => void, number | null]>([
    ['replaced in place', (x) => replace(x.d, x.list, 1, [clip('u1', 5)]), 1],
    ['replaced twice', (x) => (replace(x.d, x.list, 1, [clip('u1', 5)]), replace(x.d, x.list, 1, [clip('u1', 9)])), 1],
    ['a copy inserted in front, then replaced', (x) => (x.list.insert(0, [track('v1', clip('u1', 60))]), replace(x.d, x.list, 2, [])), 2],
    ['the copy in front removed', (x) => x.list.delete(0, 1), 0],
    ['both copies replaced in one transaction: each its own', (x) => x.d.transact(() => (replace(x.d, x.list, 0, []), replace(x.d, x.list, 1, [clip('u9', 1)]))), 1],
    ['removed without a successor', (x) => x.list.delete(1, 1), null],
  ])('%s', (_what, change, place) => {
    const x = doc();
    x.list.push([track('v1', clip('u1', 0)), track('v1', clip('u1', 30))]);
    const held = x.at(1);
    change(x);
    if (place === null) {
      expect(x.list.toArray()).not.toContain(latestElement(held));
      return;
    }
    expect(latestElement(held)).toBe(x.at(place));
  });

  it("a collaborator's replacement, received as an update, is followed too", () => {
    const mine = doc(1);
    mine.list.push([track('v1', clip('u1', 0))]);
    const theirs = new Y.Doc();
    theirs.clientID = 2;
    Y.applyUpdate(theirs, Y.encodeStateAsUpdate(mine.d));
    const held = mine.at(0);
    const list = theirs.getArray<TimelineTrack>('videoTracks:main');
    replace(theirs, list, 0, [clip('u1', 40)]);
    Y.applyUpdate(mine.d, Y.encodeStateAsUpdate(theirs), 'peer');
    expect(latestElement(held)).toBe(mine.at(0));
    expect((latestElement(held) as TimelineTrack).clips[0]!.startFrame).toBe(40);
  });
});
