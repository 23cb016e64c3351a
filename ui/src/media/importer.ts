// Importing files and folders into the media pool through the shell's open dialog and the
// engine's import_paths, then making each new asset's thumbnail in the background; files the
// engine could not read are named in a warning.

import { createSignal } from 'solid-js';
import { listen } from '../bridge';
import * as engine from '../engine/commands';
import type { MediaAsset } from '../model/types';
import { chosenPaths, dirname, openDialog } from '../shell/shellCommands';
import { editorActions } from '../store/actions/editor';
import { mediaPoolActions } from '../store/actions/mediaPool';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { showToast } from '../store/toasts';
import { assetFromProbe, folderMirror, MEDIA_EXTENSIONS } from './importRules';
import { IMPORT_SKIPPED_TOAST_MS, skippedFilesOf, skippedImportText } from './importSkips';
import { makeThumbnail, type ThumbnailMaker } from './thumbnailMaker';

// The files an import left out, because the engine could not read them, come in one event before
// the import's answer: one warning names them, whatever page shows.
listen('import-skipped', (payload) => {
  const text = skippedImportText(skippedFilesOf(payload));
  if (text) showToast(text, IMPORT_SKIPPED_TOAST_MS, 'warning');
});

const [importing, setImporting] = createSignal(false);
/** True while an import command is under way; one flag for every media panel. */
export { importing };

let thumbnails: ThumbnailMaker = makeThumbnail;
/** Replaces the thumbnail maker (tests); returns the one it replaced. */
export function useThumbnailMaker(make: ThumbnailMaker): ThumbnailMaker {
  const previous = thumbnails;
  thumbnails = make;
  return previous;
}

/** Thumbnails that arrive within this many milliseconds of the first are stored together. */
export const THUMBNAIL_WRITE_MS = 250;

/**
 * One thumbnail after the other for the records of one import. Each whole-pool push costs in
 * proportion to the pool, so thumbnails that arrive close together are stored in one write rather
 * than one push per file. A record dropped as a duplicate, or gone with a project switch, finds no
 * asset and its thumbnail changes nothing.
 */
export async function thumbnailPass(assets: readonly MediaAsset[]): Promise<void> {
  const arrived: Array<[string, string]> = [];
  let timer: ReturnType<typeof setTimeout> | undefined;
  const store = () => {
    clearTimeout(timer);
    timer = undefined;
    if (arrived.length === 0) return;
    const entries = arrived.splice(0);
    try {
      mediaPoolActions.setThumbnails(entries);
    } catch (e) {
      console.error('setThumbnail failed:', e);
    }
  };
  for (const asset of assets) {
    if (!asset.path) continue;
    const url = await thumbnails(asset.path);
    if (!url) continue;
    arrived.push([asset.id, url]);
    timer ??= setTimeout(store, THUMBNAIL_WRITE_MS);
  }
  store();
}

async function runImport(paths: string[], place: (results: Awaited<ReturnType<typeof engine.importPaths>>) => MediaAsset[]): Promise<void> {
  setImporting(true);
  try {
    const results = await engine.importPaths(paths);
    const assets = place(Array.isArray(results) ? results : []);
    void thumbnailPass(assets);
  } catch (e) {
    console.error('import_paths failed:', e);
  } finally {
    setImporting(false);
  }
}

const lastDir = () => editorState.media.lastImportDir;

/** Asks for files and imports them at the top level of the pool. */
export async function importFiles(): Promise<void> {
  if (importing()) return;
  const paths = chosenPaths(
    await openDialog({
      multiple: true,
      defaultPath: lastDir(),
      filters: [{ name: 'Media', extensions: [...MEDIA_EXTENSIONS] }],
    }),
  );
  if (paths.length === 0) return;
  await runImport(paths, (results) => {
    const assets = results.map((r) => assetFromProbe(r, null));
    mediaPoolActions.addAssets(assets);
    return assets;
  });
  try {
    editorActions.media.setLastImportDir(await dirname(paths[0]!));
  } catch {
    // The folder of the next dialog stays where it was.
  }
}

/** Asks for one directory and imports it with folders that mirror its subdirectories. */
export async function importFolder(): Promise<void> {
  if (importing()) return;
  const [directory] = chosenPaths(await openDialog({ directory: true, defaultPath: lastDir() }));
  if (directory === undefined) return;
  await runImport([directory], (results) => {
    const { folders, assets } = folderMirror(directory, results, mirror.mediaPool.folders);
    mediaPoolActions.addFolders(folders);
    mediaPoolActions.addAssets(assets);
    return assets;
  });
  editorActions.media.setLastImportDir(directory);
}
