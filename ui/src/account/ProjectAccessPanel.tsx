import { Cloud } from 'lucide-solid';
import { For, Match, Show, Switch } from 'solid-js';
import { cutTooltip, shownName, textOf } from '../model/shownName';
import { cloudActions } from '../store/actions/cloud';
import { accessPanelOpen, closeAccessPanel, openAccountPanel } from '../store/panels';
import { activeProjectEntry } from '../store/projectList';
import { OverlayPanel } from '../views/OverlayPanel';
import {
  accessBusy,
  accessError,
  collaboratorEmail,
  members,
  membersLoading,
  setCollaboratorEmail,
} from './accessState';
import { authUser } from './authStore';
import { followMemberList } from './followMemberList';
import './account.css';

/** A member's name or e-mail, cut as every shown name is, whole in the tooltip. */
function MemberText(props: { class: string; text: unknown }) {
  return (
    <span class={props.class} title={cutTooltip(textOf(props.text))}>
      {shownName(textOf(props.text))}
    </span>
  );
}

export function ProjectAccessPanel() {
  const cloudId = () => activeProjectEntry()?.backendProjectId ?? null;

  followMemberList();

  const submit = (e: SubmitEvent) => {
    e.preventDefault();
    void cloudActions.addCollaborator();
  };

  return (
    <OverlayPanel
      open={accessPanelOpen()}
      onClose={closeAccessPanel}
      title={activeProjectEntry()?.name ?? 'Project'}
      icon={<Cloud size={14} />}
      width={320}
    >
      <Show when={accessError()}>
        <div class="ui-error-banner">{accessError()}</div>
      </Show>
      <Switch>
        <Match when={!authUser()}>
          <div class="projectaccess__gate">
            <p>Log in to make this project online.</p>
            <button type="button" class="ui-btn-primary projectaccess__btn-primary" onClick={openAccountPanel}>
              Log in
            </button>
          </div>
        </Match>
        <Match when={!cloudId()}>
          <div class="projectaccess__gate">
            <p>This project is local-only. Make it online to sync it across devices and invite collaborators.</p>
            <button
              type="button"
              class="ui-btn-primary projectaccess__btn-primary"
              disabled={accessBusy()}
              onClick={() => void cloudActions.makeOnline()}
            >
              Make Online
            </button>
          </div>
        </Match>
        <Match when={true}>
          <div class="ui-section-title">Who has access</div>
          <div class="projectaccess__members">
            <For each={members()}>
              {(m) => (
                <div class="projectaccess__member">
                  <MemberText class="projectaccess__member-name" text={m.name} />
                  <MemberText class="projectaccess__member-email" text={m.email} />
                  <span class={`projectaccess__badge projectaccess__badge--${m.role}`}>{m.role}</span>
                </div>
              )}
            </For>
            <Show when={membersLoading()}>
              <div class="projectaccess__empty">Loading…</div>
            </Show>
          </div>
          <form class="projectaccess__row" onSubmit={submit}>
            <input
              class="ui-text-input"
              type="email"
              placeholder="Add by email"
              value={collaboratorEmail()}
              onInput={(e) => setCollaboratorEmail(e.currentTarget.value)}
            />
            <button
              type="submit"
              class="ui-btn-primary projectaccess__btn-primary"
              disabled={accessBusy() || !collaboratorEmail().trim()}
            >
              Add
            </button>
          </form>
        </Match>
      </Switch>
    </OverlayPanel>
  );
}
