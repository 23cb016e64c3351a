import { FilePlus, FolderPlus } from 'lucide-solid';
import { createEffect, createMemo, createSignal, For, on, onCleanup, Show, type JSX } from 'solid-js';
import { unwrap } from 'solid-js/store';
import type { MediaAsset } from '../model/types';
import { BreadcrumbBar } from '../panels/BreadcrumbBar';
import { BrowserPanelHeader, BrowserPanelSearch } from '../panels/BrowserPanelHead';
import { CardDuration, CardInfo, CardRemoveButton } from '../panels/cardParts';
import { FolderTile } from '../panels/FolderTile';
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

/** Whether two records hold the same values (records are flat apart from their text fields). */
function sameRecord(a: object, b: object): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}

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

  // Cards are keyed by the record they show (two collaborators' copies of one asset are two
  // cards, each acting on its own record). A record that holds the same values as one shown before
  // keeps that one's card: a thumbnail arriving (the mirror's whole new array of records) then
  // updates one card instead of every card in the grid.
  const records = createMemo<MediaAsset[]>((previous) => {
    const before = new Map<string, MediaAsset[]>();
    for (const a of previous ?? []) {
      const list = before.get(a.id);
      if (list) list.push(a);
      else before.set(a.id, [a]);
    }
    // The mirror replaces the pool's arrays whole, so reading the array tracks every change.
    return unwrap(mirror.mediaPool.assets).map((a) => {
      const list = before.get(a.id);
      const at = list ? list.findIndex((old) => old === a || sameRecord(old, a)) : -1;
      return at < 0 ? a : list!.splice(at, 1)[0]!;
    });
  });
  const shownAssets = createMemo(
    () => {
      const { placeOf } = places();
      const shown = here();
      return searchFilter(records().filter((a) => placeOf(a.parentId) === shown), view.search(), (a) => a.name);
    },
    undefined,
    { equals: (a, b) => a.length === b.length && a.every((r, i) => r === b[i]) },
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
        <For each={view.filteredFolders()}>
          {(folder) => (
            <FolderTile
              name={folder.name}
              itemCount={itemCount(folder.id, folders(), mirror.mediaPool.assets)}
              removeTitle="Remove folder and its contents from project (keeps files on disk)"
              onRemove={() => mediaPoolActions.removeFolder(places().recordOf(folder))}
              onClick={() => setFolderId(folder.id)}
            />
          )}
        </For>
        <For each={drawnAssets()}>
          {(asset) => <AssetCard asset={asset} onSelect={() => session.selectAssetForCreate(asset.id)} />}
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

function AssetCard(props: { asset: MediaAsset; onSelect: () => void }) {
  return (
    <div
      class="browser-card media-asset"
      classList={{ active: editorState.media.selectedId === props.asset.id }}
      data-asset-id={props.asset.id}
      onClick={() => props.onSelect()}
    >
      <div class="browser-card__thumb media-asset__thumb">
        <Show when={props.asset.thumbnail}>
          {(src) => <img class="media-asset__thumb-img" src={src()} alt="" draggable={false} />}
        </Show>
        <CardRemoveButton
          title="Remove from project (keeps the file on disk)"
          onRemove={() => mediaPoolActions.removeAsset(props.asset)}
        />
        <CardDuration seconds={props.asset.duration} />
      </div>
      <CardInfo name={props.asset.name} title={props.asset.name} meta={assetMetaLine(props.asset)} />
    </div>
  );
}
