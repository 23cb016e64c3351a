import { FilePlus, FolderPlus } from 'lucide-solid';
import { createEffect, createMemo, createSignal, For, on, onCleanup, Show, type Accessor, type JSX } from 'solid-js';
import { unwrap } from 'solid-js/store';
import type { MediaAsset } from '../model/types';
import { BreadcrumbBar } from '../panels/BreadcrumbBar';
import { BrowserPanelHeader, BrowserPanelSearch } from '../panels/BrowserPanelHead';
import { CardDuration, CardInfo, CardRemoveButton } from '../panels/cardParts';
import { FolderTile } from '../panels/FolderTile';
import { cardRecord, keyedRecords } from '../panels/keyedCards';
import { createFolderView, itemCount, searchFilter } from '../panels/folderBrowsing';
import { ClipCreator } from '../sourcePreview/ClipCreator';
import { usePreviewSession } from '../sourcePreview/PreviewSessionProvider';
import { editorActions } from '../store/actions/editor';
import { mediaPoolActions } from '../store/actions/mediaPool';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { shownPlaces } from '../library/folderTree';
import { importFiles, importFolder, importing } from './importer';
import { assetMetaLine, emptyMediaText } from './importRules';
import '../styles/media.css';

/** Cards drawn per frame while a large folder fills the grid. */
const CARDS_PER_FRAME = 80;

const logFailure = (text: string) => (e: unknown) => console.error(text, e);

/** A header button that starts an import; off while one runs. */
function ImportButton(props: { title: string; run: () => Promise<void>; children: JSX.Element }) {
  return (
    <button
      type="button"
      class="browser-panel__icon-btn"
      title={props.title}
      disabled={importing()}
      onClick={() => void props.run().catch(logFailure('import dialog failed:'))}
    >
      {props.children}
    </button>
  );
}

// The left panel of the Media page: the pool's folders and assets, import buttons and search,
// with the clip creator under the grid.
export function MediaPanel() {
  const session = usePreviewSession();
  const [folderId, setFolderId] = createSignal<string | null>(null);
  // The store's records themselves, so a folder tile acts on the record it shows.
  const places = createMemo(() => shownPlaces(unwrap(mirror.mediaPool.folders)));
  const folders = () => places().folders;
  /** The folder shown: the top level once the open folder is gone. */
  const here = createMemo(() => places().placeOf(folderId()));
  const view = createFolderView(folders, here, editorState.media.searchQuery);
  // Folder tiles are drawn by the keys of the records they show (see keyedRecords).
  const folderRecords = keyedRecords(() => unwrap(mirror.mediaPool.folders));
  const shownFolders = createMemo(() => {
    const { keyOf } = folderRecords();
    const { recordOf } = places();
    return view.filteredFolders().map((f) => keyOf.get(recordOf(f))!);
  });

  // A card per record, drawn by the key of its record (see keyedRecords): two records of one
  // asset's id are two cards, each acting on its own record, and a card keeps its element while
  // its record is replaced (a thumbnail arriving updates that card alone). The mirror replaces
  // the pool's arrays whole, so reading the array tracks every change.
  const assets = keyedRecords(() => unwrap(mirror.mediaPool.assets));
  const shownAssets = createMemo(
    () => {
      const { placeOf } = places();
      const shown = here();
      const { keys, recordOf } = assets();
      return searchFilter(
        keys.filter((k) => placeOf(recordOf.get(k)!.parentId) === shown),
        view.search(),
        (k) => recordOf.get(k)!.name,
      );
    },
    undefined,
    { equals: (a, b) => a.length === b.length && a.every((k, i) => k === b[i]) },
  );

  // A large folder is drawn some dozens of cards per frame, so the page keeps answering while
  // it fills; cards already drawn stay as they are. Opening another folder starts afresh.
  const [drawn, setDrawn] = createSignal(CARDS_PER_FRAME);
  let frame: number | undefined;
  createEffect(on(here, () => setDrawn(CARDS_PER_FRAME), { defer: true }));
  createEffect(() => {
    if (drawn() >= shownAssets().length || frame !== undefined) return;
    frame = requestAnimationFrame(() => {
      frame = undefined;
      setDrawn((n) => n + CARDS_PER_FRAME);
    });
  });
  onCleanup(() => frame !== undefined && cancelAnimationFrame(frame));
  const drawnAssets = createMemo(() => shownAssets().slice(0, drawn()));

  const setSearch = (text: string) => {
    view.setSearch(text);
    editorActions.media.setSearch(text);
  };

  return (
    <div class="media browser-panel">
      <BrowserPanelHeader title="Media" count={shownAssets().length}>
        <ImportButton title="Import files" run={importFiles}>
          <FilePlus size={14} />
        </ImportButton>
        <ImportButton title="Import folder" run={importFolder}>
          <FolderPlus size={14} />
        </ImportButton>
      </BrowserPanelHeader>
      <BrowserPanelSearch placeholder="Search media..." value={view.search()} onInput={setSearch} />
      <Show when={here() !== null}>
        <BreadcrumbBar rootLabel="Master" path={view.breadcrumb()} onNavigate={setFolderId} />
      </Show>
      <div class="browser-panel__grid">
        <For each={shownFolders()}>
          {(key) => {
            const folder = cardRecord(folderRecords, key);
            return (
              <FolderTile
                name={folder().name}
                itemCount={itemCount(folder().id, folders(), mirror.mediaPool.assets)}
                removeTitle="Remove folder and its contents from project (keeps files on disk)"
                onRemove={() => mediaPoolActions.removeFolder(folder())}
                onClick={() => setFolderId(folder().id)}
              />
            );
          }}
        </For>
        <For each={drawnAssets()}>
          {(key) => {
            const asset = cardRecord(assets, key);
            return (
              <AssetCard
                asset={asset}
                selected={unwrap(session.selectedAsset()) === asset()}
                onSelect={() => session.selectAssetForCreate(asset())}
              />
            );
          }}
        </For>
        <Show when={view.filteredFolders().length === 0 && shownAssets().length === 0}>
          <div class="browser-panel__empty">{emptyMediaText(view.search())}</div>
        </Show>
      </div>
      <Show when={session.selectedAsset() !== null || session.editingClipId() !== null}>
        <ClipCreator />
      </Show>
    </div>
  );
}

/** An asset's card; `selected` lights it (the record selected is the one it shows). */
function AssetCard(props: { asset: Accessor<MediaAsset>; selected: boolean; onSelect: () => void }) {
  const asset = () => props.asset();
  return (
    <div
      class="browser-card media-asset"
      classList={{ active: props.selected }}
      data-asset-id={asset().id}
      onClick={() => props.onSelect()}
    >
      <div class="browser-card__thumb media-asset__thumb">
        <Show when={asset().thumbnail}>
          {(src) => <img class="media-asset__thumb-img" src={src()} alt="" draggable={false} />}
        </Show>
        <CardRemoveButton
          title="Remove from project (keeps the file on disk)"
          onRemove={() => mediaPoolActions.removeAsset(asset())}
        />
        <CardDuration seconds={asset().duration} />
      </div>
      <CardInfo name={asset().name} title={asset().name} meta={assetMetaLine(asset())} />
    </div>
  );
}
