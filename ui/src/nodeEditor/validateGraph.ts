// The page's own check of a node graph: the same checks, order, nodes and texts as the engine's,
// so problems show at once, without waiting for a compile. The engine names the types in a type
// mismatch with capitals ("Float"); the page writes them as in JSON ("float").

import type { NodeGraph, ValidationError } from '../model/types';
import { socketsFor, socketTypesCompatible } from './sockets';

export type CycleResult = { order: string[] } | { leftover: string[] };

/**
 * Orders the nodes so that every edge runs forwards, or gives the nodes no such order can place
 * (those on a cycle and those fed by one), in node order. Edges with an unknown end are ignored.
 */
export function findCycle(graph: Pick<NodeGraph, 'nodes' | 'edges'>): CycleResult {
  const ids = new Set(graph.nodes.map((n) => n.id));
  const inDegree = new Map<string, number>();
  for (const id of ids) inDegree.set(id, 0);
  const successors = new Map<string, string[]>();
  for (const e of graph.edges) {
    if (!ids.has(e.fromNode) || !ids.has(e.toNode)) continue;
    inDegree.set(e.toNode, inDegree.get(e.toNode)! + 1);
    const list = successors.get(e.fromNode) ?? [];
    list.push(e.toNode);
    successors.set(e.fromNode, list);
  }
  const ready = [...ids].filter((id) => inDegree.get(id) === 0);
  const order: string[] = [];
  while (ready.length > 0) {
    const id = ready.pop()!;
    order.push(id);
    for (const next of successors.get(id) ?? []) {
      const d = inDegree.get(next)! - 1;
      inDegree.set(next, d);
      if (d === 0) ready.push(next);
    }
  }
  if (order.length === ids.size) return { order };
  const placed = new Set(order);
  const leftover: string[] = [];
  const seen = new Set<string>();
  for (const n of graph.nodes) {
    if (!placed.has(n.id) && !seen.has(n.id)) leftover.push(n.id);
    seen.add(n.id);
  }
  return { leftover };
}

/** Every problem of the graph, in the order of the checks; empty for a valid graph. */
export function validateGraph(graph: Pick<NodeGraph, 'nodes' | 'edges'>): ValidationError[] {
  const errors: ValidationError[] = [];
  const byId = new Map(graph.nodes.map((n) => [n.id, n]));

  const outputs = graph.nodes.filter((n) => n.kind === 'output');
  if (outputs.length === 0) errors.push({ nodeId: null, message: 'graph has no Output node' });
  else if (outputs.length > 1) {
    for (const n of outputs) errors.push({ nodeId: n.id, message: 'graph has more than one Output node' });
  }

  for (const n of graph.nodes) {
    if (n.kind === 'vectorMath' && n.op === 'cross' && n.dim !== 'three') {
      errors.push({ nodeId: n.id, message: 'Cross is only defined for Vec3' });
    }
  }

  const used = new Set<string>();
  for (const e of graph.edges) {
    const from = byId.get(e.fromNode);
    if (!from) {
      errors.push({ nodeId: null, message: `edge ${e.id} references unknown node ${e.fromNode}` });
      continue;
    }
    const to = byId.get(e.toNode);
    if (!to) {
      errors.push({ nodeId: null, message: `edge ${e.id} references unknown node ${e.toNode}` });
      continue;
    }
    const output = socketsFor(from).outputs.find((s) => s.name === e.fromSocket);
    if (!output) {
      errors.push({ nodeId: from.id, message: `no output socket named '${e.fromSocket}'` });
      continue;
    }
    const input = socketsFor(to).inputs.find((s) => s.name === e.toSocket);
    if (!input) {
      errors.push({ nodeId: to.id, message: `no input socket named '${e.toSocket}'` });
      continue;
    }
    const key = JSON.stringify([e.toNode, e.toSocket]);
    if (used.has(key)) errors.push({ nodeId: to.id, message: `input socket '${e.toSocket}' already has a connection` });
    else used.add(key);
    if (!socketTypesCompatible(output.type, input.type)) {
      errors.push({ nodeId: to.id, message: `type mismatch on '${e.toSocket}': expected ${input.type}, got ${output.type}` });
    }
  }

  const cycle = findCycle(graph);
  if ('leftover' in cycle) {
    for (const id of cycle.leftover) errors.push({ nodeId: id, message: 'node is part of a cycle' });
  }
  return errors;
}
