import { LoaderCircle } from 'lucide-solid';
import { Show } from 'solid-js';
import { backgroundTaskLabel, backgroundTasks } from '../store/backgroundTasks';

export function BackgroundTaskPopup() {
  return (
    <Show when={backgroundTasks().length > 0}>
      <div class="sync-task-popup">
        <LoaderCircle class="sync-task-popup__spin" size={13} />
        <span>{backgroundTaskLabel(backgroundTasks())}</span>
      </div>
    </Show>
  );
}
