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
  const places = createMemo(() => shownPlaces(mirror.mediaPool.folders));
  const folders = () => places().folders;
  /** The folder shown: the top level once the open folder is gone. */
  const here = createMemo(() => places().placeOf(folderId()));
  const view = createFolderView(folders, here, editorState.media.searchQuery);

  // Cards are keyed by asset id and read their record through this map, which keeps the previous
  // record of every asset that did not change: a thumbnail arriving (the mirror's whole new array
  // of records) then updates one card instead of every card in the grid.
  const byId = createMemo<Map<string, MediaAsset>>((previous) => {
    const next = new Map<string, MediaAsset>();
    // The mirror replaces the pool's arrays whole, so reading the array tracks every change.
    for (const a of unwrap(mirror.mediaPool.assets)) {
      const old = previous?.get(a.id);
      next.set(a.id, old && sameRecord(old, a) ? old : a);
    }
    return next;
  });
  const shownIds = createMemo(
    () => {
      const { placeOf } = places();
      const shown = here();
      return searchFilter(mirror.mediaPool.assets.filter((a) => placeOf(a.parentId) === shown), view.search(), (a) => a.name).map((a) => a.id);
    },
    undefined,
    { equals: (a, b) => a.length === b.length && a.every((id, i) => id === b[i]) },
  );

  // A large folder is drawn some dozens of cards per frame, so the page keeps answering while
  // it fills; cards already drawn stay as they are. Opening another folder starts afresh.
  const [drawn, setDrawn] = createSignal(CARDS_PER_FRAME);
  let frame: number | undefined;
  createEffect(on(here, () => setDrawn(CARDS_PER_FRAME), { defer: true }));
  createEffect(() => {
    if (drawn() >= shownIds().length || frame !== undefined) return;
    frame = requestAnimationFrame(() => {
      frame = undefined;
      setDrawn((n) => n + CARDS_PER_FRAME);
    });
  });
  onCleanup(() => frame !== undefined && cancelAnimationFrame(frame));
  const drawnIds = createMemo(() => shownIds().slice(0, drawn()));

  const setSearch = (text: string) => {
    view.setSearch(text);
    editorActions.media.setSearch(text);
  };

  return (
    <div class="media browser-panel">
      <BrowserPanelHeader title="Media" count={shownIds().length}>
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
              onRemove={() => mediaPoolActions.removeFolder(folder.id)}
              onClick={() => setFolderId(folder.id)}
            />
          )}
        </For>
        <For each={drawnIds()}>
          {(id) => {
            const asset = createMemo(() => byId().get(id));
            return <Show when={asset()}>{(a) => <AssetCard asset={a()} onSelect={() => session.selectAssetForCreate(id)} />}</Show>;
          }}
        </For>
        <Show when={view.filteredFolders().length === 0 && shownIds().length === 0}>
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
          onRemove={() => mediaPoolActions.removeAsset(props.asset.id)}
        />
        <CardDuration seconds={props.asset.duration} />
      </div>
      <CardInfo name={props.asset.name} title={props.asset.name} meta={assetMetaLine(props.asset)} />
    </div>
  );
}
