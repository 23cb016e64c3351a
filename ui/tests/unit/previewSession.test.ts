import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRoot } from 'solid-js';
import { activeFake } from '../../src/bridge';
import type { LibraryClip, MediaAsset } from '../../src/model/types';
import { createPreviewSession, type PreviewSession } from '../../src/sourcePreview/previewSession';
import { editorActions } from '../../src/store/actions/editor';
import { editorState, switchEditorState } from '../../src/store/editorState';
import { resetMirror, setMirror } from '../../src/store/mirror';

const fake = activeFake()!;
let n = 0;
let session: PreviewSession;
let dispose: () => void;
let mark = 0;
const since = () => fake.calls.slice(mark).map((c) => [c.cmd, c.args]);
const settle = () => new Promise((r) => setTimeout(r, 0));

const assets: MediaAsset[] = [
  { id: 'v', name: 'Beach', type: 'video', duration: 12, path: '/m/beach.mp4', hash: 'hv' },
  { id: 'a', name: 'Song', type: 'audio', duration: 30, path: '/m/song.wav', hash: 'ha' },
  { id: 'np', name: 'Nowhere', type: 'video', duration: 5 },
];

beforeEach(() => {
  switchEditorState(`preview-${++n}`);
  // The session's frames belong to the Media page.
  editorActions.setActivePage('media');
  resetMirror();
  setMirror('mediaPool', 'assets', structuredClone(assets));
  createRoot((d) => {
    dispose = d;
    session = createPreviewSession();
  });
  mark = fake.calls.length;
});
afterEach(() => {
  dispose();
  for (const cmd of ['preview_seek', 'preview_play']) fake.release(cmd);
});

describe('preview session', () => {
  it('selecting an asset takes its whole file and shows its first frame', () => {
    session.selectAssetForCreate('v');
    expect([session.inPoint(), session.outPoint(), session.clipName(), session.previewTime()]).toEqual([0, 12, 'Beach', 0]);
    expect(since()).toEqual([['preview_seek', { path: '/m/beach.mp4', seconds: 0 }]]);
  });

  it.each([
    ['an audio asset moves the playhead without a seek', 'a', []],
    ['an asset without a path shows nothing', 'np', []],
  ])('%s', (_n, id, calls) => {
    session.selectAssetForCreate(id);
    session.scrubPreview(4);
    expect(since()).toEqual(calls);
    expect(session.previewTime()).toBe(id === 'a' ? 4 : 0);
  });

  it.each([
    ['an audio asset', 'a'],
    ['an asset without a path', 'np'],
  ])('selecting %s after a video clears the video frame once', async (_n, id) => {
    session.selectAssetForCreate('v');
    await settle();
    mark = fake.calls.length;
    session.selectAssetForCreate(id);
    session.scrubPreview(3);
    session.scrubPreview(4);
    await settle();
    expect(since()).toEqual([['clear_preview', {}]]);
    // The next picture is shown again, and cleared again after it.
    session.selectAssetForCreate('v');
    await settle();
    session.selectAssetForCreate(id);
    await settle();
    expect(since()).toEqual([
      ['clear_preview', {}],
      ['preview_seek', { path: '/m/beach.mp4', seconds: 0 }],
      ['clear_preview', {}],
    ]);
  });

  it('a clear waits for the seek in flight, so its frame never lands after it', async () => {
    fake.hold('preview_seek');
    session.selectAssetForCreate('v');
    session.selectAssetForCreate('a');
    expect(since()).toEqual([['preview_seek', { path: '/m/beach.mp4', seconds: 0 }]]);
    fake.release('preview_seek');
    await settle();
    expect(since()).toEqual([
      ['preview_seek', { path: '/m/beach.mp4', seconds: 0 }],
      ['clear_preview', {}],
    ]);
  });

  it('opening a clip of an audio asset clears the frame of the video shown before', async () => {
    const clip: LibraryClip = { id: 'ls', assetId: 'ha', name: 'Chorus', inSeconds: 5, outSeconds: 9, parentId: null };
    setMirror('library', 'clips', [clip]);
    session.selectAssetForCreate('v');
    await settle();
    mark = fake.calls.length;
    session.openClipForEdit(clip);
    expect(editorState.media.selectedId).toBe('a');
    expect(session.previewTime()).toBe(5);
    await settle();
    expect(since()).toEqual([['clear_preview', {}]]);
  });

  it('keeps at most one seek in flight and sends only the latest position next', async () => {
    fake.hold('preview_seek');
    session.selectAssetForCreate('v');
    for (const t of [1, 2, 3, 4]) session.scrubPreview(t);
    expect(fake.callsOf('preview_seek').slice(-1)).toEqual([{ path: '/m/beach.mp4', seconds: 0 }]);
    fake.release('preview_seek');
    await settle();
    fake.release('preview_seek');
    await settle();
    expect(since().map((c) => (c[1] as { seconds: number }).seconds)).toEqual([0, 4]);
    expect(session.previewTime()).toBe(4);
  });

  it('plays to the out point; a rejected play is logged and stops; the end puts the playhead on the out point', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      session.selectAssetForCreate('v');
      session.setTrimRange({ inPoint: 2, outPoint: 8 });
      expect(session.previewTime()).toBe(2);
      mark = fake.calls.length;
      session.togglePlay();
      expect(session.isPlaying()).toBe(true);
      expect(since()).toEqual([['preview_play', { path: '/m/beach.mp4', startSeconds: 2, endSeconds: 8 }]]);
      fake.emit('preview-progress', 5.5);
      expect(session.previewTime()).toBe(5.5);
      fake.emit('preview-ended', null);
      expect([session.isPlaying(), session.previewTime()]).toEqual([false, 8]);

      fake.respond('preview_play', () => {
        throw 'no decoder';
      });
      session.togglePlay();
      await settle();
      expect(session.isPlaying()).toBe(false);
      expect(err).toHaveBeenCalledWith('preview_play failed:', 'no decoder');
    } finally {
      fake.respond('preview_play', () => null);
      err.mockRestore();
    }
  });

  it('a new selection stops a playback; selecting the selected asset clears it', () => {
    session.selectAssetForCreate('v');
    session.togglePlay();
    mark = fake.calls.length;
    session.selectAssetForCreate('v');
    expect(editorState.media.selectedId).toBeNull();
    expect(session.isPlaying()).toBe(false);
    expect(since()).toEqual([['preview_pause', {}]]);
  });

  it('opening a clip of another asset selects it and keeps the clip range', () => {
    const clip: LibraryClip = { id: 'lc', assetId: 'hv', name: 'Wave', description: 'big', inSeconds: 3, outSeconds: 6, parentId: null };
    setMirror('library', 'clips', [clip]);
    session.selectAssetForCreate('a');
    mark = fake.calls.length;
    session.openClipForEdit(clip);
    expect(editorState.media.selectedId).toBe('v');
    expect([session.inPoint(), session.outPoint(), session.clipName(), session.clipDescription(), session.previewTime()]).toEqual([3, 6, 'Wave', 'big', 3]);
    expect(session.editingClip()).toEqual(clip);
    expect(since()).toEqual([['preview_seek', { path: '/m/beach.mp4', seconds: 3 }]]);
    session.closeClipEditor();
    expect([session.editingClipId(), editorState.media.selectedId]).toEqual([null, null]);
    // The preview keeps the clip's frame: no seek to the start of the file.
    expect(since()).toEqual([['preview_seek', { path: '/m/beach.mp4', seconds: 3 }]]);
    expect(session.previewTime()).toBe(3);
  });

  it('an offline clip opens without a selection and without a seek', () => {
    editorActions.media.selectAsset('v');
    mark = fake.calls.length;
    session.openClipForEdit({ id: 'x', assetId: 'gone', name: 'Lost', inSeconds: 1, outSeconds: 2, parentId: null });
    expect(editorState.media.selectedId).toBeNull();
    expect(session.previewTime()).toBe(1);
    expect(since()).toEqual([]);
  });

  it('away from the Media page only the playhead moves; its preview container asks again', () => {
    editorActions.setActivePage('edit');
    session.selectAssetForCreate('v');
    session.scrubPreview(2);
    expect(since()).toEqual([]);
    expect(session.previewTime()).toBe(2);
    editorActions.setActivePage('media');
    session.scrubPreview(session.previewTime());
    expect(since()).toEqual([['preview_seek', { path: '/m/beach.mp4', seconds: 2 }]]);
  });

  it('a seek waiting behind one in flight is dropped when the page changes; seeksSettled follows the one in flight', async () => {
    fake.hold('preview_seek');
    session.selectAssetForCreate('v');
    session.scrubPreview(5);
    editorActions.setActivePage('edit');
    let settled = false;
    void session.seeksSettled().then(() => (settled = true));
    await settle();
    expect(settled).toBe(false);
    fake.release('preview_seek');
    await settle();
    expect(settled).toBe(true);
    expect(fake.callsOf('preview_seek').slice(-1)).toEqual([{ path: '/m/beach.mp4', seconds: 0 }]);
    expect(since().length).toBe(1);
  });
});
