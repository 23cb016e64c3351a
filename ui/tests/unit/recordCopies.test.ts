// Two collaborators who replace one record at once (one moves a library clip, the other renames
// it) leave two records of its id, each shown by its own card. An action on a card acts on the
// record that card shows: never on another record of the id, and on nothing once that one is gone.
import { describe, expect, it } from 'vitest';
import { removalPlaces } from '../../src/library/removalPlaces';
import { onePerId } from '../../src/nodeEditor/graphRecords';
import type { LibraryClip, LibraryFolder, MediaAsset, MediaFolder, TimelineTrack } from '../../src/model/types';
import { libraryActions as lib } from '../../src/store/actions/library';
import { mediaPoolActions as pool } from '../../src/store/actions/mediaPool';
import { timelineActions as tl } from '../../src/store/actions/timeline';
import { editorState } from '../../src/store/editorState';
import { placesOfRecords, transactLocal } from '../../src/store/docWrites';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('record-copies', (opened) => {
  docs = opened;
});

describe('the places of the records named', () => {
  const a1 = { id: 'a', v: 1 };
  const a2 = { id: 'a', v: 2 };
  const b = { id: 'b', v: 1 };
  const list: unknown[] = [a1, null, b, a2, { id: 'a', v: 2 }];
  it.each([
    ['a record itself', [a2], [3]],
    ['a copy of a record, by its values (the first of its id holding them)', [{ id: 'a', v: 2 }], [3]],
    ['two copies holding the same values', [{ id: 'a', v: 2 }, { id: 'a', v: 2 }], [3, 4]],
    ['a record and its copy (each place once)', [a1, { id: 'a', v: 1 }], [0]],
    ['an id: the first of it', ['a'], [0]],
    ['a record that is gone', [{ id: 'a', v: 3 }], []],
    ['a record of an id that is gone', [{ id: 'z', v: 1 }], []],
    ['records given out of order', [b, a1], [0, 2]],
    ['a record whose values nest', [{ id: 'b', v: 1, deep: [1] }], []],
  ])('%s', (_name, refs, places) => {
    expect(placesOfRecords(list, refs as Array<{ id: string } | string>)).toEqual(places);
  });
});

describe('what a removal deletes', () => {
  // Folder F has two records: F at the top level and F' in G (a collaborator moved it meanwhile).
  const folders = [
    { id: 'F', parentId: null },
    { id: 'G', parentId: null },
    { id: 'F', parentId: 'G' },
    { id: 'H', parentId: 'F' },
    { id: 'H', parentId: null },
    { id: 'x', parentId: 'y' },
    { id: 'y', parentId: 'x' },
  ];
  const clips = [{ id: 'c', parentId: 'F' }, { id: 'c', parentId: null }, { id: 'd', parentId: 'H' }, { id: 'e', parentId: 'x' }];
  it.each([
    ['one record of a folder kept elsewhere: that record alone', [0], [], [0], []],
    ['both records of it: what they hold, but a record of a held folder kept elsewhere', [0, 2], [], [0, 2, 3], [0]],
    ['the folder holding the other record: that record with it', [1], [], [1, 2], []],
    ['a clip record: that one alone', [], [1], [], [1]],
    ['a loop of folders ends', [5], [], [5, 6], [3]],
    ['places out of range are none', [99], [-1], [], []],
  ])('%s', (_name, folderPlaces, clipPlaces, wantFolders, wantClips) => {
    expect(removalPlaces(folders, clips, folderPlaces, clipPlaces)).toEqual({ folders: wantFolders, clips: wantClips });
  });
});

describe('library actions on a card of a record with copies', () => {
  const clip = (name: string, parentId: string | null): LibraryClip => ({ id: 'k', assetId: 'h', name, inSeconds: 0, outSeconds: 1, parentId });
  /** Clip k moved into F by one collaborator and renamed at the top level by the other. */
  const seed = () => {
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([{ id: 'F', name: 'F', parentId: null }, { id: 'G', name: 'G', parentId: null }]);
      docs.libraryClips.push([clip('k', 'F'), clip('renamed', null)]);
    });
    return { inF: docs.libraryClips.get(0), renamed: docs.libraryClips.get(1) };
  };
  const shown = () => docs.libraryClips.toArray().map((c) => `${c.name}@${c.parentId}${c.thumbnail ? '+' : ''}`);

  it.each<[string, (r: { inF: LibraryClip; renamed: LibraryClip }) => void, string[]]>([
    ['delete the card in F', ({ inF }) => lib.removeClip(inF), ['renamed@null']],
    ['delete the renamed card', ({ renamed }) => lib.removeItems({ clipIds: [renamed] }), ['k@F']],
    ['move the renamed card into G', ({ renamed }) => lib.moveItems([renamed], [], 'G'), ['k@F', 'renamed@G']],
    ['move the card in F to the top level', ({ inF }) => lib.moveClip(inF, null), ['k@null', 'renamed@null']],
    ['rename the renamed card', ({ renamed }) => lib.updateClip(renamed, { name: 'again' }), ['k@F', 'again@null']],
    ['give the card in F a thumbnail', ({ inF }) => lib.setClipThumbnail(inF, 'data:image/png;base64,AA'), ['k@F+', 'renamed@null']],
    ['act on a copy of the card’s record (its values)', ({ renamed }) => lib.removeClip({ ...renamed }), ['k@F']],
    [
      'act on the card after this page replaced its record (its thumbnail arrived)',
      ({ inF }) => (lib.setClipThumbnail(inF, 'data:image/png;base64,AA'), lib.moveClip(inF, 'G'), lib.updateClip(inF, { name: 'mine' })),
      ['mine@G+', 'renamed@null'],
    ],
  ])('%s', (_name, act, after) => {
    act(seed());
    expect(shown()).toEqual(after);
  });

  it('a card whose record a collaborator replaced acts on nothing', () => {
    const { inF } = seed();
    // The collaborator's edit replaces the record the card still shows.
    transactLocal(docs.remote, () => {
      docs.libraryClips.delete(0, 1);
      docs.libraryClips.insert(0, [clip('theirs', 'F')]);
    });
    const before = shown();
    lib.removeClip(inF);
    lib.moveItems([inF], [], 'G');
    expect(lib.updateClip(inF, { name: 'mine' })).toBeUndefined();
    expect(shown()).toEqual(before);
  });

  it('a folder card acts on its record: delete and move leave the other record and what it holds', () => {
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([{ id: 'G', name: 'G', parentId: null }, { id: 'F', name: 'F', parentId: null }, { id: 'F', name: 'F2', parentId: 'G' }]);
      docs.libraryClips.push([clip('k', 'F')]);
    });
    const folders = () => docs.libraryFolders.toArray().map((f: LibraryFolder) => `${f.name}@${f.parentId}`);
    const [, top, inG] = docs.libraryFolders.toArray();
    lib.moveFolder(inG!, null);
    expect(folders()).toEqual(['G@null', 'F@null', 'F2@null']);
    lib.moveItems([], [docs.libraryFolders.get(2)], 'G');
    lib.removeFolder(top!);
    expect(folders()).toEqual(['G@null', 'F2@G']);
    expect(docs.libraryClips.length).toBe(1);
    // Its last record takes what it holds with it.
    lib.removeFolder(docs.libraryFolders.get(1));
    expect([folders(), docs.libraryClips.length]).toEqual([['G@null'], 0]);
  });
});

describe('timeline entries and media pool records with copies', () => {
  it('a timeline card acts on the entry of its name; the active one stays while an entry of its id is left', () => {
    transactLocal(docs.remote, () => docs.timelines.push([{ id: 't2', name: 'Ours' }, { id: 't2', name: 'Theirs' }]));
    tl.setActiveTimeline('t2');
    tl.renameTimeline({ id: 't2', name: 'Theirs' }, 'Renamed');
    tl.renameTimeline({ id: 't2', name: 'Gone' }, 'Nothing');
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main', 'Ours', 'Renamed']);
    tl.removeTimeline({ id: 't2', name: 'Renamed' });
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main', 'Ours']);
    expect(editorState.timeline.activeTimelineId).toBe('t2');
    tl.removeTimeline({ id: 't2', name: 'Ours' });
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main']);
    expect(editorState.timeline.activeTimelineId).toBe('main');
  });

  it('a timeline card acts on its own entry where two entries of an id hold the same name', () => {
    transactLocal(docs.remote, () => docs.timelines.push([{ id: 't2', name: 'Cut' }, { id: 't2', name: 'Cut' }]));
    const second = docs.timelines.get(2);
    tl.renameTimeline(second, 'Mine');
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main', 'Cut', 'Mine']);
    // The entry as the card showed it names the one this page wrote in its place.
    tl.renameTimeline(second, 'Mine again');
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main', 'Cut', 'Mine again']);
    tl.removeTimeline(docs.timelines.get(2));
    expect(docs.timelines.toArray().map((t) => t.name)).toEqual(['Main', 'Cut']);
  });

  it('a media card removes its asset record; a folder card its folder record', () => {
    const asset = (thumbnail: string, parentId: string | null): MediaAsset => ({ id: 'a', name: 'a', type: 'video', duration: 1, thumbnail, parentId });
    const f = (parentId: string | null): MediaFolder => ({ id: 'F', name: 'F', parentId });
    transactLocal(docs.local, () => {
      docs.mediaAssets.push([asset('one', null), asset('two', null), asset('in', 'F')]);
      docs.mediaFolders.push([f(null), f('F')]);
    });
    pool.removeAsset(docs.mediaAssets.get(1));
    expect(docs.mediaAssets.toArray().map((a) => a.thumbnail)).toEqual(['one', 'in']);
    pool.removeFolder(docs.mediaFolders.get(0));
    expect([docs.mediaFolders.length, docs.mediaAssets.length]).toEqual([1, 2]);
  });
});

describe('the node graphs a list offers', () => {
  it.each([
    ['one entry per id: the first record of it without a pick', [['g', 'mine'], ['h', 'h'], ['g', 'theirs']], 0, ['g:mine', 'h:h']],
    ['one entry per id: the record shown, in the place of the first', [['g', 'mine'], ['h', 'h'], ['g', 'theirs']], 1, ['g:theirs', 'h:h']],
    ['none', [], 0, []],
  ])('%s', (_name, graphs, shown, listed) => {
    const list = graphs.map(([id, name]) => ({ id: id!, name: name! }));
    expect(onePerId(list, () => shown).map((g) => `${g.id}:${g.name}`)).toEqual(listed);
  });
});

describe('a library card dropped on a lane', () => {
  it('makes its clip of the record the card shows; of nothing once that record is gone', () => {
    transactLocal(docs.local, () => docs.mediaAssets.push([{ id: 'a', hash: 'h', name: 'm', type: 'video', duration: 10, hasAudio: false }]));
    const take = (name: string, inSeconds: number): LibraryClip => ({ id: 'k', assetId: 'h', name, inSeconds, outSeconds: 5, parentId: null });
    transactLocal(docs.remote, () => docs.libraryClips.push([take('first', 1), take('second', 2)]));
    const track = tl.addTrack('video')!;
    const placed = () => (docs.storedTracks('main', 'video') as TimelineTrack[]).find((t) => t.id === track)!.clips.map((c) => `${c.name}:${c.inPoint}`);
    tl.dropLibraryClip(track, docs.libraryClips.get(1), 0);
    expect(placed()).toEqual(['second:48']);
    const gone = docs.libraryClips.get(1);
    transactLocal(docs.remote, () => docs.libraryClips.delete(1, 1));
    tl.dropLibraryClip(track, gone, 200);
    expect(placed()).toEqual(['second:48']);
  });
});
