// Sign-in actions: log-in and registration, the browser sign-in with its callback link, and
// log-out. Each change of the sign-in brings the open project's sync connection in line.

import {
  accountEmail,
  accountMode,
  accountName,
  accountPassword,
  setAccountBusy,
  setAccountError,
  setAccountPassword,
} from '../../account/accountPanelState';
import { readAuthLink } from '../../account/authLink';
import { setAuth } from '../../account/authStore';
import { ApiError, cloudApi, providerSignInUrl, type Provider } from '../../account/cloudApi';
import { clearSignInMark, markSignInStarted, signInStartedAt } from '../../account/pendingSignIn';
import { invoke } from '../../bridge';
import { closeAccountPanel, openAccountPanel } from '../panels';
import { refreshSync } from '../projectDocs';
import { showToast } from '../toasts';

export const UNREQUESTED_LINK_TOAST = 'Ignored a sign-in link that Velto did not ask for';

async function register(email: string, password: string, name: string): Promise<void> {
  const answer = await cloudApi.register(email, password, name);
  await setAuth({ token: answer.accessToken, user: answer.user });
}

async function login(email: string, password: string): Promise<void> {
  const answer = await cloudApi.login(email, password);
  await setAuth({ token: answer.accessToken, user: answer.user });
}

async function loginWithToken(token: string): Promise<void> {
  const user = await cloudApi.me(token);
  await setAuth({ token, user });
}

async function logout(): Promise<void> {
  await setAuth({ token: null, user: null });
  refreshSync();
}

/** The Account form's submission, in the panel's current mode. */
async function submitForm(): Promise<void> {
  setAccountError(null);
  setAccountBusy(true);
  try {
    if (accountMode() === 'register') await register(accountEmail(), accountPassword(), accountName());
    else await login(accountEmail(), accountPassword());
    refreshSync();
    setAccountPassword('');
    closeAccountPanel();
  } catch (e) {
    setAccountError(e instanceof ApiError ? e.message : 'Something went wrong');
  } finally {
    setAccountBusy(false);
  }
}

/** Opens the provider's sign-in in the system browser and marks the sign-in as pending. */
async function startBrowserSignIn(provider: Provider): Promise<void> {
  const url = providerSignInUrl(provider);
  if (!url) {
    console.error('browser sign-in: the cloud service address is not an https origin');
    return;
  }
  markSignInStarted();
  try {
    await invoke('plugin:opener|open_url', { url });
  } catch (e) {
    clearSignInMark();
    console.error('browser sign-in: could not open the browser:', e);
  }
}

/**
 * Takes the result of a browser sign-in from the program's deep links (a list of URL texts). Only
 * a callback to a sign-in started here within the last ten minutes is taken; it ends that sign-in.
 */
async function handleAuthCallback(urls: unknown): Promise<void> {
  const link = readAuthLink(urls, signInStartedAt(), Date.now());
  switch (link.kind) {
    case 'none':
      return;
    case 'unexpected':
      clearSignInMark();
      showToast(UNREQUESTED_LINK_TOAST);
      return;
    case 'error':
      clearSignInMark();
      setAccountError('Sign-in failed: ' + link.message);
      openAccountPanel();
      return;
    case 'token':
      clearSignInMark();
      try {
        await loginWithToken(link.token);
        refreshSync();
        setAccountError(null);
        closeAccountPanel();
      } catch {
        setAccountError("Sign-in failed: couldn't load your profile");
        openAccountPanel();
      }
  }
}

export const accountActions = {
  register,
  login,
  loginWithToken,
  logout,
  submitForm,
  startBrowserSignIn,
  handleAuthCallback,
};
