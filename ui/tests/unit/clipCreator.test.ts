import { afterEach, describe, expect, it } from 'vitest';
import { createRoot } from 'solid-js';
import type { MediaAsset } from '../../src/model/types';
import { clipCreatorLabel, clipFormValid, saveClip } from '../../src/sourcePreview/clipCreator';
import { createPreviewSession, type PreviewSession } from '../../src/sourcePreview/previewSession';
import { libraryActions } from '../../src/store/actions/library';
import { mediaPoolActions } from '../../src/store/actions/mediaPool';
import { transactLocal } from '../../src/store/docWrites';
import { editorState } from '../../src/store/editorState';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { toasts } from '../../src/store/toasts';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
let session: PreviewSession;
let dispose: () => void;
let thumbs: Array<[string, number | null | undefined, number | null | undefined]>;
const make = async (path: string, at?: number | null, span?: number | null) => {
  thumbs.push([path, at, span]);
  return 'data:image/jpeg;base64,T';
};
const settle = () => new Promise((r) => setTimeout(r, 0));

const beach: MediaAsset = { id: 'v', name: 'Beach', type: 'video', duration: 12, path: '/m/beach.mp4', hash: 'hv', parentId: null };
const nohash: MediaAsset = { id: 'nh', name: '', type: 'image', duration: 5, path: '/m/still.png', parentId: null };

eachFreshProject('clip-creator', (opened) => {
  docs = opened;
  mediaPoolActions.addAssets([beach, nohash]);
  createRoot((d) => {
    dispose = d;
    session = createPreviewSession();
  });
  thumbs = [];
});
afterEach(() => dispose());

const clips = () => docs.libraryClips.toJSON();
const lastToast = () => toasts().at(-1)?.message;

describe('clip form', () => {
  it.each([
    ['a range inside the source', { asset: beach, editing: false, inPoint: 1, outPoint: 12, name: '' }, true],
    ['an empty range', { asset: beach, editing: false, inPoint: 3, outPoint: 3, name: 'x' }, false],
    ['a range past the end', { asset: beach, editing: false, inPoint: 0, outPoint: 12.5, name: 'x' }, false],
    ['a source of no length', { asset: { ...beach, duration: 0 }, editing: false, inPoint: 0, outPoint: 0, name: 'x' }, false],
    ['an offline clip with a name', { asset: null, editing: true, inPoint: 0, outPoint: 1, name: ' a ' }, true],
    ['an offline clip with a blank name', { asset: null, editing: true, inPoint: 0, outPoint: 1, name: '  ' }, false],
    ['nothing selected', { asset: null, editing: false, inPoint: 0, outPoint: 1, name: 'a' }, false],
  ])('%s', (_n, form, valid) => {
    expect(clipFormValid(form)).toBe(valid);
  });

  it.each([
    [beach, false, 'Create clip from Beach'],
    [null, false, 'Create clip from '],
    [beach, true, 'Edit clip · Beach'],
    [null, true, 'Edit clip (source offline)'],
  ])('labels %#', (asset, editing, label) => {
    expect(clipCreatorLabel(asset, editing)).toBe(label);
  });
});

describe('saving', () => {
  it('adds clips by the source hash (or id), with a thumbnail of the range, and stays open', async () => {
    session.selectAssetForCreate('v');
    session.setTrimRange({ inPoint: 2, outPoint: 5 });
    session.setClipName('  Wave ');
    session.setClipDescription('   ');
    saveClip(session, make);
    saveClip(session, make);
    await settle();
    expect(clips().map((c) => [c.assetId, c.name, c.description, c.inSeconds, c.outSeconds, c.parentId, c.thumbnail])).toEqual([
      ['hv', 'Wave', undefined, 2, 5, null, 'data:image/jpeg;base64,T'],
      ['hv', 'Wave', undefined, 2, 5, null, 'data:image/jpeg;base64,T'],
    ]);
    expect('description' in clips()[0]!).toBe(false);
    expect(thumbs).toEqual([['/m/beach.mp4', 2, 3], ['/m/beach.mp4', 2, 3]]);
    expect(lastToast()).toBe('Clip added to Library');
    expect([editorState.media.selectedId, session.inPoint(), session.clipName()]).toEqual(['v', 2, '  Wave ']);

    session.selectAssetForCreate('nh');
    session.setClipName(' ');
    saveClip(session, make);
    expect(clips().at(-1)).toMatchObject({ assetId: 'nh', name: '' });
  });

  it('saves an edit, remakes its thumbnail, closes the creator and clears the selection', async () => {
    session.selectAssetForCreate('v');
    saveClip(session, make);
    libraryActions.updateClip(clips()[0]!.id, { description: 'old' });
    const clip = clips()[0]!;
    await settle();
    thumbs = [];
    session.openClipForEdit(clip);
    session.setTrimRange({ inPoint: 1, outPoint: 4 });
    session.setClipName('   ');
    session.setClipDescription(' new ');
    saveClip(session, make);
    await settle();
    expect(clips()[0]).toMatchObject({ id: clip.id, name: 'Beach', description: 'new', inSeconds: 1, outSeconds: 4 });
    expect(thumbs).toEqual([['/m/beach.mp4', 1, 3]]);
    expect(lastToast()).toBe('Clip updated');
    expect([session.editingClipId(), editorState.media.selectedId]).toEqual([null, null]);
  });

  it('an offline clip keeps its range, takes its name and description, and gets no thumbnail', async () => {
    session.selectAssetForCreate('v');
    saveClip(session, make);
    libraryActions.updateClip(clips()[0]!.id, { assetId: 'gone', description: 'd' });
    const clip = clips()[0]!;
    await settle();
    thumbs = [];
    session.openClipForEdit(clip);
    session.setClipName('Renamed');
    session.setClipDescription('');
    saveClip(session, make);
    await settle();
    const saved = clips()[0]!;
    expect([saved.name, saved.inSeconds, saved.outSeconds, 'description' in saved]).toEqual(['Renamed', 0, 12, false]);
    expect(thumbs).toEqual([]);
  });

  it('writes the record that was opened, never another of its id; says so when that one is gone', async () => {
    session.selectAssetForCreate('v');
    saveClip(session, make);
    await settle();
    // A collaborator's concurrent rename left a second record of the id before the opened one.
    const opened = clips()[0]!;
    transactLocal(docs.remote, () => docs.libraryClips.insert(0, [{ ...opened, name: 'Theirs', parentId: 'f' }]));
    session.openClipForEdit(opened);
    session.setClipName('Mine');
    saveClip(session, make);
    await settle();
    expect(clips().map((c) => [c.id, c.name, c.parentId])).toEqual([[opened.id, 'Theirs', 'f'], [opened.id, 'Mine', null]]);
    expect(thumbs.length).toBe(2);
    expect(clips()[1]!.thumbnail).toBe('data:image/jpeg;base64,T');

    // Reopened before the thumbnail of that save arrived: the save writes the record that holds it.
    thumbs = [];
    session.openClipForEdit(clips()[1]!);
    libraryActions.setClipThumbnail(clips()[1]!, 'data:image/png;base64,AA');
    session.setClipName('Mine again');
    saveClip(session, make);
    expect(clips().map((c) => [c.name, c.thumbnail ?? null])).toEqual([['Theirs', 'data:image/jpeg;base64,T'], ['Mine again', 'data:image/png;base64,AA']]);

    // The record opened is replaced by a collaborator meanwhile: nothing is written, and the page says so.
    await settle();
    session.openClipForEdit(clips()[1]!);
    transactLocal(docs.remote, () => {
      const theirs = { ...clips()[1]!, name: 'Moved meanwhile' };
      docs.libraryClips.delete(1, 1);
      docs.libraryClips.insert(1, [theirs]);
    });
    session.setClipName('Late');
    const before = JSON.stringify(clips());
    saveClip(session, make);
    expect(JSON.stringify(clips())).toBe(before);
    expect(lastToast()).toMatch(/changed by someone else meanwhile: nothing saved/);
    expect(session.editingClipId()).toBe(opened.id);
  });
});
