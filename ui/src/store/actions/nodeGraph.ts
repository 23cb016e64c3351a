// The `nodeGraph` action group: edits of the node graphs in the shared document. Each edit replaces
// the graph's element whole in one transaction with the origin "local"; an unknown graph id writes
// nothing. Where collaborators left several records of a graph, an edit goes into the one the page
// shows (graphPicks.ts), which stays shown: the page keeps to the record its user edits. Keeping
// that record as the graph's one version removes the others.

import { batch } from 'solid-js';
import type { Edge, GraphNode, NodeGraph } from '../../model/types';
import { placesToSettle } from '../../nodeEditor/graphRecords';
import { defaultNodeKind, type KindRecord, type NodeKindName } from '../../nodeEditor/nodeKinds';
import { socketsFor } from '../../nodeEditor/sockets';
import { noteReplaced, placeOfRecord, pushElements, replaceById, transactLocal, type RecordRef } from '../docWrites';
import { pickGraphRecord, shownGraph } from '../graphPicks';
import { replaceElement } from '../successors';
import { currentDocs } from '../projectDocs';

const newId = () => crypto.randomUUID();

/** Where a new graph's Output node stands. */
export const NEW_GRAPH_OUTPUT_POSITION = { x: 360, y: 200 } as const;

function edit(graphId: string, change: (g: NodeGraph) => NodeGraph): void {
  const docs = currentDocs();
  const shown = shownGraph(graphId);
  if (!shown) return;
  batch(() => {
    // A record is the element's identity here: an edit that changes nothing still writes a new one
    // (every replacement is a record of its own).
    const written = replaceById(docs.remote, docs.nodeGraphs, shown, change);
    if (written) pickGraphRecord(written);
  });
}

/**
 * Keeps `record` (the one a page shows of a graph collaborators left several records of) as the
 * graph's one version: in one transaction every other record of its id is removed and `record` is
 * replaced whole by one of the same values, which the page shows from then on; nothing else is
 * written. A record that is gone (a collaborator replaced it meanwhile) keeps nothing.
 */
function keepRecord(record: RecordRef<NodeGraph>): void {
  const docs = currentDocs();
  const kept = placeOfRecord(docs.nodeGraphs, record);
  if (kept < 0) return;
  const current = docs.nodeGraphs.get(kept);
  let copy: NodeGraph = { ...current };
  const places = placesToSettle(docs.nodeGraphs.toArray(), kept);
  batch(() => {
    transactLocal(docs.remote, () => {
      for (const i of places) {
        if (i === kept) copy = replaceElement(docs.nodeGraphs, i, copy);
        else docs.nodeGraphs.delete(i, 1);
      }
    });
    noteReplaced(current, copy);
    pickGraphRecord(copy);
  });
}

function createGraph(name: string): string {
  const docs = currentDocs();
  const id = newId();
  const output: GraphNode = { id: newId(), position: { ...NEW_GRAPH_OUTPUT_POSITION }, kind: 'output' };
  pushElements<NodeGraph>(docs.remote, docs.nodeGraphs, [{ id, name, nodes: [output], edges: [] }]);
  return id;
}

/** Deletes the graph named: the record a list shows, or the first of an id (see RecordRef). */
function deleteGraph(graph: RecordRef<NodeGraph>): void {
  const docs = currentDocs();
  const index = placeOfRecord(docs.nodeGraphs, graph);
  if (index < 0) return;
  transactLocal(docs.remote, () => docs.nodeGraphs.delete(index, 1));
}

function renameGraph(graphId: string, name: string): void {
  edit(graphId, (g) => ({ ...g, name }));
}

function addNode(graphId: string, kind: NodeKindName, position: { x: number; y: number }): string {
  const id = newId();
  const node = { id, position: { x: position.x, y: position.y }, ...defaultNodeKind(kind) } as GraphNode;
  edit(graphId, (g) => ({ ...g, nodes: [...g.nodes, node] }));
  return id;
}

function moveNodes(graphId: string, positions: Record<string, { x: number; y: number }>): void {
  edit(graphId, (g) => ({
    ...g,
    nodes: g.nodes.map((n) => (Object.prototype.hasOwnProperty.call(positions, n.id) ? { ...n, position: { ...positions[n.id]! } } : n)),
  }));
}

/**
 * Gives a node a new kind record, keeping its id and position. Edges into inputs and out of
 * outputs that the new sockets lack are removed; edges whose sockets remain stay, fitting or not.
 */
function updateNodeKind(graphId: string, nodeId: string, kind: KindRecord): void {
  edit(graphId, (g) => {
    const old = g.nodes.find((n) => n.id === nodeId);
    if (!old) return g;
    const node = { id: old.id, position: old.position, ...kind } as GraphNode;
    const sockets = socketsFor(node);
    const inputs = new Set(sockets.inputs.map((s) => s.name));
    const outputs = new Set(sockets.outputs.map((s) => s.name));
    return {
      ...g,
      nodes: g.nodes.map((n) => (n.id === nodeId ? node : n)),
      edges: g.edges.filter(
        (e) => !(e.toNode === nodeId && !inputs.has(e.toSocket)) && !(e.fromNode === nodeId && !outputs.has(e.fromSocket)),
      ),
    };
  });
}

function deleteNodes(graphId: string, nodeIds: readonly string[]): void {
  const gone = new Set(nodeIds);
  edit(graphId, (g) => ({
    ...g,
    nodes: g.nodes.filter((n) => !gone.has(n.id)),
    edges: g.edges.filter((e) => !gone.has(e.fromNode) && !gone.has(e.toNode)),
  }));
}

/** Connects an output to an input, replacing the input's earlier edge. Nothing else is checked. */
function addEdge(graphId: string, ends: Omit<Edge, 'id'>): string {
  const id = newId();
  const edge: Edge = { id, fromNode: ends.fromNode, fromSocket: ends.fromSocket, toNode: ends.toNode, toSocket: ends.toSocket };
  edit(graphId, (g) => ({
    ...g,
    edges: [...g.edges.filter((e) => !(e.toNode === edge.toNode && e.toSocket === edge.toSocket)), edge],
  }));
  return id;
}

function deleteEdge(graphId: string, edgeId: string): void {
  edit(graphId, (g) => ({ ...g, edges: g.edges.filter((e) => e.id !== edgeId) }));
}

export const nodeGraphActions = {
  createGraph,
  /** Shows a record of a graph that collaborators left several of, and writes into it from now on. */
  pickRecord: pickGraphRecord,
  keepRecord,
  deleteGraph,
  renameGraph,
  addNode,
  moveNodes,
  updateNodeKind,
  deleteNode: (graphId: string, nodeId: string) => deleteNodes(graphId, [nodeId]),
  deleteNodes,
  addEdge,
  deleteEdge,
};
