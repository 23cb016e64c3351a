import { ChevronDown, Cloud, CloudOff, Cog, LoaderCircle, Share2, User } from 'lucide-solid';
import { Match, Show, Switch } from 'solid-js';
import { cutTooltip, shownName } from '../model/shownName';
import { mirror } from '../store/mirror';
import { openAccessPanel, openAccountPanel, openSettingsPanel } from '../store/panels';
import { openDocsSignal } from '../store/projectDocs';
import { activeProjectEntry, openProjectsPanel } from '../store/projectList';

function SyncIcon() {
  const status = () => openDocsSignal()?.status() ?? 'offline';
  return (
    <Switch fallback={<CloudOff size={12} />}>
      <Match when={status() === 'online'}>
        <Cloud size={12} />
      </Match>
      <Match when={status() === 'connecting'}>
        <LoaderCircle class="topbar__spin" size={12} />
      </Match>
    </Switch>
  );
}

export function TopBar() {
  return (
    <header class="topbar">
      <div class="topbar__left">
        <span class="topbar__logo">Velto</span>
      </div>
      <button type="button" class="topbar__project" title="Switch project" onClick={openProjectsPanel}>
        <Show when={activeProjectEntry()?.backendProjectId}>
          <SyncIcon />
        </Show>
        <span class="topbar__project-name" title={cutTooltip(mirror.project.name)}>
          {shownName(mirror.project.name)}
        </span>
        <ChevronDown size={12} />
      </button>
      <div class="topbar__right">
        <button type="button" class="ui-icon-btn topbar__btn" title="Make online / manage access" onClick={openAccessPanel}>
          <Share2 size={14} />
        </button>
        <button type="button" class="ui-icon-btn topbar__btn" title="Account" onClick={openAccountPanel}>
          <User size={14} />
        </button>
        <button type="button" class="ui-icon-btn topbar__btn" title="Settings" onClick={openSettingsPanel}>
          <Cog size={14} />
        </button>
      </div>
    </header>
  );
}
