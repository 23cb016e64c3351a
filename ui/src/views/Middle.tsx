import { Match, Switch } from 'solid-js';
import { LibraryPanel } from '../library/LibraryPanel';
import { MediaPanel } from '../media/MediaPanel';
import { SourceTransport } from '../sourcePreview/SourceTransport';
import { editorState } from '../store/editorState';
import { NodeGraphEditor } from '../nodeEditor/NodeGraphEditor';
import { PropertiesPanel } from '../properties/PropertiesPanel';
import { PlaybackTransport } from '../timeline/PlaybackTransport';
import { TimelineView } from '../timeline/TimelineView';
import { PreviewContainer } from './PreviewContainer';

// The page chosen in the navigation. A page without views of its own (Color, Mixing, Deliver)
// paints its area, so that the engine's last picture under the transparent page stays hidden.
export function Middle() {
  return (
    <main class="middle">
      <Switch fallback={<div class="middle__blank" />}>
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
              <PlaybackTransport />
            </div>
            <PropertiesPanel />
          </div>
          <TimelineView />
        </Match>
        <Match when={editorState.activePage === 'vezovi'}>
          <NodeGraphEditor />
        </Match>
      </Switch>
    </main>
  );
}
