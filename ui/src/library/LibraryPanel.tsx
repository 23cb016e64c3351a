import { Clapperboard, FolderPlus, Plus, TriangleAlert } from 'lucide-solid';
import { createEffect, createMemo, createSignal, For, on, onCleanup, Show, untrack } from 'solid-js';
import type { LibraryClip, LibraryFolder, TimelineEntry } from '../model/types';
import { BreadcrumbBar } from '../panels/BreadcrumbBar';
import { BrowserPanelHeader, BrowserPanelSearch } from '../panels/BrowserPanelHead';
import { CardDuration, CardInfo, CardRemoveButton } from '../panels/cardParts';
import { FolderTile } from '../panels/FolderTile';
import { createFolderView, itemCount, searchFilter } from '../panels/folderBrowsing';
import { cardRecord, keyedRecords } from '../panels/keyedCards';
import { keyMap } from '../panels/keyMap';
import { MarqueeOverlay } from '../panels/MarqueeOverlay';
import { createSelectionModel, type Rectish } from '../panels/selectionModel';
import { findAssetIn } from '../timeline/lookups';
import { usePreviewSession } from '../sourcePreview/PreviewSessionProvider';
import { editorActions } from '../store/actions/editor';
import { libraryActions } from '../store/actions/library';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import { entryOfTimeline, mirror, plainLibrary, plainMediaPool } from '../store/mirror';
import {
  clipMetaLine,
  clipTitle,
  clipView,
  emptyLibraryText,
  folderRemoveQuestion,
  selectionRemoveQuestion,
  timelineRemoveQuestion,
} from './clipView';
import {
  clipDragPayload,
  DRAG_CLIP,
  DRAG_FOLDER,
  DRAG_MULTI,
  DRAG_TIMELINE,
  dropEffectOf,
  multiDragText,
  readMultiDrag,
  setLibraryDrag,
  timelineDragPayload,
  writeDrag,
} from './dragPayload';
import { shownPlaces } from './folderTree';
import { cardsInBox, gridWindow, sectionPart } from './gridWindow';
import '../styles/media.css';

/** The platform's prompt: the trimmed answer, or undefined for a cancel or a blank answer. */
function ask(question: string, answer?: string): string | undefined {
  const text = window.prompt(question, answer)?.trim();
  return text ? text : undefined;
}

/** Rows of cards drawn beyond those in view, above and below. */
const OVERSCAN_ROWS = 2;
/** The distance between two rows of cards until a drawn card is measured. */
const ESTIMATED_ROW_PITCH = 130;

// The library: every timeline of the project, then the current folder's folders and clips. Shown
// on the Edit page and on the Media page, each instance starting afresh. Only the rows of cards in
// view are drawn: a shared library may hold tens of thousands of clips.
export function LibraryPanel() {
  const session = usePreviewSession();
  const [folderId, setFolderId] = createSignal<string | null>(null);
  const [selection, setSelection] = createSignal<ReadonlySet<string>>(new Set());
  /** The folder (null: the top level) a drag hovers, or undefined for none. */
  const [dragOver, setDragOver] = createSignal<string | null | undefined>(undefined);

  // The library is read whole (one signal for every write of it, plain records): a shared library
  // may hold tens of thousands of clips, and an edit of one replaces only that one's record.
  const places = createMemo(() => shownPlaces(plainLibrary().folders));
  const folders = () => places().folders;
  /** The record a folder tile shows: actions on the tile act on it, never on another of its id. */
  const folderRecord = (f: LibraryFolder) => places().recordOf(f);
  /** The folder shown: the top level once the open folder is gone (a collaborator removed it). */
  const here = createMemo(() => places().placeOf(folderId()));
  const view = createFolderView(folders, here);
  // A card per record (a timeline entry, a folder, a clip), drawn, selected and dragged by the key
  // of its record, which follows the record through its replacements and goes with it: two
  // records of one id, left by two members editing it at once, are two cards acting apart, and a
  // card keeps its element while its record is replaced. Actions name the record itself.
  const timelineRecords = keyedRecords(() => mirror.timelines.map(entryOfTimeline));
  const folderRecords = keyedRecords(() => plainLibrary().folders);
  const clipRecords = keyedRecords(() => plainLibrary().clips);
  const timelineKey = (t: TimelineEntry) => timelineRecords().keyOf.get(t)!;
  const folderKey = (f: LibraryFolder) => folderRecords().keyOf.get(folderRecord(f))!;
  const clipKey = (c: LibraryClip) => clipRecords().keyOf.get(c)!;
  const timelines = createMemo(() => {
    const { keys, recordOf } = timelineRecords();
    return searchFilter(keys, view.search(), (k) => recordOf.get(k)!.name);
  });
  // The shown clips are the mirror's own records, so a change of the pool alone (a thumbnail
  // arriving) updates what each card shows without making the cards again.
  const sourceName = (c: LibraryClip) => findAssetIn(plainMediaPool().assets, c.assetId)?.name ?? 'Unknown source';
  const clips = createMemo(() => {
    const { placeOf } = places();
    const shown = here();
    return searchFilter(
      plainLibrary().clips.filter((c) => placeOf(c.parentId) === shown),
      view.search(),
      (c) => c.name,
      sourceName,
    );
  });
  const displayOrder = createMemo(() => {
    const { keyOf } = clipRecords();
    return [...timelines(), ...view.filteredFolders().map(folderKey), ...clips().map((c) => keyOf.get(c)!)];
  });
  // The rows in view ------------------------------------------------------------------------
  let grid!: HTMLDivElement;
  const [scrollTop, setScrollTop] = createSignal(0);
  const [gridBox, setGridBox] = createSignal(
    { columns: 1, columnWidth: 0, columnGap: 0, height: 0, gap: 0 },
    {
      equals: (a, b) =>
        a.columns === b.columns && a.columnWidth === b.columnWidth && a.columnGap === b.columnGap && a.height === b.height && a.gap === b.gap,
    },
  );
  const [cardHeight, setCardHeight] = createSignal(ESTIMATED_ROW_PITCH);
  const pitch = () => cardHeight() + gridBox().gap;
  /** The grid's columns, height and gaps, and the height of its cards as drawn (all cards are one height). */
  const measure = () => {
    const style = getComputedStyle(grid);
    const columns = style.gridTemplateColumns.split(' ').filter((c) => c !== '' && c !== 'none');
    setGridBox({
      columns: Math.max(1, columns.length),
      columnWidth: parseFloat(columns[0] ?? '') || 0,
      columnGap: parseFloat(style.columnGap) || 0,
      height: grid.clientHeight,
      gap: parseFloat(style.rowGap) || 0,
    });
    let card = 0;
    for (const el of grid.querySelectorAll<HTMLElement>(':scope > .browser-card')) {
      card = Math.max(card, el.getBoundingClientRect().height);
    }
    if (card > 0) setCardHeight(card);
  };
  /** The ids of the cards, drawn or not, that a marquee box (viewport coordinates) overlaps. */
  const idsInBox = (el: HTMLElement, box: Rectish): string[] => {
    const at = el.getBoundingClientRect();
    const top = at.top - el.scrollTop;
    const order = displayOrder();
    const places = cardsInBox(order.length, { ...gridBox(), cardHeight: cardHeight(), pitch: pitch() }, {
      left: box.left - at.left,
      top: box.top - top,
      right: box.right - at.left,
      bottom: box.bottom - top,
    });
    return places.map((i) => order[i]!);
  };
  const select = createSelectionModel(displayOrder, selection, setSelection, undefined, idsInBox);
  createEffect(on(here, () => setSelection(new Set<string>())));
  // A selection stays with the records it was made on and goes with each of them.
  createEffect(() => {
    const lists = [timelineRecords().recordOf, folderRecords().recordOf, clipRecords().recordOf];
    const chosen = untrack(selection);
    const kept = [...chosen].filter((k) => lists.some((l) => l.has(k)));
    if (kept.length < chosen.size) setSelection(new Set(kept));
  });

  const sizes = new ResizeObserver(measure);
  onCleanup(() => sizes.disconnect());
  const shown = createMemo(
    () => {
      const box = gridBox();
      return gridWindow(displayOrder().length, box.columns, pitch(), scrollTop(), box.height, OVERSCAN_ROWS);
    },
    undefined,
    { equals: (a, b) => a.from === b.from && a.to === b.to && a.above === b.above && a.below === b.below },
  );
  const timelinesShown = createMemo(() => timelines().slice(...sectionPart(0, timelines().length, shown())));
  const foldersShown = createMemo(() =>
    view.filteredFolders().slice(...sectionPart(timelines().length, view.filteredFolders().length, shown())).map(folderKey),
  );
  const clipsShown = createMemo(() =>
    clips().slice(...sectionPart(timelines().length + view.filteredFolders().length, clips().length, shown())).map(clipKey),
  );
  // A newly drawn card may be the first measured, or show that the cards changed height.
  createEffect(on([timelinesShown, foldersShown, clipsShown], measure, { defer: true }));
  /** The space of the rows not drawn: the gap after the spacer belongs to it. */
  const spacer = (px: number) => `${Math.max(0, px - gridBox().gap)}px`;

  // The records the selected cards show (a collaborator's copy of one elsewhere is not among them).
  const chosenClips = () => {
    const { keyOf } = clipRecords();
    return clips().filter((c) => select.isSelected(keyOf.get(c)!));
  };
  const chosenFolders = () => view.filteredFolders().filter((f) => select.isSelected(folderKey(f)));
  const timelineOf = (key: string) => timelineRecords().recordOf.get(key)!;

  // Keys -----------------------------------------------------------------------------------
  function deleteSelection(): void {
    if (selection().size === 0) return;
    const folders = chosenFolders();
    const chosenTimelines = timelines()
      .filter((k) => select.isSelected(k))
      .map(timelineOf)
      .filter((t) => t.id !== 'main');
    if (folders.length > 0 && !window.confirm(selectionRemoveQuestion(folders.map((f) => f.name)))) return;
    libraryActions.removeItems({
      folderIds: folders.map(folderRecord),
      clipIds: chosenClips(),
      timelineIds: chosenTimelines,
    });
    select.clearSelection();
  }
  function renameSelectedTimeline(): void {
    const ids = [...selection()];
    const key = ids.length === 1 ? timelines().find((k) => k === ids[0]) : undefined;
    if (key === undefined) return;
    const t = timelineOf(key);
    const name = ask('Rename timeline', t.name);
    if (name) timelineActions.renameTimeline(t, name);
  }
  const keys = keyMap({ Delete: deleteSelection, Backspace: deleteSelection, F2: renameSelectedTimeline });

  // Header ---------------------------------------------------------------------------------
  function newTimeline(): void {
    const name = ask('Timeline name', `Timeline ${mirror.timelines.length + 1}`);
    if (name) timelineActions.addTimeline(name);
  }
  function newFolder(): void {
    const name = ask('Folder name');
    if (name) libraryActions.addFolder(name, here());
  }

  // Dragging -------------------------------------------------------------------------------
  /** The records this panel's drag carries (the cards dragged show them), until it ends. */
  let dragged: { clips: LibraryClip[]; folders: LibraryFolder[] } | null = null;
  /** `id` is the dragged card's selection key; `text`, what a drag of it alone carries (its id). */
  function startDrag(
    e: DragEvent,
    id: string,
    type: string,
    record: { clip?: LibraryClip; folder?: LibraryFolder },
    single: () => void,
    text: string,
  ): void {
    if (!select.isSelected(id)) select.selectOnly(id);
    const data = e.dataTransfer;
    if (!data) return;
    if (selection().size >= 2) {
      const many = { clips: chosenClips(), folders: chosenFolders().map(folderRecord) };
      dragged = many;
      writeDrag(data, DRAG_MULTI, multiDragText({ clipIds: many.clips.map((c) => c.id), folderIds: many.folders.map((f) => f.id) }));
      return;
    }
    dragged = { clips: record.clip ? [record.clip] : [], folders: record.folder ? [record.folder] : [] };
    writeDrag(data, type, text);
    single();
  }
  const dragClip = (e: DragEvent, clip: LibraryClip) =>
    startDrag(
      e,
      clipKey(clip),
      DRAG_CLIP,
      { clip },
      () => setLibraryDrag(clipDragPayload(clip, mirror.mediaPool.assets, mirror.project.fps)),
      clip.id,
    );
  const dragTimeline = (e: DragEvent, t: TimelineEntry) =>
    startDrag(e, timelineKey(t), DRAG_TIMELINE, {}, () => setLibraryDrag(timelineDragPayload(t, mirror.timelines)), t.id);
  const dragFolder = (e: DragEvent, folder: LibraryFolder) =>
    startDrag(e, folderKey(folder), DRAG_FOLDER, { folder: folderRecord(folder) }, () => {}, folder.id);
  const endDrag = () => {
    dragged = null;
    setLibraryDrag(null);
  };

  const takesDrop = (e: DragEvent) => {
    const types = e.dataTransfer?.types ?? [];
    return types.includes(DRAG_CLIP) || types.includes(DRAG_FOLDER) || types.includes(DRAG_MULTI);
  };
  const onDragOver = (target: string | null) => (e: DragEvent) => {
    if (!takesDrop(e)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = dropEffectOf(e.dataTransfer.types);
    setDragOver(target);
  };
  const onDragLeave = (target: string | null) => () => {
    if (dragOver() === target) setDragOver(undefined);
  };
  const onDrop = (target: string | null) => (e: DragEvent) => {
    e.preventDefault();
    setDragOver(undefined);
    const data = e.dataTransfer;
    if (!data) return;
    // A drag this panel started moves the records its cards showed; one from elsewhere names ids.
    const own = dragged;
    dragged = null;
    if (own) {
      libraryActions.moveItems(own.clips, own.folders, target);
      return;
    }
    const multiText = data.getData(DRAG_MULTI);
    if (multiText) {
      const multi = readMultiDrag(multiText);
      if (!multi) return;
      libraryActions.moveItems(multi.clipIds, multi.folderIds, target);
      return;
    }
    const clipId = data.getData(DRAG_CLIP);
    if (clipId) libraryActions.moveClip(clipId, target);
    else {
      const folder = data.getData(DRAG_FOLDER);
      if (folder) libraryActions.moveFolder(folder, target);
    }
  };

  const openClip = (clip: LibraryClip) => {
    editorActions.setActivePage('media');
    session.openClipForEdit(clip);
  };

  return (
    <div class="library browser-panel" {...keys}>
      <BrowserPanelHeader title="Library" count={clips().length}>
        <button type="button" class="browser-panel__icon-btn" title="New timeline" onClick={newTimeline}>
          <Clapperboard size={14} />
          <span class="browser-panel__icon-btn-badge">
            <Plus size={8} />
          </span>
        </button>
        <button type="button" class="browser-panel__icon-btn" title="New folder" onClick={newFolder}>
          <FolderPlus size={14} />
        </button>
      </BrowserPanelHeader>
      <BrowserPanelSearch placeholder="Search clips..." value={view.search()} onInput={view.setSearch} />
      {/* At the top level too while a folder cut out of a loop shows there: its crumb takes it out for good. */}
      <Show when={here() !== null || places().cuts.size > 0}>
        <BreadcrumbBar
          rootLabel="Library"
          path={view.breadcrumb()}
          onNavigate={setFolderId}
          dragOverId={dragOver()}
          onCrumbDragOver={onDragOver}
          onCrumbDragLeave={onDragLeave}
          onCrumbDrop={onDrop}
        />
      </Show>
      <div
        class="browser-panel__grid"
        ref={(el) => {
          grid = el;
          sizes.observe(el);
        }}
        onScroll={() => setScrollTop(grid.scrollTop)}
        onPointerDown={(e) => select.handleGridPointerDown(e)}
      >
        <Show when={shown().above > 0}>
          <div class="browser-panel__spacer" style={{ height: spacer(shown().above) }} />
        </Show>
        <For each={timelinesShown()}>
          {(key) => {
            const t = cardRecord(timelineRecords, key);
            return (
              <div
                class="browser-card library-timeline"
                classList={{ active: editorState.timeline.activeTimelineId === t().id, selected: select.isSelected(key) }}
                data-select-id={key}
                draggable="true"
                title="Drag onto a Timeline track to nest it there · double-click to switch to it · F2 to rename"
                onClick={(e) => select.handleItemClick(key, e)}
                onDblClick={() => timelineActions.setActiveTimeline(t().id)}
                onDragStart={(e) => dragTimeline(e, t())}
                onDragEnd={endDrag}
              >
                <div class="browser-card__thumb library-timeline__thumb">
                  <Clapperboard size={22} />
                  <span class="library-timeline__badge">Timeline</span>
                  <Show when={t().id !== 'main'}>
                    <CardRemoveButton
                      title="Delete timeline"
                      onRemove={() => {
                        const entry = t();
                        if (window.confirm(timelineRemoveQuestion(entry.name))) timelineActions.removeTimeline(entry);
                      }}
                    />
                  </Show>
                </div>
                <CardInfo name={t().name} title={t().name} meta="Timeline · double-click to switch" />
              </div>
            );
          }}
        </For>
        <For each={foldersShown()}>
          {(key) => {
            const folder = cardRecord(folderRecords, key);
            return (
              <FolderTile
                name={folder().name}
                itemCount={itemCount(folder().id, folders(), plainLibrary().clips)}
                removeTitle="Delete folder and everything inside it"
                onRemove={() => {
                  const record = folder();
                  if (window.confirm(folderRemoveQuestion(record.name))) libraryActions.removeFolder(record);
                }}
                selectId={key}
                selected={select.isSelected(key)}
                dragOver={dragOver() === folder().id}
                draggable
                onClick={(e) => select.handleItemClick(key, e)}
                onDblClick={() => setFolderId(folder().id)}
                onDragStart={(e) => dragFolder(e, folder())}
                onDragOver={onDragOver(folder().id)}
                onDragLeave={onDragLeave(folder().id)}
                onDrop={onDrop(folder().id)}
              />
            );
          }}
        </For>
        <For each={clipsShown()}>
          {(key) => {
            const clip = cardRecord(clipRecords, key);
            const v = createMemo(() => clipView(clip(), mirror.mediaPool.assets));
            return (
              <div
                class="browser-card library-clip"
                classList={{ 'library-clip--offline': v().offline, selected: select.isSelected(key) }}
                data-select-id={key}
                draggable="true"
                onClick={(e) => select.handleItemClick(key, e)}
                onDblClick={() => openClip(clip())}
                onDragStart={(e) => dragClip(e, clip())}
                onDragEnd={endDrag}
              >
                <div class="browser-card__thumb library-clip__thumb">
                  <Show when={v().thumbnail}>
                    {(src) => <img class="library-clip__thumb-img" src={src()} alt="" draggable={false} />}
                  </Show>
                  <CardRemoveButton title="Delete clip" onRemove={() => libraryActions.removeClip(clip())} />
                  <Show when={v().offline}>
                    <span class="library-clip__offline-badge" title="Media offline — the source file couldn't be found">
                      <TriangleAlert size={10} />
                      Offline
                    </span>
                  </Show>
                  <CardDuration seconds={clip().outSeconds - clip().inSeconds} />
                </div>
                <CardInfo name={clip().name} title={clipTitle(clip())} meta={clipMetaLine(v())} />
              </div>
            );
          }}
        </For>
        <Show when={shown().below > 0}>
          <div class="browser-panel__spacer" style={{ height: spacer(shown().below) }} />
        </Show>
        <Show when={displayOrder().length === 0}>
          <div class="browser-panel__empty">{emptyLibraryText(view.search())}</div>
        </Show>
      </div>
      <MarqueeOverlay rect={select.marqueeRect} />
    </div>
  );
}
