// Short messages shown at the bottom of the window: confirmations, and warnings of something the
// user asked for that was not done in full.

import { createSignal } from 'solid-js';

export type ToastKind = 'done' | 'warning';

export interface Toast {
  id: number;
  message: string;
  kind: ToastKind;
}

let counter = 0;
const [list, setList] = createSignal<Toast[]>([]);
export const toasts = list;

export function showToast(message: string, durationMs = 2200, kind: ToastKind = 'done'): void {
  const id = counter++;
  setList((l) => [...l, { id, message, kind }]);
  setTimeout(() => setList((l) => l.filter((t) => t.id !== id)), durationMs);
}
