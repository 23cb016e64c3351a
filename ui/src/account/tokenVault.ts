// The sign-in token at rest: in the desktop's secret store through the shell, never in the
// page's own storage. Where the shell has no secret store the token lives in memory only, and
// the user signs in again at the next start.

import { invoke } from '../bridge';

const KEY = 'auth-token';

/** The stored token, or null when there is none or the secret store cannot be read. */
export async function readToken(): Promise<string | null> {
  try {
    const token = await invoke<unknown>('plugin:secret-store|get', { key: KEY });
    return typeof token === 'string' && token !== '' ? token : null;
  } catch (e) {
    console.warn('secret store unavailable, sign-in is not restored:', e);
    return null;
  }
}

export async function saveToken(token: string): Promise<void> {
  try {
    await invoke('plugin:secret-store|set', { key: KEY, value: token });
  } catch (e) {
    console.warn('secret store unavailable, sign-in lasts for this run only:', e);
  }
}

export async function forgetToken(): Promise<void> {
  try {
    await invoke('plugin:secret-store|delete', { key: KEY });
  } catch (e) {
    console.warn('secret store unavailable, could not remove the sign-in:', e);
  }
}
