// Short confirmations shown at the bottom of the window.

import { createSignal } from 'solid-js';

export interface Toast {
  id: number;
  message: string;
}

let counter = 0;
const [list, setList] = createSignal<Toast[]>([]);
export const toasts = list;

export function showToast(message: string, durationMs = 2200): void {
  const id = counter++;
  setList((l) => [...l, { id, message }]);
  setTimeout(() => setList((l) => l.filter((t) => t.id !== id)), durationMs);
}
