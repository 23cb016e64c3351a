import { Match, Switch } from 'solid-js';
import { LibraryPanel } from '../library/LibraryPanel';
import { MediaPanel } from '../media/MediaPanel';
import { SourceTransport } from '../sourcePreview/SourceTransport';
import { editorState } from '../store/editorState';
import { PreviewContainer } from './PreviewContainer';

// The page chosen in the navigation. The panels around the preview join as they are built.
export function Middle() {
  return (
    <main class="middle">
      <Switch>
        <Match when={editorState.activePage === 'media'}>
          <div class="middle__row">
            <MediaPanel />
            <div class="preview-column">
              <PreviewContainer />
              <SourceTransport />
            </div>
            <LibraryPanel />
          </div>
        </Match>
        <Match when={editorState.activePage === 'edit'}>
          <div class="middle__row">
            <LibraryPanel />
            <div class="preview-column">
              <PreviewContainer />
            </div>
          </div>
        </Match>
      </Switch>
    </main>
  );
}
