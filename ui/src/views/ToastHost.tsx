import { CircleCheck } from 'lucide-solid';
import { For } from 'solid-js';
import { toasts } from '../store/toasts';

export function ToastHost() {
  return (
    <div class="toast-host">
      <For each={toasts()}>
        {(t) => (
          <div class="toast">
            <CircleCheck class="toast__icon" size={14} />
            <span>{t.message}</span>
          </div>
        )}
      </For>
    </div>
  );
}
