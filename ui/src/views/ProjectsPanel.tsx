import { Cloud, Trash2 } from 'lucide-solid';
import { createSignal, For, Show } from 'solid-js';
import {
  backendConfig,
  closeProjectsPanel,
  createNamedProject,
  deleteLocalProject,
  projectsPanelOpen,
  setActiveProject,
} from '../store/projectList';
import { cutTooltip, shownName } from '../model/shownName';
import { OverlayPanel } from './OverlayPanel';

export function ProjectsPanel() {
  const [name, setName] = createSignal('');

  const create = () => {
    if (createNamedProject(name())) setName('');
  };

  const remove = (id: string, entryName: string) => {
    if (window.confirm(`Delete "${shownName(entryName)}"? This can't be undone.`)) deleteLocalProject(id);
  };

  return (
    <OverlayPanel
      open={projectsPanelOpen()}
      onClose={closeProjectsPanel}
      title="Projects"
      icon={<Cloud size={14} />}
      width={320}
    >
      <div class="projects__list">
        <For each={backendConfig.projects}>
          {(entry) => {
            const active = () => entry.id === backendConfig.activeProjectId;
            return (
              <div class={'projects__project' + (active() ? ' active' : '')}>
                <div class="projects__project-name">
                  <Show when={entry.backendProjectId}>
                    <Cloud size={11} />
                  </Show>
                  <span title={cutTooltip(entry.name)}>{shownName(entry.name)}</span>
                </div>
                <div class="projects__project-actions">
                  <Show
                    when={active()}
                    fallback={
                      <button
                        type="button"
                        class="projects__btn-secondary"
                        onClick={() => setActiveProject(entry.id)}
                      >
                        Use this project
                      </button>
                    }
                  >
                    <span class="projects__badge">Active</span>
                  </Show>
                  <button
                    type="button"
                    class="ui-icon-btn projects__icon-btn projects__icon-btn--danger"
                    title="Delete project"
                    onClick={() => remove(entry.id, entry.name)}
                  >
                    <Trash2 size={13} />
                  </button>
                </div>
              </div>
            );
          }}
        </For>
      </div>
      <div class="projects__row">
        <input
          class="ui-text-input"
          type="text"
          placeholder="New project name"
          value={name()}
          onInput={(e) => setName(e.currentTarget.value)}
        />
        <button type="button" class="ui-btn-primary" disabled={!name().trim()} onClick={create}>
          Create
        </button>
      </div>
    </OverlayPanel>
  );
}
