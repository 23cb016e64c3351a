// Start of the page: make sure a project is active, open its documents, load the editor state
// and the settings, then wait for the engine and mount.

import './styles/app.css';
import { render } from 'solid-js/web';
import { waitForBackendReady } from './engine/commands';
import { switchEditorState } from './store/editorState';
import { openDocs } from './store/projectDocs';
import { currentDocName, ensureActiveProject } from './store/projectList';
import './store/playback';
import './store/settings';
import { AppFrame } from './views/AppFrame';
import { ProjectProvider } from './views/ProjectProvider';

ensureActiveProject();
openDocs(currentDocName());
switchEditorState(currentDocName());

function mount(): void {
  const root = document.getElementById('root');
  if (root) {
    render(
      () => (
        <ProjectProvider>
          <AppFrame />
        </ProjectProvider>
      ),
      root,
    );
  }
  const splash = document.getElementById('splash');
  if (splash) {
    splash.addEventListener('transitionend', () => splash.remove(), { once: true });
    splash.classList.add('splash--hide');
  }
}

waitForBackendReady()
  .catch((e: unknown) => console.error('wait_for_backend_ready failed, mounting anyway:', e))
  .then(mount);
