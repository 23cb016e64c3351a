// The mark of a browser sign-in started from this program, with its start time, kept in
// localStorage so that a callback link that starts the program anew can still complete it.

import { readJson, removeKey, writeJson } from '../store/storage';

export const PENDING_SIGN_IN_KEY = 'velto_pending_sign_in';

export function markSignInStarted(now = Date.now()): void {
  writeJson(PENDING_SIGN_IN_KEY, { startedAt: now });
}

/** The start time of the pending sign-in, or null. */
export function signInStartedAt(): number | null {
  const stored = readJson(PENDING_SIGN_IN_KEY) as { startedAt?: unknown } | null;
  const at = stored?.startedAt;
  return typeof at === 'number' && Number.isFinite(at) ? at : null;
}

export const clearSignInMark = (): void => removeKey(PENDING_SIGN_IN_KEY);
