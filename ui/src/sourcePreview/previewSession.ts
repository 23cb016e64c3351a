// The source-preview session of the Media page: the selected asset, the marked range, the source
// playhead and whether a preview playback runs. One session lives for the page's lifetime, made
// by PreviewSessionProvider; the engine draws the frames into the preview rectangle.

import { batch, createEffect, createMemo, createSignal, onCleanup, untrack, type Accessor } from 'solid-js';
import { unwrap } from 'solid-js/store';
import { listen } from '../bridge';
import * as engine from '../engine/commands';
import type { LibraryClip, MediaAsset } from '../model/types';
import { editorActions } from '../store/actions/editor';
import { latestRecord } from '../store/docWrites';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { findAsset } from '../timeline/lookups';

export interface TrimRange {
  inPoint: number;
  outPoint: number;
}

export interface PreviewSession {
  selectedAsset: Accessor<MediaAsset | null>;
  inPoint: Accessor<number>;
  outPoint: Accessor<number>;
  previewTime: Accessor<number>;
  isPlaying: Accessor<boolean>;
  clipName: Accessor<string>;
  setClipName: (name: string) => void;
  clipDescription: Accessor<string>;
  setClipDescription: (text: string) => void;
  editingClipId: Accessor<string | null>;
  editingClip: Accessor<LibraryClip | null>;
  scrubPreview: (seconds: number) => void;
  stopPreview: () => void;
  /** Resolves once no source frame is being fetched (one in flight would cover the timeline's). */
  seeksSettled: () => Promise<void>;
  togglePlay: () => void;
  setTrimRange: (range: TrimRange) => void;
  openClipForEdit: (clip: LibraryClip) => void;
  closeClipEditor: () => void;
  /** Selects an asset: the record its card shows, or the first of an id. */
  selectAssetForCreate: (asset: MediaAsset | string) => void;
}

const logFailure = (text: string) => (e: unknown) => console.error(text, e);

/** What the preview is asked to show next: a file's frame at a time, or nothing. */
type PictureRequest = { path: string; seconds: number } | 'clear';

/** Whether the engine can show a frame of the asset: sound alone has none, nor has a missing file. */
const hasPicture = (asset: MediaAsset): boolean => asset.type !== 'audio' && Boolean(asset.path);

/** Clears the media page's selection (selecting the selected asset again clears it). */
function clearSelectedAsset(): void {
  const id = editorState.media.selectedId;
  if (id !== null) editorActions.media.selectAsset(id);
}

/** Makes a session; call it inside a reactive root (its selection reaction lives there). */
export function createPreviewSession(): PreviewSession {
  // The record of the selected asset whose card was clicked: two records of one id (left by
  // writers who replaced it at once) are two cards, and the one clicked is the one shown and cut
  // from, followed through the page's own replacements of it (a thumbnail written). Otherwise,
  // or once that record is gone, the first record of the selected id.
  const [pickedAsset, setPickedAsset] = createSignal<{ record: MediaAsset } | null>(null);
  /** Raised when another record of the selected id is picked: a new selection of its own. */
  const [pickCount, setPickCount] = createSignal(0);
  const selectedAsset = createMemo(() => {
    const id = editorState.media.selectedId;
    const picked = pickedAsset()?.record;
    const latest = picked?.id === id ? latestRecord(picked) : undefined;
    const assets = mirror.mediaPool.assets;
    return (latest && assets.find((a) => unwrap(a) === latest)) || (assets.find((a) => a.id === id) ?? null);
  });
  const [inPoint, setInPoint] = createSignal(0);
  const [outPoint, setOutPoint] = createSignal(0);
  const [previewTime, setPreviewTime] = createSignal(0);
  const [isPlaying, setIsPlaying] = createSignal(false);
  const [clipName, setClipName] = createSignal('');
  const [clipDescription, setClipDescription] = createSignal('');
  // The library record being edited, as its card showed it: a save writes that record, never
  // another record of its id (a collaborator's copy left by a concurrent move or rename).
  const [editingClip, setEditingClip] = createSignal<LibraryClip | null>(null);
  const editingClipId = createMemo(() => editingClip()?.id ?? null);

  // At most one request for the preview's picture is in flight, a preview_seek or a clear_preview;
  // during a fast scrub only the latest waits. A clear thus lands after a seek still on its way.
  let requestInFlight = false;
  let pendingPicture: PictureRequest | undefined;
  let lastSelectionKey: string | undefined;
  // Whether the preview may show a picture the page asked for: an asset without a picture
  // (sound alone, or no file) clears it once. The preview container clears it when it mounts.
  let showsPicture = false;

  let seeksDone: Promise<void> = Promise.resolve();

  // The engine shows a source frame in place of the timeline's picture: it is asked for one only
  // while the Media page is open. Its preview container scrubs to the playhead when it mounts.
  const onMediaPage = () => untrack(() => editorState.activePage) === 'media';

  async function sendSeeks(): Promise<void> {
    requestInFlight = true;
    while (pendingPicture && onMediaPage()) {
      const next = pendingPicture;
      pendingPicture = undefined;
      if (next === 'clear') await engine.clearPreview().catch(logFailure('clear_preview failed:'));
      else await engine.previewSeek(next.path, next.seconds).catch(logFailure('preview_source_frame failed:'));
    }
    pendingPicture = undefined;
    requestInFlight = false;
  }

  /** Resolves once no preview_seek is in flight. */
  const seeksSettled = (): Promise<void> => seeksDone;

  function stopPreview(): void {
    if (!untrack(isPlaying)) return;
    void engine.previewPause().catch(logFailure('preview_pause failed:'));
    setIsPlaying(false);
  }

  function requestPicture(request: PictureRequest): void {
    pendingPicture = request;
    if (!requestInFlight) seeksDone = sendSeeks();
  }

  /** The selected asset has no picture: the one on screen belongs to another file. */
  function clearPicture(): void {
    if (!showsPicture) return;
    showsPicture = false;
    requestPicture('clear');
  }

  function scrubAsset(asset: MediaAsset | null, seconds: number): void {
    if (!asset?.path) return;
    stopPreview();
    setPreviewTime(seconds);
    if (!hasPicture(asset)) {
      clearPicture();
      return;
    }
    showsPicture = true;
    requestPicture({ path: asset.path, seconds });
  }

  const scrubPreview = (seconds: number) => scrubAsset(untrack(selectedAsset), seconds);

  function togglePlay(): void {
    const asset = untrack(selectedAsset);
    if (!asset?.path) return;
    if (untrack(isPlaying)) {
      stopPreview();
      return;
    }
    setIsPlaying(true);
    if (hasPicture(asset)) showsPicture = true;
    engine.previewPlay(asset.path, untrack(previewTime), untrack(outPoint)).catch((e: unknown) => {
      console.error('preview_play failed:', e);
      setIsPlaying(false);
    });
  }

  function setTrimRange(range: TrimRange): void {
    setInPoint(range.inPoint);
    setOutPoint(range.outPoint);
    const t = untrack(previewTime);
    if (t < range.inPoint) scrubPreview(range.inPoint);
    else if (t > range.outPoint) scrubPreview(range.outPoint);
  }

  function openClipForEdit(clip: LibraryClip): void {
    batch(() => {
      const asset = findAsset(clip.assetId);
      // The clip's source is the first record of its asset's id.
      setPickedAsset(null);
      if (!asset) clearSelectedAsset();
      else if (asset.id !== editorState.media.selectedId) editorActions.media.selectAsset(asset.id);
      setEditingClip(clip);
      setInPoint(clip.inSeconds);
      setOutPoint(clip.outSeconds);
      setClipName(clip.name);
      setClipDescription(clip.description ?? '');
      if (asset?.path) {
        scrubAsset(asset, clip.inSeconds);
      } else {
        setPreviewTime(clip.inSeconds);
        if (asset) clearPicture();
      }
    });
  }

  /**
   * Ends the edit and clears the selection at once: the selection reaction sees no asset, so the
   * preview keeps the frame it shows (it never passes through the asset alone, which scrubs to 0).
   */
  function closeClipEditor(): void {
    batch(() => {
      setEditingClip(null);
      clearSelectedAsset();
    });
  }

  function selectAssetForCreate(asset: MediaAsset | string): void {
    batch(() => {
      setEditingClip(null);
      const record = typeof asset === 'string' ? null : asset;
      const id = record?.id ?? (asset as string);
      // Another record of the selected id is picked, not a second click that clears the selection.
      const other = record !== null && id === editorState.media.selectedId && unwrap(untrack(selectedAsset)) !== record;
      setPickedAsset(record && { record });
      if (other) setPickCount((n) => n + 1);
      else editorActions.media.selectAsset(id);
    });
  }

  // A new selection (or the start or end of a clip edit) stops a playback; a newly selected asset
  // starts with its whole file as the range. Changes of the pool alone reset nothing.
  createEffect(() => {
    const id = editorState.media.selectedId;
    const picks = pickCount();
    const editing = editingClipId() !== null;
    const asset = selectedAsset();
    if (id !== null && !editing && !asset) return;
    const key = `${id ?? ''}:${editing}:${picks}`;
    if (key === lastSelectionKey) return;
    lastSelectionKey = key;
    untrack(() => {
      stopPreview();
      if (!asset || editing) return;
      setInPoint(0);
      setOutPoint(asset.duration);
      setClipName(asset.name);
      setClipDescription('');
      if (asset.path) {
        scrubAsset(asset, 0);
      } else {
        setPreviewTime(0);
        clearPicture();
      }
    });
  });

  onCleanup(
    listen('preview-progress', (seconds) => {
      if (typeof seconds === 'number' && Number.isFinite(seconds)) setPreviewTime(seconds);
    }),
  );
  onCleanup(
    listen('preview-ended', () => {
      setIsPlaying(false);
      setPreviewTime(untrack(outPoint));
    }),
  );

  return {
    selectedAsset,
    inPoint,
    outPoint,
    previewTime,
    isPlaying,
    clipName,
    setClipName,
    clipDescription,
    setClipDescription,
    editingClipId,
    editingClip,
    scrubPreview,
    stopPreview,
    seeksSettled,
    togglePlay,
    setTrimRange,
    openClipForEdit,
    closeClipEditor,
    selectAssetForCreate,
  };
}
