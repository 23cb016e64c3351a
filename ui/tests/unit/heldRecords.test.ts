// A record held by an action under way (a clip editor open on it, a card being dragged) while a
// collaborator's page replaces it. A write of what every page derives on its own (a thumbnail)
// leaves the action going into the record the card now shows; a real edit of the record keeps
// the action from writing over it.
import { createRoot } from 'solid-js';
import { afterEach, describe, expect, it } from 'vitest';
import type { LibraryClip, MediaAsset, TimelineTrack } from '../../src/model/types';
import { saveClip } from '../../src/sourcePreview/clipCreator';
import { createPreviewSession, type PreviewSession } from '../../src/sourcePreview/previewSession';
import { libraryActions as lib } from '../../src/store/actions/library';
import { mediaPoolActions } from '../../src/store/actions/mediaPool';
import { timelineActions as tl } from '../../src/store/actions/timeline';
import { placesOfRecords, transactLocal } from '../../src/store/docWrites';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { toasts } from '../../src/store/toasts';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
let session: PreviewSession;
let dispose: () => void;
const beach: MediaAsset = { id: 'v', name: 'Beach', type: 'video', duration: 12, path: '/m/beach.mp4', hash: 'hv', parentId: null };

eachFreshProject('held-records', (opened) => {
  docs = opened;
  mediaPoolActions.addAssets([beach]);
  createRoot((d) => {
    dispose = d;
    session = createPreviewSession();
  });
  transactLocal(docs.remote, () => {
    docs.libraryFolders.push([{ id: 'G', name: 'G', parentId: null }]);
    docs.libraryClips.push([{ id: 'k', assetId: 'hv', name: 'Wave', inSeconds: 1, outSeconds: 4, parentId: null }]);
  });
});
afterEach(() => dispose());

/** A collaborator's page replaces clip k by the record `change` makes of it. */
const theirs = (change: (c: LibraryClip) => LibraryClip) =>
  docs.remote.transact(() => {
    const c = docs.libraryClips.get(0);
    docs.libraryClips.delete(0, 1);
    docs.libraryClips.insert(0, [change(c)]);
  }, 'peer');
const thumbnailOnly = (c: LibraryClip) => ({ ...c, thumbnail: 'data:image/jpeg;base64,THEIRS' });
const realEdit = (c: LibraryClip) => ({ ...c, name: 'Renamed by them', thumbnail: 'data:image/jpeg;base64,THEIRS' });

const clips = () => docs.libraryClips.toArray().map((c) => `${c.name}@${c.parentId}:${c.inSeconds}-${c.outSeconds}${c.thumbnail ? '+' : ''}`);
const lastToast = () => toasts().at(-1)?.message;
const noThumbnail = async () => null;

describe('a collaborator writing only a thumbnail of a held record', () => {
  it('the open clip editor saves into the record the card now shows, and so does every later save', () => {
    session.openClipForEdit(docs.libraryClips.get(0));
    theirs(thumbnailOnly);
    session.setTrimRange({ inPoint: 2, outPoint: 5 });
    saveClip(session, noThumbnail);
    expect(lastToast()).toBe('Clip updated');
    expect(clips()).toEqual(['Wave@null:2-5+']);
    // Opened again on what the card shows; their thumbnail arrives again.
    session.openClipForEdit(docs.libraryClips.get(0));
    theirs((c) => ({ ...c, thumbnail: 'data:image/jpeg;base64,AGAIN' }));
    session.setTrimRange({ inPoint: 3, outPoint: 6 });
    saveClip(session, noThumbnail);
    expect(lastToast()).toBe('Clip updated');
    expect(clips()).toEqual(['Wave@null:3-6+']);
  });

  it('a card dragged meanwhile drops into a folder and onto a lane', () => {
    const held = docs.libraryClips.get(0);
    theirs(thumbnailOnly);
    lib.moveItems([held], [], 'G');
    expect(clips()).toEqual(['Wave@G:1-4+']);
    const track = tl.addTrack('video')!;
    theirs((c) => ({ ...c, thumbnail: 'data:image/jpeg;base64,AGAIN' }));
    tl.dropLibraryClip(track, held, 0);
    const placed = (docs.storedTracks('main', 'video') as TimelineTrack[]).find((t) => t.id === track)!.clips;
    expect(placed.map((c) => [c.name, c.inPoint])).toEqual([['Wave', 24]]);
  });

  it('a real edit of the record keeps the action from writing', () => {
    session.openClipForEdit(docs.libraryClips.get(0));
    const held = docs.libraryClips.get(0);
    theirs(realEdit);
    session.setTrimRange({ inPoint: 2, outPoint: 5 });
    saveClip(session, noThumbnail);
    expect(lastToast()).toBe('The clip was changed by someone else meanwhile: nothing saved. Open it again to edit it.');
    lib.moveItems([held], [], 'G');
    expect(clips()).toEqual(['Renamed by them@null:1-4+']);
  });

  it.each<[string, object[], object, number[]]>([
    ['their thumbnail on the record', [{ id: 'k', v: 1, thumbnail: 't2' }], { id: 'k', v: 1 }, [0]],
    ['a thumbnail changed', [{ id: 'k', v: 1, thumbnail: 't2' }], { id: 'k', v: 1, thumbnail: 't1' }, [0]],
    ['a thumbnail removed', [{ id: 'k', v: 1 }], { id: 'k', v: 1, thumbnail: 't1' }, [0]],
    ['another field changed too', [{ id: 'k', v: 2, thumbnail: 't2' }], { id: 'k', v: 1, thumbnail: 't1' }, []],
    ['of two copies, the one differing in its thumbnail alone', [{ id: 'k', v: 2 }, { id: 'k', v: 1, thumbnail: 't2' }], { id: 'k', v: 1 }, [1]],
    ['a copy holding the same values before one differing in its thumbnail', [{ id: 'k', v: 1, thumbnail: 't2' }, { id: 'k', v: 1 }], { id: 'k', v: 1 }, [1]],
  ])('the place of a held record: %s', (_name, list, held, places) => {
    expect(placesOfRecords(list as { id: string }[], [held as { id: string }])).toEqual(places);
  });
});
