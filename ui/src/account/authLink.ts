// Reading a "velto://auth-callback" link handed over by the system browser. A link is taken only
// while a browser sign-in started here is pending (at most SIGN_IN_WINDOW_MS old), so that a web
// page cannot sign the user into an account of its choosing.

export const SIGN_IN_WINDOW_MS = 10 * 60 * 1000;

export type AuthLink =
  | { kind: 'none' } // no link at all, not a sign-in callback, or a callback carrying neither key
  | { kind: 'unexpected' } // a callback while no sign-in started here is pending
  | { kind: 'error'; message: string }
  | { kind: 'token'; token: string };

/** Whether a sign-in started at `startedAt` (ms) still accepts its callback at `now`. */
export function isPending(startedAt: number | null, now: number): boolean {
  return startedAt !== null && now - startedAt >= 0 && now - startedAt <= SIGN_IN_WINDOW_MS;
}

/**
 * Classifies the first of `urls` (the deep-link payload: a list of URL texts). `error` wins over
 * `token`; the query values come decoded.
 */
export function readAuthLink(urls: unknown, startedAt: number | null, now: number): AuthLink {
  const first: unknown = Array.isArray(urls) ? urls[0] : undefined;
  if (typeof first !== 'string') return { kind: 'none' };
  let url: URL;
  try {
    url = new URL(first);
  } catch {
    return { kind: 'none' };
  }
  if (url.protocol !== 'velto:' || url.host !== 'auth-callback') return { kind: 'none' };
  const error = url.searchParams.get('error');
  const token = url.searchParams.get('token');
  if (error === null && token === null) return { kind: 'none' };
  if (!isPending(startedAt, now)) return { kind: 'unexpected' };
  if (error !== null) return { kind: 'error', message: error };
  return token ? { kind: 'token', token } : { kind: 'none' };
}
