// BackendConfig: the projects of this machine, kept under "velto_backend_config". One entry is
// active; its id names the documents that are open.

import { createSignal } from 'solid-js';
import { createStore, produce } from 'solid-js/store';
import { editorKey } from './editorState';
import { setPendingProjectName } from './pendingName';
import { isRecord, readJson, removeKey, writeJson } from './storage';

export const BACKEND_CONFIG_KEY = 'velto_backend_config';
export const LOCAL_DOC_NAME = 'velto-local';
export const DEFAULT_PROJECT_NAME = 'Untitled Project';

export interface ProjectEntry {
  id: string;
  name: string;
  backendProjectId: string | null;
}

export interface BackendConfig {
  projects: ProjectEntry[];
  activeProjectId: string | null;
  [other: string]: unknown;
}

export const docNameOf = (id: string | null) => (id === null ? LOCAL_DOC_NAME : 'project-' + id);

/**
 * Lays the stored object over the defaults. Entries without a text id are dropped, and an
 * active id that names no entry counts as none, so the page never opens documents of a project
 * it cannot list or delete.
 */
export function sanitizeBackendConfig(stored: unknown): BackendConfig {
  const out: BackendConfig = { projects: [], activeProjectId: null };
  if (!isRecord(stored)) return out;
  Object.assign(out, stored);
  const list = Array.isArray(stored.projects) ? stored.projects : [];
  out.projects = list
    .filter((e): e is Record<string, unknown> => isRecord(e) && typeof e.id === 'string')
    .map((e) => ({
      ...e,
      id: e.id as string,
      name: typeof e.name === 'string' ? e.name : DEFAULT_PROJECT_NAME,
      backendProjectId: typeof e.backendProjectId === 'string' ? e.backendProjectId : null,
    }));
  const active = stored.activeProjectId;
  out.activeProjectId =
    typeof active === 'string' && out.projects.some((p) => p.id === active) ? active : null;
  return out;
}

export const [backendConfig, setBackendConfig] = createStore<BackendConfig>(
  sanitizeBackendConfig(readJson(BACKEND_CONFIG_KEY)),
);

function save(): void {
  writeJson(BACKEND_CONFIG_KEY, backendConfig);
}

/** The name of the open documents; reactive. */
export const currentDocName = () => docNameOf(backendConfig.activeProjectId);

export const activeProjectEntry = (): ProjectEntry | undefined =>
  backendConfig.projects.find((p) => p.id === backendConfig.activeProjectId);

/** The documents of projects created by this page that have not been opened yet. */
const unopened = new Set<string>();

/** Whether `docName` names a project this page created and has not opened before (true once). */
export function takeFirstOpening(docName: string): boolean {
  return unopened.delete(docName);
}

export function createLocalProject(name: string): string {
  const id = crypto.randomUUID();
  unopened.add(docNameOf(id));
  setBackendConfig(
    produce((c) => {
      c.projects.push({ id, name, backendProjectId: null });
      c.activeProjectId = id;
    }),
  );
  save();
  return id;
}

/**
 * The Projects panel's "Create": the typed name, trimmed, becomes the pending name that the new
 * documents' initialisation takes, and the new project opens. Blank text creates nothing; gives
 * whether a project was created.
 */
export function createNamedProject(typed: string): boolean {
  const name = typed.trim();
  if (!name) return false;
  setPendingProjectName(name);
  createLocalProject(name);
  return true;
}

export function setActiveProject(id: string): void {
  setBackendConfig('activeProjectId', id);
  save();
}

export function setBackendProjectId(id: string, cloudId: string | null): void {
  setBackendConfig('projects', (p) => p.id === id, 'backendProjectId', cloudId);
  save();
}

function deleteDatabase(name: string): void {
  try {
    const req = indexedDB.deleteDatabase(name);
    req.onerror = () => console.error(`could not delete IndexedDB database ${name}:`, req.error);
  } catch (e) {
    console.error(`could not delete IndexedDB database ${name}:`, e);
  }
}

/**
 * Removes the entry and everything this machine keeps of it: both document databases and the
 * editor state. The delete requests wait until the open documents have closed their databases.
 */
export function deleteLocalProject(id: string): void {
  const wasActive = backendConfig.activeProjectId === id;
  setBackendConfig('projects', (list) => list.filter((p) => p.id !== id));
  const docName = docNameOf(id);
  deleteDatabase(docName);
  deleteDatabase(docName + ':local');
  removeKey(editorKey(docName));
  if (wasActive) setBackendConfig('activeProjectId', null);
  save();
  if (wasActive) {
    const first = backendConfig.projects[0];
    if (first) setActiveProject(first.id);
    else createLocalProject(DEFAULT_PROJECT_NAME);
  }
}

/** Makes sure a project is active: the first start creates "Untitled Project". */
export function ensureActiveProject(): void {
  if (backendConfig.activeProjectId === null) createLocalProject(DEFAULT_PROJECT_NAME);
}

const [projectsPanelOpen, setProjectsPanelOpen] = createSignal(false);
export { projectsPanelOpen };
export const openProjectsPanel = () => setProjectsPanelOpen(true);
export const closeProjectsPanel = () => setProjectsPanelOpen(false);
