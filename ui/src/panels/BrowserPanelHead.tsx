import { Film, Search } from 'lucide-solid';
import type { JSX } from 'solid-js';

/** A browser panel's title with the count of what it shows, and its action buttons at the right. */
export function BrowserPanelHeader(props: { title: string; count: number; children: JSX.Element }) {
  return (
    <div class="browser-panel__header">
      <div class="browser-panel__title">
        <Film size={14} />
        <span>{props.title}</span>
        <span class="browser-panel__count">{props.count}</span>
      </div>
      <div class="browser-panel__actions">{props.children}</div>
    </div>
  );
}

/** A browser panel's search field; `onInput` gets every typed text. */
export function BrowserPanelSearch(props: { placeholder: string; value: string; onInput: (text: string) => void }) {
  return (
    <label class="browser-panel__search">
      <Search size={12} />
      <input
        type="text"
        placeholder={props.placeholder}
        value={props.value}
        onInput={(e) => props.onInput(e.currentTarget.value)}
      />
    </label>
  );
}
