// CompileErrorStore: the errors of each graph's last `node-graph-compiled` event, by graph id; an
// empty list means the graph compiled. Lives as long as the page; each event replaces its graph's
// list whole.

import { createStore } from 'solid-js/store';
import { listen } from '../bridge';
import type { ValidationError } from '../model/types';
import { isRecord } from './storage';

export const [compileErrors, setCompileErrors] = createStore<Record<string, ValidationError[]>>({});

const readError = (v: unknown): ValidationError | null =>
  isRecord(v) && typeof v.message === 'string' && (v.nodeId === null || v.nodeId === undefined || typeof v.nodeId === 'string')
    ? { nodeId: typeof v.nodeId === 'string' ? v.nodeId : null, message: v.message }
    : null;

/** Applies one `node-graph-compiled` payload; a payload of the wrong shape is dropped. */
export function acceptCompiled(payload: unknown): boolean {
  if (!isRecord(payload) || typeof payload.graphId !== 'string' || !Array.isArray(payload.errors)) return false;
  const errors = payload.errors.map(readError);
  if (errors.some((e) => e === null)) return false;
  setCompileErrors(payload.graphId, errors as ValidationError[]);
  return true;
}

try {
  listen('node-graph-compiled', acceptCompiled);
} catch {
  // Without events the store stays empty.
}
