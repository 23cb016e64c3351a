// AuthState: the bearer token and the user record. "velto_auth" keeps the user record only; the
// token goes to the secret store (tokenVault). Loaded once at start; a sign-in that happens while
// the load is still running wins over what the load finds.

import { createSignal } from 'solid-js';
import { isRecord, readJson, removeKey, writeJson } from '../store/storage';
import type { CloudUser } from './cloudApi';
import { forgetToken, readToken, saveToken } from './tokenVault';

export const AUTH_KEY = 'velto_auth';

export interface AuthState {
  token: string | null;
  user: CloudUser | null;
}

const signedOut: AuthState = { token: null, user: null };
const [auth, setAuthSignal] = createSignal<AuthState>(signedOut);
let generation = 0;

/** The sign-in state; reactive. */
export const authState = auth;
/** The bearer token or null; reactive. */
export const authToken = () => auth().token;
/** The signed-in user or null; reactive. */
export const authUser = () => auth().user;

/** The user record stored under "velto_auth", or null when absent or unreadable. */
export function storedUser(): CloudUser | null {
  const stored = readJson(AUTH_KEY);
  return isRecord(stored) && isRecord(stored.user) ? (stored.user as CloudUser) : null;
}

/** Changes the state and saves it: the user record to localStorage, the token to the vault. */
export async function setAuth(next: AuthState): Promise<void> {
  generation++;
  setAuthSignal(next);
  if (next.token && next.user) {
    writeJson(AUTH_KEY, { user: next.user });
    await saveToken(next.token);
  } else {
    removeKey(AUTH_KEY);
    await forgetToken();
  }
}

/**
 * Restores the saved sign-in: the stored user with the token of the secret store. Without a
 * stored token the state stays signed out. Resolves once done; never rejects.
 */
export async function loadAuthState(): Promise<void> {
  const user = storedUser();
  if (!user) return;
  const started = generation;
  const token = await readToken();
  if (generation !== started) return;
  if (token) setAuthSignal({ token, user });
}
