import { afterEach, describe, expect, it, vi } from 'vitest';
import { checkApiOrigin } from '../../src/account/apiOrigin';
import { ApiError, apiRequest, OriginError } from '../../src/account/cloudApi';
import { setSettings } from '../../src/store/settings';
import { socketUrlFor } from '../../src/sync/connection';

const answer = (status: number, body: string | null) => vi.fn(async () => new Response(body, { status }));

afterEach(() => {
  vi.unstubAllGlobals();
  setSettings('apiOrigin', undefined);
});

describe('apiRequest', () => {
  it.each([
    ['a refusal with a message', 401, '{"message":"Invalid email or password"}', 'Invalid email or password'],
    ['a refusal without a message', 403, '{"error":"x"}', 'Request failed (403)'],
    ['a 500 whose body is not JSON', 500, '<h1>oops</h1>', 'Request failed (500)'],
    ['an empty message', 400, '{"message":""}', 'Request failed (400)'],
  ])('%s fails with ApiError', async (_name, status, body, message) => {
    setSettings('apiOrigin', 'https://cloud.example');
    vi.stubGlobal('fetch', answer(status, body));
    const e = await apiRequest('/auth/login', { method: 'POST', body: {} }).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(ApiError);
    expect(e).toMatchObject({ message, status });
  });

  it('gives nothing for 204, JSON otherwise, and the parser error for a success that is not JSON', async () => {
    setSettings('apiOrigin', 'https://cloud.example');
    vi.stubGlobal('fetch', answer(204, null));
    await expect(apiRequest('/x')).resolves.toBeUndefined();
    vi.stubGlobal('fetch', answer(200, '{"a":1}'));
    await expect(apiRequest('/x')).resolves.toEqual({ a: 1 });
    vi.stubGlobal('fetch', answer(200, 'nope'));
    const e = await apiRequest('/x').catch((x: unknown) => x);
    expect(e).toBeInstanceOf(SyntaxError);
  });

  it('sends JSON with the content type on every request and the bearer token when given', async () => {
    setSettings('apiOrigin', 'https://cloud.example/ignored/path');
    const fetch = answer(200, '[]');
    vi.stubGlobal('fetch', fetch);
    await apiRequest('/projects/p1/members', { token: 'tok', headers: { 'X-Extra': '1' } });
    await apiRequest('/auth/login', { method: 'POST', body: { email: 'a' } });
    expect(fetch.mock.calls[0]).toEqual([
      'https://cloud.example/projects/p1/members',
      { method: 'GET', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok', 'X-Extra': '1' }, body: undefined },
    ]);
    expect(fetch.mock.calls[1]).toEqual([
      'https://cloud.example/auth/login',
      { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"email":"a"}' },
    ]);
  });

  it('sends nothing to an origin that is not https', async () => {
    setSettings('apiOrigin', 'http://cloud.example');
    const fetch = answer(200, '{}');
    vi.stubGlobal('fetch', fetch);
    await expect(apiRequest('/auth/me', { token: 't' })).rejects.toBeInstanceOf(OriginError);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('origins', () => {
  it.each([
    ['https://cloud.example', 'https://cloud.example'],
    ['https://cloud.example:8443/api', 'https://cloud.example:8443'],
    ['http://cloud.example', null],
    ['http://127.0.0.1:4000', 'http://127.0.0.1:4000'],
    ['http://localhost:4000', 'http://localhost:4000'],
    ['http://[::1]:4000', 'http://[::1]:4000'],
    ['http://127.evil.example', null],
    ['https://user:pw@cloud.example', null],
    ['ftp://cloud.example', null],
    ['not a url', null],
    [42, null],
  ])('%s', (text, expected) => {
    expect(checkApiOrigin(text)).toBe(expected);
  });

  it('the sync URL uses ws(s) with the project id and token form-encoded, and needs all three', () => {
    expect(socketUrlFor('https://cloud.example', 'p 1', 't&x')).toBe('wss://cloud.example/sync?projectId=p+1&token=t%26x');
    expect(socketUrlFor('http://127.0.0.1:9', 'p', 't')).toBe('ws://127.0.0.1:9/sync?projectId=p&token=t');
    expect(socketUrlFor(null, 'p', 't')).toBeNull();
    expect(socketUrlFor('https://c', null, 't')).toBeNull();
    expect(socketUrlFor('https://c', 'p', null)).toBeNull();
  });
});
