import { CircleCheck, TriangleAlert } from 'lucide-solid';
import { For } from 'solid-js';
import { toasts } from '../store/toasts';

export function ToastHost() {
  return (
    <div class="toast-host">
      <For each={toasts()}>
        {(t) => (
          <div class="toast" classList={{ 'toast--warning': t.kind === 'warning' }}>
            {t.kind === 'warning' ? (
              <TriangleAlert class="toast__icon" size={14} />
            ) : (
              <CircleCheck class="toast__icon" size={14} />
            )}
            <span>{t.message}</span>
          </div>
        )}
      </For>
    </div>
  );
}
