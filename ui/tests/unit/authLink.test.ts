import { describe, expect, it } from 'vitest';
import { readAuthLink, SIGN_IN_WINDOW_MS } from '../../src/account/authLink';

const now = 1_800_000_000_000;
const pending = now - 60_000;

describe('readAuthLink', () => {
  it.each([
    ['no links', null, pending, { kind: 'none' }],
    ['an empty list', [], pending, { kind: 'none' }],
    // Anything but a sign-in callback changes nothing.
    ['not a URL', ['not a url'], pending, { kind: 'none' }],
    ['another host', ['velto://open?token=abc'], pending, { kind: 'none' }],
    ['another scheme', ['https://auth-callback/?token=abc'], pending, { kind: 'none' }],
    ['a token', ['velto://auth-callback?token=abc'], pending, { kind: 'token', token: 'abc' }],
    ['only the first link counts', ['velto://x', 'velto://auth-callback?token=abc'], pending, { kind: 'none' }],
    ['an error, decoded', ['velto://auth-callback?error=access%20denied'], pending, { kind: 'error', message: 'access denied' }],
    ['error wins over token', ['velto://auth-callback?token=abc&error=no'], pending, { kind: 'error', message: 'no' }],
    ['neither key', ['velto://auth-callback?x=1'], pending, { kind: 'none' }],
    ['nothing pending', ['velto://auth-callback?token=abc'], null, { kind: 'unexpected' }],
    ['pending too long', ['velto://auth-callback?token=abc'], now - SIGN_IN_WINDOW_MS - 1, { kind: 'unexpected' }],
    ['at the window edge', ['velto://auth-callback?token=abc'], now - SIGN_IN_WINDOW_MS, { kind: 'token', token: 'abc' }],
    ['started in the future', ['velto://auth-callback?token=abc'], now + 1000, { kind: 'unexpected' }],
    ['an error while nothing is pending', ['velto://auth-callback?error=x'], null, { kind: 'unexpected' }],
  ])('%s', (_name, urls, startedAt, expected) => {
    expect(readAuthLink(urls, startedAt, now)).toEqual(expected);
  });
});
