// Start of the page: make sure a project is active, load the sign-in, open the project's
// documents, load the editor state and the settings, take a sign-in link the program was started
// with, then wait for the engine and mount.

import './styles/app.css';
import { render } from 'solid-js/web';
import { loadAuthState } from './account/authStore';
import { invoke, listen } from './bridge';
import { waitForBackendReady } from './engine/commands';
import { accountActions } from './store/actions/account';
import { switchEditorState } from './store/editorState';
import { openDocs } from './store/projectDocs';
import { currentDocName, ensureActiveProject } from './store/projectList';
import './store/playback';
import './store/settings';
import { AppFrame } from './views/AppFrame';
import { startLayoutProbe } from './layoutProbe';
import { startPointerStandIn } from './pointerStandIn';
import { ProjectProvider } from './views/ProjectProvider';

ensureActiveProject();
startLayoutProbe();
startPointerStandIn();
void loadAuthState();
openDocs(currentDocName());
switchEditorState(currentDocName());
invoke('plugin:deep-link|get_current')
  .then((urls) => accountActions.handleAuthCallback(urls))
  .catch(() => {
    // No start links: nothing to take.
  });
listen('deep-link://new-url', (urls) => void accountActions.handleAuthCallback(urls));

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
