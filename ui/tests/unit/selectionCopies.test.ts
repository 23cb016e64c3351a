// Which clip a selection entry stands for where collaborators left two copies of a track (or a
// track of their own that reuses a clip id): the copy the clip was picked on, every copy for a clip
// selected by id alone; the members of a linked group, on every copy that holds one; and how a
// held copy follows the replacements of its element.
import { beforeAll, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { Clip, TimelineTrack } from '../../src/model/types';
import { selectedClipsOf, type PickedAt } from '../../src/timeline/editing';
import { groupMembersIn } from '../../src/timeline/lookups';
import { followReplaces, latestElement, replaceElement } from '../../src/store/successors';

const clip = (id: string, startFrame: number): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1,
});
const track = (id: string, ...clips: Clip[]): TimelineTrack => ({ id, name: id, clips });

// Copies A and B of v1 (u1 and u2 in both, at other places; u3 in B alone), a collaborator's
// track "their" that reuses u1, and an audio track.
const A = track('v1', clip('u1', 30), clip('u2', 100));
const B = track('v1', clip('u1', 0), clip('u2', 200), clip('u3', 300));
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
    ['picked on a copy gone, another copy of its track holds the id: none', ['s1'], [['s1', { trackId: 'a1', element: GONE }]], []],
    ['picked on copy A, which no longer holds it, copy B does: none', ['u3'], [['u3', { trackId: 'v1', element: el(A) }]], []],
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
      if (tr.changed.has(list as never)) followReplaces(tr, list as never);
    });
    return { d, list, at: (i: number) => list.get(i) as object };
  }
  const replace = (d: Y.Doc, list: Y.Array<TimelineTrack>, i: number, clips: Clip[]) =>
    d.transact(() => replaceElement(list, i, { ...list.get(i), clips }));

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

  it('an element the document held before its array was first followed is followed too', () => {
    const d = new Y.Doc();
    const list = d.getArray<TimelineTrack>('videoTracks:main');
    list.push([track('v1', clip('u1', 0)), track('v1', clip('u1', 30))]);
    const held = list.get(1) as object;
    d.on('afterTransaction', (tr: Y.Transaction) => {
      if (tr.changed.has(list as never)) followReplaces(tr, list as never);
    });
    d.transact(() => replaceElement(list, 1, track('v1', clip('u1', 40))));
    expect(latestElement(held)).toBe(list.get(1));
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

describe('a held copy when a collaborator replaces copies the page has just replaced itself', () => {
  const page = () => {
    const d = new Y.Doc();
    d.clientID = 50;
    const list = d.getArray<TimelineTrack>('videoTracks:main');
    d.on('afterTransaction', (tr: Y.Transaction) => {
      if (tr.changed.has(list as never)) followReplaces(tr, list as never);
    });
    return { d, list };
  };
  const peer = (from: Y.Doc, clientID: number) => {
    const d = new Y.Doc();
    d.clientID = clientID;
    Y.applyUpdate(d, Y.encodeStateAsUpdate(from));
    const since = Y.encodeStateVector(d);
    return { d, list: d.getArray<TimelineTrack>('videoTracks:main'), send: (to: Y.Doc) => Y.applyUpdate(to, Y.encodeStateAsUpdate(d, since), 'peer') };
  };
  const replace = (list: Y.Array<TimelineTrack>, i: number, f: (c: Clip) => Clip) => {
    const t = list.get(i);
    replaceElement(list, i, { ...t, clips: t.clips.map(f) });
  };
  const at = (id: string, frame: number) => (c: Clip) => (c.id === id ? { ...c, startFrame: frame } : c);
  const shown = (t: object | undefined) => (t as TimelineTrack | undefined)?.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ');

  // Copy 1 (u1@0 u2@100 u3@300) and copy 2 (u1@30 u2@100 u3@200) of v1, left by two collaborators;
  // the page drags u3 on copy 1 (three replacements) and holds copy 2; then a collaborator who has
  // not seen the drag changes what the case says, sent as one update.
  it.each<[string, (list: Y.Array<TimelineTrack>, d: Y.Doc) => void, string | null]>([
    ['u3 on copy 1 and u1 on copy 2 moved in one transaction', (l, d) => d.transact(() => (replace(l, 0, at('u3', 400)), replace(l, 1, at('u1', 60)))), 'u1@60 u2@100 u3@200'],
    ['the same in two transactions', (l, d) => (d.transact(() => replace(l, 0, at('u3', 400))), d.transact(() => replace(l, 1, at('u1', 60)))), 'u1@60 u2@100 u3@200'],
    ['copy 2 first, then copy 1', (l, d) => (d.transact(() => replace(l, 1, at('u1', 60))), d.transact(() => replace(l, 0, at('u3', 400)))), 'u1@60 u2@100 u3@200'],
    ['copy 2 alone', (l, d) => d.transact(() => replace(l, 1, at('u1', 60))), 'u1@60 u2@100 u3@200'],
    ['copy 2 dragged (three transactions) and copy 1 moved', (l, d) => {
      for (const f of [40, 50, 60]) d.transact(() => replace(l, 1, at('u1', f)));
      d.transact(() => replace(l, 0, at('u3', 400)));
    }, 'u1@60 u2@100 u3@200'],
    ['copy 1 moved, copy 2 deleted: nothing', (l, d) => d.transact(() => (replace(l, 0, at('u3', 400)), l.delete(1, 1))), null],
    ['copy 2 deleted: nothing', (l) => l.delete(1, 1), null],
  ])('%s', (_what, change, want) => {
    const mine = page();
    mine.list.push([track('v1', clip('u1', 0), clip('u2', 100), clip('u3', 300))]);
    const [a, b] = [peer(mine.d, 1), peer(mine.d, 0xfffffff0)];
    a.d.transact(() => replace(a.list, 0, (c) => ({ ...c })));
    b.d.transact(() => replace(b.list, 0, (c) => (c.id === 'u1' ? { ...c, startFrame: 30 } : c.id === 'u3' ? { ...c, startFrame: 200 } : c)));
    a.send(mine.d);
    b.send(mine.d);
    expect(mine.list.toArray().map(shown)).toEqual(['u1@0 u2@100 u3@300', 'u1@30 u2@100 u3@200']);
    const late = peer(mine.d, 7);
    for (const frame of [310, 320, 324]) mine.d.transact(() => replace(mine.list, 0, at('u3', frame)), 'local');
    const held = mine.list.get(1) as object;
    change(late.list, late.d);
    late.send(mine.d);
    const now = latestElement(held);
    if (want === null) expect(mine.list.toArray()).not.toContain(now);
    else {
      expect(mine.list.toArray()).toContain(now);
      expect(shown(now)).toBe(want);
    }
  });
  // The page's own change that the collaborator had seen before it replaced the held copy.
  it.each<[string, (list: Y.Array<TimelineTrack>, d: Y.Doc) => void]>([
    ['the page replaced the track in front', (l, d) => d.transact(() => replace(l, 0, at('x', 24)), 'local')],
    ['the page removed the track in front', (l, d) => d.transact(() => l.delete(0, 1), 'local')],
  ])('a collaborator who had seen that %s replaces the held copy: followed', (_what, mine) => {
    const page1 = page();
    page1.list.push([track('v0', clip('x', 0)), track('v1', clip('u1', 0))]);
    const held = page1.list.get(1) as object;
    mine(page1.list, page1.d);
    const late = peer(page1.d, 7);
    const index = late.list.toArray().findIndex((t) => t.id === 'v1');
    late.d.transact(() => replace(late.list, index, at('u1', 60)));
    late.send(page1.d);
    expect(shown(latestElement(held))).toBe('u1@60');
    expect(page1.list.toArray()).toContain(latestElement(held));
  });
});

describe('a held element over many replacements', () => {
  // A collection on demand: Node's own modules, named at run time (the unit tests' types are the page's).
  let collect: () => void = () => {};
  beforeAll(async () => {
    const [v8, vm] = ['node:v8', 'node:vm'];
    (await import(/* @vite-ignore */ v8)).setFlagsFromString('--expose-gc');
    collect = (await import(/* @vite-ignore */ vm)).runInNewContext('gc') as () => void;
  });

  it.each([[100], [20000]])('after %i replacements of a 200-clip track: one step to the latest, no replaced element kept', async (n) => {
    const d = new Y.Doc();
    const list = d.getArray<TimelineTrack>('videoTracks:main');
    d.on('afterTransaction', (tr: Y.Transaction) => {
      if (tr.changed.has(list as never)) followReplaces(tr, list as never);
    });
    const clips = Array.from({ length: 200 }, (_, i) => clip(`c${i}`, i * 20));
    list.push([track('v1', ...clips)]);
    const held = list.get(0) as object;
    const replaced: WeakRef<object>[] = [];
    // Outside the loop's frame, so that nothing of the test itself keeps the element it notes.
    const note = () => {
      if (list.get(0) !== held) replaced.push(new WeakRef(list.get(0)));
    };
    for (let i = 1; i <= n; i++) {
      note();
      d.transact(() => replaceElement(list, 0, track('v1', clip('c0', i), ...clips.slice(1))));
    }
    expect(latestElement(held)).toBe(list.get(0));
    await new Promise((r) => setTimeout(r, 0));
    collect();
    expect(replaced.map((r, i) => (r.deref() !== undefined ? i : -1)).filter((i) => i >= 0).length).toBe(0);
  });
});
