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
