// The clip creator's save path: whether the form may be saved, and saving it as a new library
// clip or as changes of the clip being edited, with a thumbnail of the range made afterwards.

import { makeThumbnail, type ThumbnailMaker } from '../media/thumbnailMaker';
import type { LibraryClip, MediaAsset } from '../model/types';
import { libraryActions } from '../store/actions/library';
import { showToast } from '../store/toasts';
import type { PreviewSession } from './previewSession';

export interface ClipForm {
  asset: MediaAsset | null;
  editing: boolean;
  inPoint: number;
  outPoint: number;
  name: string;
}

/** With a source: a range inside it; without one (an offline clip being edited): a name. */
export function clipFormValid(f: ClipForm): boolean {
  if (f.asset) return f.outPoint > f.inPoint && f.inPoint >= 0 && f.outPoint <= f.asset.duration;
  return f.editing && f.name.trim() !== '';
}

/** The library reference of an asset: its content hash, or its id when it has none. */
export const assetReference = (a: Pick<MediaAsset, 'id' | 'hash'>): string => a.hash || a.id;

/** The header's label. */
export function clipCreatorLabel(asset: MediaAsset | null, editing: boolean): string {
  if (editing) return asset ? `Edit clip · ${asset.name}` : 'Edit clip (source offline)';
  return `Create clip from ${asset ? asset.name : ''}`;
}

function makeRangeThumbnail(make: ThumbnailMaker, asset: MediaAsset | null, inPoint: number, outPoint: number, clip: LibraryClip): void {
  if (!asset?.path) return;
  void make(asset.path, inPoint, outPoint - inPoint).then((url) => {
    if (!url) return;
    try {
      libraryActions.setClipThumbnail(clip, url);
    } catch (e) {
      console.error('setClipThumbnail failed:', e);
    }
  });
}

/** Saves the form; does nothing while it is not valid. */
export function saveClip(session: PreviewSession, make: ThumbnailMaker = makeThumbnail): void {
  const asset = session.selectedAsset();
  const editingId = session.editingClipId();
  const inPoint = session.inPoint();
  const outPoint = session.outPoint();
  const name = session.clipName().trim();
  if (!clipFormValid({ asset, editing: editingId !== null, inPoint, outPoint, name })) return;
  const description = session.clipDescription().trim() || undefined;

  const editing = session.editingClip();
  if (editing !== null) {
    const written = libraryActions.updateClip(editing, {
      name: name || asset?.name || 'Clip',
      description,
      inSeconds: inPoint,
      outSeconds: outPoint,
    });
    if (!written) {
      // A collaborator changed or removed the record meanwhile: another record of its id is not
      // this one, so nothing is written.
      showToast('The clip was changed by someone else meanwhile: nothing saved. Open it again to edit it.');
      return;
    }
    makeRangeThumbnail(make, asset, inPoint, outPoint, written);
    showToast('Clip updated');
    session.closeClipEditor();
    return;
  }
  if (!asset) return;
  const clip = libraryActions.addClip({
    assetId: assetReference(asset),
    name: name || asset.name,
    ...(description !== undefined ? { description } : {}),
    inSeconds: inPoint,
    outSeconds: outPoint,
    parentId: null,
  });
  makeRangeThumbnail(make, asset, inPoint, outPoint, clip);
  showToast('Clip added to Library');
}
