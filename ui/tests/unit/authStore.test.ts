import { beforeEach, describe, expect, it } from 'vitest';
import { AUTH_KEY, authState, loadAuthState, setAuth } from '../../src/account/authStore';
import { activeFake } from '../../src/bridge';

const fake = activeFake()!;
const user = { _id: 'u1', name: 'Ann', email: 'ann@example.com' };

beforeEach(async () => {
  await setAuth({ token: null, user: null });
  fake.secrets.clear();
  fake.respond('plugin:secret-store|get', (a) => fake.secrets.get((a as { key: string }).key) ?? null);
});

describe('sign-in state at rest', () => {
  it('keeps the user record in localStorage and the token only in the secret store', async () => {
    await setAuth({ token: 'secret-token', user });
    expect(JSON.parse(localStorage.getItem(AUTH_KEY)!)).toEqual({ user });
    expect(localStorage.getItem(AUTH_KEY)).not.toContain('secret-token');
    expect([...fake.secrets.values()]).toEqual(['secret-token']);

    await setAuth({ token: null, user: null });
    expect(localStorage.getItem(AUTH_KEY)).toBeNull();
    expect(fake.secrets.size).toBe(0);
  });

  it('restores the stored user with the stored token, and stays signed out without one', async () => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ user }));
    fake.secrets.set('auth-token', 'tok');
    await loadAuthState();
    expect(authState()).toEqual({ token: 'tok', user });

    await setAuth({ token: null, user: null });
    localStorage.setItem(AUTH_KEY, JSON.stringify({ user }));
    await loadAuthState();
    expect(authState()).toEqual({ token: null, user: null });

    // A secret store that fails: signed out for this run, nothing thrown.
    fake.respond('plugin:secret-store|get', () => {
      throw 'secret store: not available';
    });
    await loadAuthState();
    expect(authState()).toEqual({ token: null, user: null });
  });

  it('a sign-in made while the saved state is still loading wins', async () => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ user }));
    fake.secrets.set('auth-token', 'old');
    fake.hold('plugin:secret-store|get');
    const loading = loadAuthState();
    const other = { _id: 'u2', name: 'Bob', email: 'bob@example.com' };
    await setAuth({ token: 'new', user: other });
    fake.release('plugin:secret-store|get', 'old');
    await loading;
    expect(authState()).toEqual({ token: 'new', user: other });
  });
});
