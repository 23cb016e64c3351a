// The page-wide list of running background jobs, shown by BackgroundTaskPopup.

import { createSignal } from 'solid-js';

export interface BackgroundTask {
  id: number;
  label: string;
}

let nextId = 0;
const [tasks, setTasks] = createSignal<BackgroundTask[]>([]);
export const backgroundTasks = tasks;

/** Appends an entry; the returned function removes exactly that entry. */
export function addBackgroundTask(label: string): () => void {
  const id = nextId++;
  setTasks((list) => [...list, { id, label }]);
  return () => setTasks((list) => list.filter((t) => t.id !== id));
}

/** Shows `label` while `job` runs; gives the job's result or failure. */
export async function runBackgroundTask<T>(label: string, job: () => Promise<T>): Promise<T> {
  const remove = addBackgroundTask(label);
  try {
    return await job();
  } finally {
    remove();
  }
}

/** The popup's text: the first label, then " (+N more)" for N further entries. */
export function backgroundTaskLabel(list: readonly BackgroundTask[]): string {
  if (list.length === 0) return '';
  const more = list.length - 1;
  return more > 0 ? `${list[0]!.label} (+${more} more)` : list[0]!.label;
}
