import { beforeEach, describe, expect, it, vi } from 'vitest';
import { editorKey } from '../../src/store/editorState';
import { PENDING_NAME_KEY } from '../../src/store/pendingName';
import {
  backendConfig,
  BACKEND_CONFIG_KEY,
  createLocalProject,
  createNamedProject,
  currentDocName,
  deleteLocalProject,
  ensureActiveProject,
  sanitizeBackendConfig,
  setActiveProject,
  setBackendConfig,
} from '../../src/store/projectList';

const dbNames = async () => (await indexedDB.databases()).map((d) => d.name).sort();

function makeDb(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(name);
    req.onsuccess = () => {
      req.result.close();
      resolve();
    };
    req.onerror = () => reject(req.error);
  });
}

const settle = () => new Promise((r) => setTimeout(r, 20));

describe('stored project list', () => {
  it.each([
    ['absent', null, { projects: [], activeProjectId: null }],
    ['not an object', 'x', { projects: [], activeProjectId: null }],
    [
      'entries kept, broken ones dropped',
      { projects: [{ id: 'a', name: 'A', backendProjectId: 'c' }, { name: 'no id' }, 3], activeProjectId: 'a' },
      { projects: [{ id: 'a', name: 'A', backendProjectId: 'c' }], activeProjectId: 'a' },
    ],
    [
      'active id naming no entry',
      { projects: [{ id: 'a', name: 'A' }], activeProjectId: 'gone' },
      { projects: [{ id: 'a', name: 'A', backendProjectId: null }], activeProjectId: null },
    ],
    ['projects not an array', { projects: {}, activeProjectId: 'a' }, { projects: [], activeProjectId: null }],
  ])('%s', (_name, stored, expected) => {
    expect(sanitizeBackendConfig(stored)).toEqual(expected);
  });
});

describe('project list operations', () => {
  beforeEach(() => {
    localStorage.clear();
    setBackendConfig({ projects: [], activeProjectId: null });
  });

  it('the first start creates and opens "Untitled Project"', () => {
    expect(currentDocName()).toBe('velto-local');
    ensureActiveProject();
    const [entry] = backendConfig.projects;
    expect(entry).toMatchObject({ name: 'Untitled Project', backendProjectId: null });
    expect(currentDocName()).toBe('project-' + entry!.id);
    expect(JSON.parse(localStorage.getItem(BACKEND_CONFIG_KEY)!)).toEqual({
      projects: [{ id: entry!.id, name: 'Untitled Project', backendProjectId: null }],
      activeProjectId: entry!.id,
    });
    ensureActiveProject();
    expect(backendConfig.projects).toHaveLength(1);
  });

  it.each([
    ['empty storage', null, ['Untitled Project'], 'Untitled Project'],
    ['entries but none active', { projects: [{ id: 'a', name: 'A' }], activeProjectId: null }, ['A', 'Untitled Project'], 'Untitled Project'],
    ['active id of no entry', { projects: [{ id: 'a', name: 'A' }], activeProjectId: 'gone' }, ['A', 'Untitled Project'], 'Untitled Project'],
    ['an active entry', { projects: [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }], activeProjectId: 'b' }, ['A', 'B'], 'B'],
  ])('at start, %s', (_name, stored, names, activeName) => {
    setBackendConfig(sanitizeBackendConfig(stored));
    ensureActiveProject();
    expect(backendConfig.projects.map((p) => p.name)).toEqual(names);
    expect(backendConfig.projects.find((p) => p.id === backendConfig.activeProjectId)?.name).toBe(activeName);
  });

  it.each([
    ['  Demo Cut  ', 'Demo Cut'],
    ['Plain', 'Plain'],
    ['   ', null],
    ['', null],
  ])('creating from the panel with %j', (typed, stored) => {
    sessionStorage.clear();
    const before = backendConfig.projects.length;
    expect(createNamedProject(typed)).toBe(stored !== null);
    expect(sessionStorage.getItem(PENDING_NAME_KEY)).toBe(stored);
    if (stored === null) {
      expect(backendConfig.projects).toHaveLength(before);
      return;
    }
    const entry = backendConfig.projects.at(-1)!;
    expect(entry.name).toBe(stored);
    expect(backendConfig.activeProjectId).toBe(entry.id);
  });

  it('deleting the active project removes both databases and its editor state, then opens the first left', async () => {
    const a = createLocalProject('A');
    const b = createLocalProject('B');
    for (const id of [a, b]) {
      await makeDb('project-' + id);
      await makeDb('project-' + id + ':local');
      localStorage.setItem(editorKey('project-' + id), '{}');
    }
    deleteLocalProject(b);
    expect(backendConfig.projects.map((p) => p.id)).toEqual([a]);
    expect(backendConfig.activeProjectId).toBe(a);
    // The deletions finish in their own time (later on a busy machine): wait for them.
    await vi.waitFor(async () => expect(await dbNames()).toEqual(['project-' + a, 'project-' + a + ':local'].sort()), {
      timeout: 60_000,
    });
    expect(localStorage.getItem(editorKey('project-' + b))).toBeNull();
    expect(localStorage.getItem(editorKey('project-' + a))).toBe('{}');
    deleteLocalProject(a);
    await settle();
  });

  it('deleting an inactive project leaves the open one alone', () => {
    const a = createLocalProject('A');
    const b = createLocalProject('B');
    setActiveProject(a);
    deleteLocalProject(b);
    expect(backendConfig.activeProjectId).toBe(a);
    expect(backendConfig.projects.map((p) => p.name)).toEqual(['A']);
  });

  it('deleting the only project creates a new "Untitled Project"', () => {
    const a = createLocalProject('A');
    deleteLocalProject(a);
    expect(backendConfig.projects).toHaveLength(1);
    expect(backendConfig.projects[0]).toMatchObject({ name: 'Untitled Project' });
    expect(backendConfig.activeProjectId).toBe(backendConfig.projects[0]!.id);
  });
});
