import { Check, Moon, Settings, Sun } from 'lucide-solid';
import { For, Show } from 'solid-js';
import { actions } from '../store/actions';
import { mirror } from '../store/mirror';
import { closeSettingsPanel, settingsPanelOpen } from '../store/panels';
import { BUDGET_MAX, BUDGET_MIN, settings, type Theme } from '../store/settings';
import { OverlayPanel } from './OverlayPanel';
import { parseProjectField, PROJECT_FIELDS, type ProjectField } from './settingsFields';

const THEMES: ReadonlyArray<{ theme: Theme; label: string; icon: typeof Moon }> = [
  { theme: 'dark', label: 'Dark', icon: Moon },
  { theme: 'light', label: 'Light', icon: Sun },
];

function ProjectNumberField(props: { field: ProjectField }) {
  const current = () => mirror.project[props.field.key];
  const onChange = (input: HTMLInputElement) => {
    const value = parseProjectField(props.field, input.value, input.validity.badInput);
    if (value === null) {
      input.value = String(current());
      return;
    }
    input.value = String(value);
    if (props.field.key === 'fps') actions.project.setFps(value);
    else if (props.field.key === 'width') actions.project.setResolution(value, mirror.project.height);
    else actions.project.setResolution(mirror.project.width, value);
  };
  return (
    <label class="settings__field">
      <span>{props.field.label}</span>
      <input
        class="ui-text-input settings__number-input"
        type="number"
        min={props.field.min}
        max={props.field.max}
        step={props.field.step}
        value={current()}
        onChange={(e) => onChange(e.currentTarget)}
      />
    </label>
  );
}

export function SettingsPanel() {
  return (
    <OverlayPanel
      open={settingsPanelOpen()}
      onClose={closeSettingsPanel}
      title="Settings"
      icon={<Settings size={14} />}
      width={260}
    >
      <div class="ui-section-title">Project</div>
      <div class="settings__project-grid">
        <For each={PROJECT_FIELDS}>{(field) => <ProjectNumberField field={field} />}</For>
      </div>
      <p class="settings__cache-hint">
        The project canvas every clip's transform is fit against (see the Properties panel's Scale)
        and the timeline's frame rate. Existing clips keep their transform values, so resizing the
        canvas can change how they're framed.
      </p>
      <div class="ui-section-title settings__section-spaced">Theme</div>
      <div class="settings__themes">
        <For each={THEMES}>
          {(t) => (
            <button
              type="button"
              class={'settings__theme' + (settings.theme === t.theme ? ' active' : '')}
              onClick={() => actions.param.setTheme(t.theme)}
            >
              <t.icon size={14} />
              <span>{t.label}</span>
              <Show when={settings.theme === t.theme}>
                <Check class="settings__theme-check" size={14} />
              </Show>
            </button>
          )}
        </For>
      </div>
      <div class="ui-section-title settings__section-spaced">Frame cache</div>
      <div class="settings__cache">
        <input
          class="settings__cache-slider"
          type="range"
          min={BUDGET_MIN}
          max={BUDGET_MAX}
          step={64}
          value={settings.frameCacheBudgetMb}
          onInput={(e) => actions.param.setFrameCacheBudgetMb(Number(e.currentTarget.value))}
        />
        <span class="settings__cache-value">{settings.frameCacheBudgetMb} MB</span>
      </div>
      <p class="settings__cache-hint">
        How much memory the engine may use to keep recently-decoded video frames around, so
        scrubbing back to an already-visited position (e.g. near a cut point) doesn't redecode it.
        Shared across every clip in the project, not per clip.
      </p>
    </OverlayPanel>
  );
}
