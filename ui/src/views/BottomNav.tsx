import { For, Show } from 'solid-js';
import { Dynamic } from 'solid-js/web';
import { actions } from '../store/actions';
import { editorState } from '../store/editorState';
import { GROUP_STARTS, PAGES } from './pages';

export function BottomNav() {
  return (
    <nav class="bottom-nav">
      <For each={PAGES}>
        {(page) => (
          <>
            <Show when={GROUP_STARTS.has(page.id)}>
              <div class="bottom-nav__sep" />
            </Show>
            <button
              type="button"
              class={'bottom-nav__item' + (editorState.activePage === page.id ? ' active' : '')}
              onClick={() => actions.editor.setActivePage(page.id)}
            >
              <Dynamic component={page.icon} class="bottom-nav__icon" size={16} />
              <span class="bottom-nav__label">{page.label}</span>
            </button>
          </>
        )}
      </For>
    </nav>
  );
}
