// What the editor shows of a graph's compile: the page's own errors, the errors of its latest
// compile request and the engine's last reported outcome, merged into one list; and the compile
// requests themselves, sent 150 ms after the last change that matters to the compiler.

import { createSignal, type Accessor } from 'solid-js';
import type { NodeGraph, ValidationError } from '../model/types';

export const COMPILE_DELAY_MS = 150;

/** The part of a graph the compiler reads: its nodes without their positions, and its edges. */
export function compileKey(graph: Pick<NodeGraph, 'nodes' | 'edges'>): string {
  const nodes = graph.nodes.map((n) => {
    const { position: _position, ...rest } = n;
    return rest;
  });
  return JSON.stringify({ nodes, edges: graph.edges });
}

/** The page's, the request's and the engine's errors, in that order, each record once. */
export function mergeErrors(...lists: ReadonlyArray<readonly ValidationError[]>): ValidationError[] {
  const seen = new Set<string>();
  const out: ValidationError[] = [];
  for (const list of lists) {
    for (const e of list) {
      const key = JSON.stringify([e.nodeId ?? '', e.message]);
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(e);
    }
  }
  return out;
}

/** Splits a merged list into each node's errors and the errors of the whole graph. */
export function splitErrors(errors: readonly ValidationError[]): {
  byNode: Map<string, ValidationError[]>;
  graph: ValidationError[];
} {
  const byNode = new Map<string, ValidationError[]>();
  const graph: ValidationError[] = [];
  for (const e of errors) {
    if (e.nodeId) {
      const list = byNode.get(e.nodeId) ?? [];
      list.push(e);
      byNode.set(e.nodeId, list);
    } else graph.push(e);
  }
  return { byNode, graph };
}

const isValidationError = (v: unknown): v is ValidationError =>
  typeof v === 'object' &&
  v !== null &&
  typeof (v as ValidationError).message === 'string' &&
  ((v as ValidationError).nodeId === null || typeof (v as ValidationError).nodeId === 'string');

/**
 * The request errors a rejected compile leaves: the array of a rejection with one; for any other
 * rejection (the shell's argument or state texts, or an array that is no list of errors) none,
 * after a console line.
 */
export function errorsOfRejection(reason: unknown): ValidationError[] {
  if (Array.isArray(reason) && reason.every(isValidationError)) {
    return reason.map((e) => ({ nodeId: e.nodeId, message: e.message }));
  }
  console.error('recompile_node_graph failed:', reason);
  return [];
}

export interface CompileRequests {
  /** The errors of the latest request that has settled for the shown graph. */
  requestErrors: Accessor<ValidationError[]>;
  /** True while any request for the shown graph is in flight. */
  compiling: Accessor<boolean>;
  /** Schedules a request for `graph` after the delay, replacing one still waiting. */
  schedule(graph: NodeGraph): void;
  /** Starts over for another graph: empty request errors, nothing pending or counted. */
  reset(): void;
  /** Sends a request still waiting at once (the editor leaving); nothing more is tracked. */
  dispose(): void;
}

/**
 * Compile requests of the graph an editor shows. Requests may overlap; only the answer of the
 * latest one sent is applied, so an older answer that arrives last never replaces a newer one,
 * and "compiling" stays on until every request sent for the graph has settled.
 */
export function createCompileRequests(
  send: (graph: NodeGraph) => Promise<unknown>,
  timers: { set: (fn: () => void, ms: number) => unknown; clear: (handle: unknown) => void } = {
    set: (fn, ms) => setTimeout(fn, ms),
    clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  },
): CompileRequests {
  const [requestErrors, setRequestErrors] = createSignal<ValidationError[]>([]);
  const [inFlight, setInFlight] = createSignal(0);
  let pending: { timer: unknown; graph: NodeGraph } | undefined;
  let generation = 0; // a new graph: answers of the old one are ignored
  let latest = 0; // number of the latest request sent

  const fire = (graph: NodeGraph) => {
    const gen = generation;
    const number = ++latest;
    setInFlight((n) => n + 1);
    const settle = (errors: ValidationError[]) => {
      if (gen !== generation) return;
      setInFlight((n) => n - 1);
      if (number === latest) setRequestErrors(errors);
    };
    let request: Promise<unknown>;
    try {
      request = send(graph);
    } catch (e) {
      request = Promise.reject(e);
    }
    request.then(
      () => settle([]),
      (reason) => settle(errorsOfRejection(reason)),
    );
  };

  const cancelPending = () => {
    if (pending) timers.clear(pending.timer);
    pending = undefined;
  };

  return {
    requestErrors,
    compiling: () => inFlight() > 0,
    schedule(graph) {
      cancelPending();
      const entry = {
        graph,
        timer: timers.set(() => {
          pending = undefined;
          fire(entry.graph);
        }, COMPILE_DELAY_MS),
      };
      pending = entry;
    },
    reset() {
      cancelPending();
      generation++;
      setInFlight(0);
      setRequestErrors([]);
    },
    dispose() {
      if (pending) {
        const { graph } = pending;
        cancelPending();
        fire(graph);
      }
      generation++;
    },
  };
}
