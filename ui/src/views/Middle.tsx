import { Match, Switch } from 'solid-js';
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
            <div class="preview-column">
              <PreviewContainer />
            </div>
          </div>
        </Match>
        <Match when={editorState.activePage === 'edit'}>
          <div class="middle__row">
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
