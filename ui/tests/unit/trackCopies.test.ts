// Collaborators who replace one track at the same moment leave two elements with its id, and a
// collaborator may put an element the readers leave out in front of a track with the same id. An
// edit of a clip acts on the readable copy that holds the clip, removing the track removes every
// copy, and an edit that finds nothing to act on says so.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import type { Clip, TimelineTrack } from '../../src/model/types';
import { timelineActions as tl } from '../../src/store/actions/timeline';
import { editorActions } from '../../src/store/actions/editor';
import { editorState } from '../../src/store/editorState';
import { replaceById } from '../../src/store/docWrites';
import { mirror } from '../../src/store/mirror';
import { selectedClips } from '../../src/timeline/lookups';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('track-copies', (opened) => {
  docs = opened;
});
afterEach(() => vi.restoreAllMocks());

const clip = (id: string, startFrame: number, extra: Partial<Clip> = {}): Clip => ({
  id, type: 'video', assetId: 'a', name: id, startFrame, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, speed: 1, ...extra,
});

/** A peer that starts from this page's shared document; `side` orders its copies before (-1) or after (1) ours. */
function peer(n: number, side: number): Y.Doc {
  const p = new Y.Doc();
  p.clientID = docs.remote.clientID + side * n;
  Y.applyUpdate(p, Y.encodeStateAsUpdate(docs.remote));
  return p;
}

const deliver = (...peers: Y.Doc[]) => {
  for (const p of peers) Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(p), 'peer');
};

/** Lays the track "v1" with u1 at 0 and u2 at 50, then two collaborators replace it at once: one deletes u1, one moves u2 to 100. */
function concurrentCopies(side: number): void {
  docs.remote.transact(() => docs.tracksFor('main', 'video').push([{ id: 'v1', name: 'V1', clips: [clip('u1', 0), clip('u2', 50)] }]), 'local');
  const [a, b] = [peer(1, side), peer(2, side)];
  const edit = (d: Y.Doc, f: (clips: Clip[]) => Clip[]) =>
    replaceById(d, d.getArray<TimelineTrack>('videoTracks:main'), 'v1', (t) => ({ ...t, clips: f(t.clips) }));
  edit(a!, (clips) => clips.filter((c) => c.id !== 'u1'));
  edit(b!, (clips) => clips.map((c) => (c.id === 'u2' ? { ...c, startFrame: 100 } : c)));
  deliver(a!, b!);
}

/** A collaborator puts an element with the track's id that the readers leave out in front of it. */
function unreadableTwin(): void {
  docs.remote.transact(() => docs.tracksFor('main', 'video').push([{ id: 'v1', name: 'V1', clips: [clip('u1', 0), clip('u2', 50)] }]), 'local');
  const p = peer(1, 1);
  p.getArray('videoTracks:main').insert(0, [{ id: 'v1', name: 7, clips: [clip('u1', 300), clip('u2', 400)] }]);
  deliver(p);
}

/** Every element of the video track list: its id and its clips' ids and starts. */
const stored = () =>
  (docs.storedTracks('main', 'video') as TimelineTrack[]).map((t) => [t.id, t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ')]);

describe('a track two collaborators replaced at once', () => {
  it.each([
    ['before', -1],
    ['after', 1],
  ])('holds both copies; edits act on the copy that holds the clip (collaborators %s this page)', (_, side) => {
    concurrentCopies(side);
    // Which copy comes first depends on the client ids.
    const copies = stored();
    expect(copies.map(([, clips]) => clips).sort()).toEqual(['u1@0 u2@100', 'u2@50']);
    const withU1 = copies.findIndex(([, clips]) => clips.includes('u1'));
    const other = 1 - withU1;

    tl.removeClip('v1', 'u1');
    expect(stored()[withU1]).toEqual(['v1', 'u2@100']);
    expect(stored()[other]).toEqual(['v1', 'u2@50']);

    // u2 is in both copies now: the first holds the one the selection and the properties show.
    tl.moveClip('v1', 'u2', 200);
    expect(stored()[0]).toEqual(['v1', 'u2@200']);
    expect(stored()[1]![1]).not.toBe('u2@200');
    // The mirror holds the tracks as the document does, less the record of what each replaced.
    const inDoc = docs.tracksFor('main', 'video').toJSON().map(({ replaces: _, ...t }: Record<string, unknown>) => t);
    expect(JSON.parse(JSON.stringify(mirror.timelines[0]!.videoTrack))).toEqual(inDoc);

    editorActions.timeline.toggleTrackLock('v1', 'video');
    editorActions.timeline.setSelectedClipIds(['u2', 'elsewhere']);
    tl.removeTrack('v1');
    expect(stored()).toEqual([]);
    expect(editorState.timeline.selectedClipIds).toEqual(['elsewhere']);
    expect(editorState.timeline.videoTrackUiState).toEqual({});
  });

  it('a move or trim named for a copy (the lane it was dragged on) acts on that copy alone', () => {
    concurrentCopies(1);
    const before = stored();
    const element = (i: number) => docs.storedTracks('main', 'video')[i] as object;
    tl.moveClip('v1', 'u2', 200, element(1));
    expect(stored()).toEqual([before[0], ['v1', before[1]![1].replace(/u2@\d+/, 'u2@200')]]);
    tl.trimClipOut('v1', 'u2', 5, element(0));
    const [first] = docs.storedTracks('main', 'video') as TimelineTrack[];
    expect(first!.clips.find((c) => c.id === 'u2')!.outPoint).toBe(5);
    // A copy that does not hold the clip is not another's stand-in.
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const u1Copy = before.findIndex(([, clips]) => clips.includes('u1'));
    tl.moveClip('v1', 'u1', 300, element(1 - u1Copy));
    expect(err).toHaveBeenCalledWith(expect.stringContaining('found no clip u1 on track v1'));
  });

  it('a clip delete, move and split reach the copy that holds the clip after either order', () => {
    concurrentCopies(1);
    const withU1 = stored().findIndex(([, clips]) => clips.includes('u1'));
    tl.moveClip('v1', 'u1', 20);
    tl.splitClip('v1', 'u1', 25);
    expect(stored()[withU1]![1]).toMatch(/^\S+@20 \S+@25 u2@100$/);
  });
});

describe('the selection on a doubled track', () => {
  /** The copy of "v1" holding `clip` as `id@start`, and its element. */
  const copyWith = (text: string) => {
    const i = stored().findIndex(([, clips]) => clips.split(' ').includes(text));
    return { i, element: docs.storedTracks('main', 'video')[i] as object };
  };
  const pickOn = (ids: string[], text: string) => {
    const { element } = copyWith(text);
    editorActions.timeline.setSelectedClipIds(ids, new Map(ids.map((id) => [id, { trackId: 'v1', element }])));
  };
  const groupsOf = (i: number) => (docs.storedTracks('main', 'video')[i] as TimelineTrack).clips.map((c) => c.groupId);

  it.each<[string, () => void, (a: number, b: number) => void]>([
    [
      'linking clips picked on one copy links them there alone; unlinking undoes it there',
      () => {
        pickOn(['u1', 'u2'], 'u2@100');
        tl.linkSelection();
      },
      (withU1, other) => {
        const [g1, g2] = groupsOf(withU1);
        expect(g1).not.toBe(0);
        expect(g2).toBe(g1);
        expect(groupsOf(other)).toEqual([0]);
        tl.unlinkSelection();
        expect(groupsOf(withU1)).toEqual([0, 0]);
      },
    ],
    [
      'Delete of a clip selected by id alone takes it from every copy',
      () => {
        editorActions.timeline.setSelectedClipIds(['u2']);
        tl.deleteSelection();
      },
      (withU1, other) => {
        expect(stored()[withU1]![1]).toBe('u1@0');
        expect(stored()[other]![1]).toBe('');
      },
    ],
    [
      'a clip picked on a copy and moved to another track stays picked where it went',
      () => {
        docs.remote.transact(() => docs.tracksFor('main', 'video').push([{ id: 'v2', name: 'V2', clips: [] }]), 'local');
        pickOn(['u2'], 'u2@100');
        tl.moveClipToTrack('v1', 'v2', 'u2', 100, copyWith('u2@100').element);
      },
      (withU1, other) => {
        expect(stored()[withU1]![1]).toBe('u1@0');
        expect(stored()[other]![1]).toBe('u2@50');
        expect(stored()[2]).toEqual(['v2', 'u2@100']);
        expect(selectedClips().map((s) => `${s.trackId}:${s.clip.id}@${s.clip.startFrame}`)).toEqual(['v2:u2@100']);
      },
    ],
    [
      'a right-click on a keyframe mark removes the keyframes of the copy it was shown on',
      () => {
        const { element } = copyWith('u2@50');
        tl.setKeyframe('v1', 'u2', 'x', 3, 7, element);
        tl.setKeyframe('v1', 'u2', 'x', 3, 9, copyWith('u2@100').element);
        tl.removeKeyframesAt('v1', 'u2', 3, copyWith('u2@50').element);
      },
      (withU1, other) => {
        const x = (i: number) => (docs.storedTracks('main', 'video')[i] as TimelineTrack).clips.find((c) => c.id === 'u2')!.keyframes.x;
        expect(x(other)).toBeUndefined();
        expect(x(withU1)).toEqual([{ frame: 3, value: 9, interpolation: 'linear' }]);
      },
    ],
  ])('%s', (_, act, check) => {
    concurrentCopies(1);
    const withU1 = copyWith('u1@0').i;
    act();
    check(withU1, 1 - withU1);
  });
});

describe('the linked partners of a clip, held by both copies of a doubled track', () => {
  /**
   * p on v1 (0 to 10) is linked with q on a1; two collaborators replace a1 at once, one deleting r,
   * the other moving q to frame 2: both copies hold q.
   */
  function doubledPartnerTrack(): void {
    const q = { ...clip('q', 0), type: 'audio' as const, groupId: 7 };
    delete (q as Partial<Clip>).speed;
    docs.remote.transact(() => {
      docs.tracksFor('main', 'video').push([{ id: 'v1', name: 'V1', clips: [clip('p', 0, { groupId: 7 })] }]);
      docs.tracksFor('main', 'audio').push([{ id: 'a1', name: 'A1', clips: [q, { ...q, id: 'r', startFrame: 100, groupId: 0 }] }]);
    }, 'local');
    const [a, b] = [peer(1, 1), peer(2, 1)];
    const edit = (d: Y.Doc, f: (clips: Clip[]) => Clip[]) =>
      replaceById(d, d.getArray<TimelineTrack>('audioTracks:main'), 'a1', (t) => ({ ...t, clips: f(t.clips) }));
    edit(a, (clips) => clips.filter((c) => c.id !== 'r'));
    edit(b, (clips) => clips.map((c) => (c.id === 'q' ? { ...c, startFrame: 2 } : c)));
    deliver(a, b);
  }
  /** Each copy of a1, the one with r last: clips as `id@start-out`, with `~g` when linked. */
  const audioCopies = () =>
    (docs.storedTracks('main', 'audio') as TimelineTrack[])
      .map((t) => t.clips.map((c) => `${c.id.length > 1 ? '*' : c.id}@${c.startFrame}-${c.outPoint}${c.groupId ? '~g' : ''}`).join(' '))
      .sort((x, y) => Number(x.includes('r@')) - Number(y.includes('r@')));

  it.each<[string, () => void, string, string[]]>([
    ['a move moves the partner on both copies by the same offset', () => tl.moveClip('v1', 'p', 30), 'p@30-10~g', ['q@30-10~g', 'q@32-10~g r@100-10']],
    ['a trim trims the partner on both copies', () => tl.trimClipOut('v1', 'p', 6), 'p@0-6~g', ['q@0-6~g', 'q@2-6~g r@100-10']],
    ['a split cuts the partner on both copies, into the same halves', () => tl.splitClip('v1', 'p', 5), '*@0-5~g *@5-10~g', ['*@0-5~g *@5-10~g', '*@2-3~g *@5-10~g r@100-10']],
    ['a delete unlinks the partner on both copies', () => tl.removeClip('v1', 'p'), '', ['q@0-10', 'q@2-10 r@100-10']],
  ])('%s', (_, act, video, audio) => {
    doubledPartnerTrack();
    expect(audioCopies()).toEqual(['q@0-10~g', 'q@2-10~g r@100-10']);
    // One transaction per edit.
    const origins: unknown[] = [];
    const log = (tr: Y.Transaction) => origins.push(tr.origin);
    docs.remote.on('afterTransaction', log);
    act();
    docs.remote.off('afterTransaction', log);
    expect(origins).toEqual(['local']);
    const v1 = (docs.storedTracks('main', 'video') as TimelineTrack[])[0]!;
    expect(v1.clips.map((c) => `${c.id.length > 1 ? '*' : c.id}@${c.startFrame}-${c.outPoint}${c.groupId ? '~g' : ''}`).join(' ')).toBe(video);
    expect(audioCopies()).toEqual(audio);
  });

  it('the halves of a cut partner keep their ids and links alike on both copies', () => {
    doubledPartnerTrack();
    tl.splitClip('v1', 'p', 5);
    const [a, b] = (docs.storedTracks('main', 'audio') as TimelineTrack[]).map((t) => t.clips.filter((c) => c.id !== 'r').map((c) => [c.id, c.groupId]));
    const [left, right] = (docs.storedTracks('main', 'video') as TimelineTrack[])[0]!.clips;
    expect(a).toEqual(b);
    expect(a).toEqual([[a![0]![0], left!.groupId], [a![1]![0], right!.groupId]]);
  });
});

describe('an unreadable element with the track\'s id in front of it', () => {
  it.each<[string, () => void, string]>([
    ['moving a clip', () => tl.moveClip('v1', 'u2', 80), 'u1@0 u2@80'],
    ['removing a clip', () => tl.removeClip('v1', 'u1'), 'u2@50'],
    ['trimming a clip', () => tl.trimClipIn('v1', 'u1', 5), 'u1@5 u2@50'],
    ['adding a clip', () => void tl.addClip('v1', { type: 'video', assetId: 'a', name: 'new', startFrame: 20, inPoint: 0, outPoint: 10, keyframes: {}, speed: 1 }), 'u1@0 u2@50 new@20'],
    ['setting a property', () => tl.setClipProperty('v1', 'u2', 'x', 40), 'u1@0 u2@50'],
  ])('%s changes the readable track the view shows, never the unreadable one', (_, act, after) => {
    unreadableTwin();
    const twin = JSON.stringify(docs.storedTracks('main', 'video')[0]);
    act();
    const [first, second] = docs.storedTracks('main', 'video') as TimelineTrack[];
    expect(JSON.stringify(first)).toBe(twin);
    expect(second!.clips.map((c) => `${c.name}@${c.startFrame}`).join(' ')).toBe(after);
    expect(mirror.timelines[0]!.videoTrack).toHaveLength(1);
  });

  it('a property edit shows in the readable track', () => {
    unreadableTwin();
    tl.setClipProperty('v1', 'u2', 'x', 40);
    const [, readable] = docs.storedTracks('main', 'video') as TimelineTrack[];
    expect(readable!.clips[1]!.transform?.x).toBe(40);
  });

  it('"Remove track" removes both elements', () => {
    unreadableTwin();
    tl.removeTrack('v1');
    expect(stored()).toEqual([]);
  });
});

describe('an edit that finds nothing to act on', () => {
  it.each<[string, () => void, string]>([
    ['a clip on no copy of the track', () => tl.removeClip('v1', 'gone'), 'found no clip gone on track v1'],
    ['a clip property', () => tl.setClipTransform('v1', 'gone', { x: 1 }), 'found no clip gone on track v1'],
    ['a move', () => tl.moveClip('v1', 'gone', 5), 'found no clip gone on track v1'],
    ['a track', () => tl.removeTrack('nope'), 'found no track nope'],
    ['a target track', () => tl.moveClipToTrack('v1', 'nope', 'u1', 5), 'found no track nope'],
  ])('says so on the console for %s and changes nothing', (_, act, line) => {
    concurrentCopies(1);
    const before = JSON.stringify(docs.tracksFor('main', 'video').toJSON());
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    act();
    expect(err.mock.calls.map((c) => String(c[0])).join('\n')).toContain(line);
    expect(JSON.stringify(docs.tracksFor('main', 'video').toJSON())).toBe(before);
  });
});
