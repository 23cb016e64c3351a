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
import { ViewBoundary } from './ViewBoundary';

// The page chosen in the navigation. Each view is drawn inside its own boundary: one that fails to
// draw leaves the others working. A page without views of its own (Color, Mixing, Deliver) paints
// its area, so that the engine's last picture under the transparent page stays hidden.
export function Middle() {
  return (
    <main class="middle">
      <Switch fallback={<div class="middle__blank" />}>
        <Match when={editorState.activePage === 'media'}>
          <div class="middle__row">
            <ViewBoundary name="media">
              <MediaPanel />
            </ViewBoundary>
            <div class="preview-column">
              <ViewBoundary name="preview">
                <PreviewContainer />
              </ViewBoundary>
              <ViewBoundary name="source transport">
                <SourceTransport />
              </ViewBoundary>
            </div>
            <ViewBoundary name="library">
              <LibraryPanel />
            </ViewBoundary>
          </div>
        </Match>
        <Match when={editorState.activePage === 'edit'}>
          <div class="middle__row">
            <ViewBoundary name="library">
              <LibraryPanel />
            </ViewBoundary>
            <div class="preview-column">
              <ViewBoundary name="preview">
                <PreviewContainer />
              </ViewBoundary>
              <ViewBoundary name="transport">
                <PlaybackTransport />
              </ViewBoundary>
            </div>
            <ViewBoundary name="properties">
              <PropertiesPanel />
            </ViewBoundary>
          </div>
          <ViewBoundary name="timeline" class="timeline">
            <TimelineView />
          </ViewBoundary>
        </Match>
        <Match when={editorState.activePage === 'vezovi'}>
          <ViewBoundary name="node graph">
            <NodeGraphEditor />
          </ViewBoundary>
        </Match>
      </Switch>
    </main>
  );
}
