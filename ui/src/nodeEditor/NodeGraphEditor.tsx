import { Plus, Waypoints } from 'lucide-solid';
import { createEffect, createMemo, createSignal, For, on, onCleanup, onMount, Show, type Accessor } from 'solid-js';
import * as engine from '../engine/commands';
import { madeName, shownName } from '../model/shownName';
import type { NodeGraph } from '../model/types';
import { MarqueeOverlay } from '../panels/MarqueeOverlay';
import { keyMap } from '../panels/keyMap';
import { createSelectionModel } from '../panels/selectionModel';
import { selectedClip } from '../properties/selectedClip';
import { nodeGraphActions } from '../store/actions/nodeGraph';
import { timelineActions } from '../store/actions/timeline';
import { compileErrors } from '../store/compileErrors';
import { graphRecordsOf } from '../store/graphPicks';
import { hasVisual } from '../timeline/clipMeasures';
import { Dropdown } from '../views/Dropdown';
import { compileKey, createCompileRequests, mergeErrors, splitErrors, type CompileRequests } from './compileState';
import { addedNodePosition, edgePath, INITIAL_PAN, nodeLayout, toCanvas, zoomAt, type Point } from './geometry';
import { GraphNodeView } from './GraphNodeView';
import { GraphRecordCards } from './GraphRecordCards';
import { NodeGraphInspector } from './NodeGraphInspector';
import { nodeCategories, nodeKindLabels, type NodeKindName } from './nodeKinds';
import { socketsFor, socketTypesCompatible, type SocketType } from './sockets';
import { validateGraph } from './validateGraph';
import './nodeEditor.css';

interface Pending {
  fromNode: string;
  fromSocket: string;
  type: SocketType;
  x: number;
  y: number;
}

/** The clip whose graph the page shows: the one selected clip, when it has a picture. */
const shownClip = () => {
  const s = selectedClip();
  return s && hasVisual(s.clip) ? s : undefined;
};

/** What the editor keeps while the page shows, whichever graph it shows (or none). */
interface EditorView {
  pan: Accessor<Point>;
  setPan: (p: Point) => void;
  zoom: Accessor<number>;
  setZoom: (z: number) => void;
  selected: Accessor<ReadonlySet<string>>;
  setSelected: (s: ReadonlySet<string>) => void;
  compile: CompileRequests;
}

// The Vezovi page: the selected clip's node graph on a canvas that pans and zooms. Pan, zoom and
// the compile state live as long as the page shows, also while no graph is shown; the selection
// is cleared whenever the shown graph changes. Of a graph that collaborators left several records
// of, the page shows the one picked on its cards (or last edited or kept here), and edits that one.
export function NodeGraphEditor() {
  /** The records of the clip's graph and the place of the one shown. */
  const records = () => {
    const id = shownClip()?.clip.nodeGraphId;
    return id === undefined ? undefined : graphRecordsOf(id);
  };
  const graph = () => {
    const r = records();
    return r?.records[r.shown];
  };
  const [pan, setPan] = createSignal<Point>({ ...INITIAL_PAN });
  const [zoom, setZoom] = createSignal(1);
  const [selected, setSelected] = createSignal<ReadonlySet<string>>(new Set());

  // Compile requests: one 150 ms after the last change the compiler sees; positions do not count.
  const compile = createCompileRequests((g) => engine.recompileNodeGraph(g));
  /** The graph shown and which of its records. */
  const shownRecord = () => {
    const g = graph();
    return g ? `${g.id}\n${records()!.shown}` : undefined;
  };
  const key = createMemo(() => {
    const g = graph();
    return g ? `${shownRecord()}\n${compileKey(g)}` : '';
  });
  let shownId: string | undefined; // the graph (and record) shown now, if any
  let compiledId: string | undefined; // the graph (and record) the compile state is about
  createEffect(
    on(key, () => {
      const g = graph();
      const now = shownRecord();
      if (now !== shownId) setSelected(new Set<string>());
      shownId = now;
      if (!g) return;
      if (compiledId !== undefined && now !== compiledId) compile.reset();
      compiledId = now;
      compile.schedule(JSON.parse(JSON.stringify(g)) as NodeGraph);
    }),
  );
  onCleanup(() => compile.dispose());

  const deleteSelected = () => {
    const g = graph();
    if (!g) return;
    const ids = g.nodes.filter((n) => selected().has(n.id)).map((n) => n.id);
    if (ids.length === 0) return;
    nodeGraphActions.deleteNodes(g.id, ids);
    setSelected(new Set<string>());
  };
  const view: EditorView = { pan, setPan, zoom, setZoom, selected, setSelected, compile };

  return (
    <div class="node-graph-editor" {...keyMap({ Delete: deleteSelected, Backspace: deleteSelected })}>
      <Show
        when={shownClip()}
        fallback={<div class="node-graph-editor__empty">Select a clip to view or attach a node graph.</div>}
      >
        {(s) => (
          <Show
            when={graph()}
            fallback={
              <div class="node-graph-editor__empty">
                <Waypoints size={28} />
                <div title={s().clip.name}>{shownName(s().clip.name)} has no node graph attached.</div>
                <button
                  type="button"
                  class="ui-btn-primary node-graph-editor__create-btn"
                  onClick={() => {
                    const id = nodeGraphActions.createGraph(madeName(s().clip.name, ' Graph'));
                    timelineActions.setClipNodeGraph(s().trackId, s().clip.id, id, s().copy);
                  }}
                >
                  <Plus size={14} /> Create Node Graph
                </button>
              </div>
            }
          >
            {(g) => (
              <GraphCanvas
                graph={g()}
                records={records()!}
                view={view}
                onDeleteSelected={deleteSelected}
                onRemove={() => timelineActions.setClipNodeGraph(s().trackId, s().clip.id, null, s().copy)}
              />
            )}
          </Show>
        )}
      </Show>
    </div>
  );
}

function GraphCanvas(props: {
  graph: NodeGraph;
  records: { records: readonly NodeGraph[]; shown: number };
  view: EditorView;
  onDeleteSelected: () => void;
  onRemove: () => void;
}) {
  const { pan, setPan, zoom, setZoom, selected, setSelected, compile } = props.view;
  const [pending, setPending] = createSignal<Pending | null>(null);
  const [hovered, setHovered] = createSignal<{ nodeId: string; socket: string } | null>(null);
  let viewport!: HTMLDivElement;

  const merged = createMemo(() =>
    splitErrors(mergeErrors(validateGraph(props.graph), compile.requestErrors(), compileErrors[props.graph.id] ?? [])),
  );

  const selection = createSelectionModel(
    () => props.graph.nodes.map((n) => n.id),
    selected,
    (next) => setSelected(next),
    (e) => {
      const t = e.target as Element;
      return !t.closest('[data-node-id]') && !t.closest('.node-graph-editor__edge');
    },
  );

  const clientToCanvas = (cx: number, cy: number): Point => {
    const r = viewport.getBoundingClientRect();
    return toCanvas({ x: cx - r.left, y: cy - r.top }, pan(), zoom());
  };

  const addNode = (kind: NodeKindName) => {
    let c: Point = { x: 300, y: 200 };
    if (viewport) {
      const r = viewport.getBoundingClientRect();
      c = clientToCanvas(r.left + viewport.clientWidth / 2, r.top + viewport.clientHeight / 2);
    }
    nodeGraphActions.addNode(props.graph.id, kind, addedNodePosition(c, props.graph.nodes.length));
  };

  const listenUntilUp = (move: (e: PointerEvent) => void, up: (e: PointerEvent) => void) => {
    const onUp = (e: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', onUp);
      up(e);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', onUp);
  };

  const onViewportDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    if (e.ctrlKey || e.metaKey) {
      selection.handleGridPointerDown(e);
      return;
    }
    setSelected(new Set<string>());
    const start = { x: e.clientX, y: e.clientY };
    const pan0 = pan();
    listenUntilUp(
      (m) => setPan({ x: pan0.x + m.clientX - start.x, y: pan0.y + m.clientY - start.y }),
      () => {},
    );
  };

  const onWheel = (e: WheelEvent) => {
    e.preventDefault();
    const r = viewport.getBoundingClientRect();
    const next = zoomAt({ x: e.clientX - r.left, y: e.clientY - r.top }, pan(), zoom(), e.deltaY);
    setZoom(next.zoom);
    setPan(next.pan);
  };
  onMount(() => viewport?.addEventListener('wheel', onWheel, { passive: false }));

  const onNodeDragStart = (nodeId: string, e: PointerEvent) => {
    selection.handleItemClick(nodeId, e);
    if (!selected().has(nodeId)) return;
    const z = zoom();
    const start = { x: e.clientX, y: e.clientY };
    const origins = new Map(props.graph.nodes.filter((n) => selected().has(n.id)).map((n) => [n.id, { ...n.position }]));
    const graphId = props.graph.id;
    document.body.style.cursor = 'grabbing';
    listenUntilUp(
      (m) => {
        const dx = (m.clientX - start.x) / z;
        const dy = (m.clientY - start.y) / z;
        const positions: Record<string, Point> = {};
        for (const [id, p] of origins) positions[id] = { x: p.x + dx, y: p.y + dy };
        nodeGraphActions.moveNodes(graphId, positions);
      },
      () => {
        document.body.style.cursor = '';
      },
    );
  };

  const onOutputDown = (nodeId: string, socket: string, type: SocketType, e: PointerEvent) => {
    const target = e.target as Element;
    if (target.hasPointerCapture?.(e.pointerId)) target.releasePointerCapture(e.pointerId);
    const p = clientToCanvas(e.clientX, e.clientY);
    setPending({ fromNode: nodeId, fromSocket: socket, type, x: p.x, y: p.y });
    const graphId = props.graph.id;
    listenUntilUp(
      (m) => {
        const q = clientToCanvas(m.clientX, m.clientY);
        setPending((old) => (old ? { ...old, x: q.x, y: q.y } : old));
      },
      (up) => {
        const from = pending();
        setPending(null);
        setHovered(null);
        if (!from) return;
        const hit = document.elementFromPoint(up.clientX, up.clientY);
        const socketEl = hit?.closest<HTMLElement>('[data-socket-side="input"]');
        const nodeEl = socketEl?.closest<HTMLElement>('[data-node-id]');
        if (!socketEl || !nodeEl) return;
        const toNode = props.graph.nodes.find((n) => n.id === nodeEl.dataset.nodeId);
        const input = toNode && socketsFor(toNode).inputs.find((s) => s.name === socketEl.dataset.socketName);
        if (!toNode || !input || !socketTypesCompatible(from.type, input.type)) return;
        nodeGraphActions.addEdge(graphId, { fromNode: from.fromNode, fromSocket: from.fromSocket, toNode: toNode.id, toSocket: input.name });
      },
    );
  };

  const anchors = createMemo(() => new Map(props.graph.nodes.map((n) => [n.id, { node: n, layout: nodeLayout(n) }])));
  const edgeD = (e: NodeGraph['edges'][number]) => {
    const from = anchors().get(e.fromNode);
    const to = anchors().get(e.toNode);
    const a = from?.layout.outputAnchors.get(e.fromSocket);
    const b = to?.layout.inputAnchors.get(e.toSocket);
    if (!from || !to || !a || !b) return undefined;
    return edgePath(
      { x: from.node.position.x + a.x, y: from.node.position.y + a.y },
      { x: to.node.position.x + b.x, y: to.node.position.y + b.y },
    );
  };
  const pendingD = () => {
    const p = pending();
    const from = p && anchors().get(p.fromNode);
    const a = from?.layout.outputAnchors.get(p!.fromSocket);
    if (!p || !from || !a) return undefined;
    return edgePath({ x: from.node.position.x + a.x, y: from.node.position.y + a.y }, { x: p.x, y: p.y });
  };

  return (
    <div class="node-graph-editor__main">
      <div class="node-graph-editor__toolbar">
        <span class="node-graph-editor__graph-name" title={props.graph.name}>
          {shownName(props.graph.name)}
        </span>
        <Dropdown
          triggerClass="node-graph-editor__toolbar-btn"
          trigger={
            <>
              <Plus size={13} /> Add Node
            </>
          }
        >
          {(close) => (
            <For each={nodeCategories}>
              {(cat) => (
                <div class="ui-dropdown__category">
                  <div class="ui-dropdown__category-label">{cat.name}</div>
                  <For each={cat.kinds}>
                    {(kind) => (
                      <button
                        type="button"
                        class="ui-dropdown__item"
                        data-add-node-kind={kind}
                        onClick={() => {
                          close();
                          addNode(kind);
                        }}
                      >
                        {nodeKindLabels[kind]}
                      </button>
                    )}
                  </For>
                </div>
              )}
            </For>
          )}
        </Dropdown>
        <Show when={compile.compiling()}>
          <span class="node-graph-editor__status">Compiling…</span>
        </Show>
        <span class="node-graph-editor__spacer" />
        <button type="button" class="node-graph-editor__toolbar-btn node-graph-editor__toolbar-btn--danger" onClick={() => props.onRemove()}>
          Remove From Clip
        </button>
      </div>
      <Show when={props.records.records.length > 1}>
        <GraphRecordCards records={props.records.records} shown={props.records.shown} />
      </Show>
      <Show when={merged().graph.length > 0}>
        <div class="node-graph-editor__error-banner">
          <For each={merged().graph}>{(e) => <div>{e.message}</div>}</For>
        </div>
      </Show>
      <div class="node-graph-editor__body">
        <div class="node-graph-editor__viewport" data-graph-id={props.graph.id} ref={viewport} onPointerDown={onViewportDown}>
          <div
            class="node-graph-editor__canvas"
            style={{ transform: `translate(${pan().x}px, ${pan().y}px) scale(${zoom()})` }}
            data-zoom={zoom()}
          >
            <svg class="node-graph-editor__edges">
              <For each={props.graph.edges}>
                {(edge) => (
                  <Show when={edgeD(edge)}>
                    {(d) => (
                      <path
                        class="node-graph-editor__edge"
                        data-edge-id={edge.id}
                        d={d()}
                        onDblClick={() => nodeGraphActions.deleteEdge(props.graph.id, edge.id)}
                      />
                    )}
                  </Show>
                )}
              </For>
              <Show when={pendingD()}>{(d) => <path class="node-graph-editor__edge node-graph-editor__edge--dragging" d={d()} />}</Show>
            </svg>
            <For each={props.graph.nodes}>
              {(node) => (
                <GraphNodeView
                  graphId={props.graph.id}
                  node={node}
                  selected={selected().has(node.id)}
                  errors={merged().byNode.get(node.id) ?? []}
                  hoveredInput={hovered()?.nodeId === node.id ? hovered()!.socket : undefined}
                  onSelect={() => selection.selectOnly(node.id)}
                  onDragStart={(e) => onNodeDragStart(node.id, e)}
                  onOutputPointerDown={(socket, type, e) => onOutputDown(node.id, socket, type, e)}
                  onInputEnter={(socket) => {
                    if (pending()) setHovered({ nodeId: node.id, socket });
                  }}
                  onInputLeave={() => setHovered(null)}
                />
              )}
            </For>
          </div>
          <MarqueeOverlay rect={selection.marqueeRect} />
        </div>
        <NodeGraphInspector graph={props.graph} selectedIds={selected()} onDeleteSelected={props.onDeleteSelected} />
      </div>
    </div>
  );
}
