import { LogOut } from 'lucide-solid';
import { For, Show } from 'solid-js';
import { cutTooltip, shownName, textOf } from '../model/shownName';
import { accountActions } from '../store/actions/account';
import { accountPanelOpen, closeAccountPanel } from '../store/panels';
import { OverlayPanel } from '../views/OverlayPanel';
import {
  accountBusy,
  accountEmail,
  accountError,
  accountMode,
  accountName,
  accountPassword,
  setAccountEmail,
  setAccountMode,
  setAccountName,
  setAccountPassword,
} from './accountPanelState';
import { authUser } from './authStore';
import { PROVIDERS } from './cloudApi';
import { ProviderLogo } from './ProviderLogo';
import './account.css';

function SignedIn() {
  const name = () => textOf(authUser()?.name);
  const email = () => textOf(authUser()?.email);
  return (
    <div class="account__signed-in">
      <div>
        Signed in as <b title={cutTooltip(name())}>{shownName(name())}</b>
      </div>
      <div class="account__email" title={cutTooltip(email())}>
        {shownName(email())}
      </div>
      <button type="button" class="account__link-btn" onClick={() => void accountActions.logout()}>
        <LogOut size={12} /> Log out
      </button>
    </div>
  );
}

/** A required field of the form under its label; `onInput` gets every typed value. */
function Field(props: {
  label: string;
  type: 'text' | 'email' | 'password';
  name: string;
  value: string;
  minLength?: number;
  onInput: (value: string) => void;
}) {
  return (
    <label class="account__field">
      <span class="ui-section-title">{props.label}</span>
      <input
        class="ui-text-input"
        type={props.type}
        name={props.name}
        required
        minLength={props.minLength}
        value={props.value}
        onInput={(e) => props.onInput(e.currentTarget.value)}
      />
    </label>
  );
}

function SignedOut() {
  const register = () => accountMode() === 'register';
  // The inputs take the kept values when the panel opens and are not written to again while it is
  // open: a value set by script would undo the browser's own length check of what was typed.
  const initial = { name: accountName(), email: accountEmail(), password: accountPassword() };
  const submit = (e: SubmitEvent) => {
    e.preventDefault();
    void accountActions.submitForm();
  };
  return (
    <>
      <div class="account__oauth">
        <For each={PROVIDERS}>
          {(p) => (
            <button
              type="button"
              class="account__oauth-btn"
              onClick={() => void accountActions.startBrowserSignIn(p.id)}
            >
              <ProviderLogo provider={p.id} />
              <span>{p.label}</span>
            </button>
          )}
        </For>
      </div>
      <div class="account__divider">or</div>
      <form class="account__form" onSubmit={submit}>
        <Show when={register()}>
          <Field label="Name" type="text" name="name" value={initial.name} onInput={setAccountName} />
        </Show>
        <Field label="Email" type="email" name="email" value={initial.email} onInput={setAccountEmail} />
        <Field
          label="Password"
          type="password"
          name="password"
          minLength={8}
          value={initial.password}
          onInput={setAccountPassword}
        />
        <button type="submit" class="ui-btn-primary" disabled={accountBusy()}>
          {register() ? 'Create account' : 'Log in'}
        </button>
        <button
          type="button"
          class="account__link-btn"
          onClick={() => setAccountMode(register() ? 'login' : 'register')}
        >
          {register() ? 'Have an account? Log in' : 'Need an account? Register'}
        </button>
      </form>
    </>
  );
}

export function AccountPanel() {
  return (
    <OverlayPanel open={accountPanelOpen()} onClose={closeAccountPanel} title="Account" width={280}>
      <Show when={accountError()}>
        <div class="ui-error-banner">{accountError()}</div>
      </Show>
      <Show when={authUser()} fallback={<SignedOut />}>
        <SignedIn />
      </Show>
    </OverlayPanel>
  );
}
