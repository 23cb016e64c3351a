// The page's client of the cloud service's HTTP API: JSON bodies, bearer tokens, and refusals
// turned into ApiError with the service's own message.

import { isRecord } from '../store/storage';
import { apiOrigin } from './apiOrigin';

export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

/** The user record as the service returns it; the page shows `name` and `email`. */
export interface CloudUser {
  name?: string;
  email?: string;
  [other: string]: unknown;
}

export interface CloudMember {
  name: string;
  email: string;
  role: string;
}

export interface SignedIn {
  accessToken: string;
  user: CloudUser;
}

export interface RequestOptions {
  method?: string;
  body?: unknown;
  token?: string | null;
  headers?: Record<string, string>;
}

/** Thrown when the configured origin is not https (or http on loopback); nothing is sent. */
export class OriginError extends Error {
  constructor() {
    super('the cloud service address must be an https origin');
    this.name = 'OriginError';
  }
}

/**
 * Sends a request to the API origin followed by `path`. A status outside 2xx fails with an
 * ApiError whose message is the body's `message`, or "Request failed (<status>)". A 204 gives
 * undefined; any other success gives the body parsed as JSON (a body that does not parse fails
 * with the parser's error).
 */
export async function apiRequest<T>(path: string, options: RequestOptions = {}): Promise<T> {
  const origin = apiOrigin();
  if (!origin) throw new OriginError();
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  Object.assign(headers, options.headers);
  const response = await fetch(origin + path, {
    method: options.method ?? 'GET',
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
  });
  if (!response.ok) {
    let body: unknown = null;
    try {
      body = await response.json();
    } catch {
      // Not JSON: no message of the service.
    }
    const message =
      isRecord(body) && typeof body.message === 'string' && body.message !== ''
        ? body.message
        : `Request failed (${response.status})`;
    throw new ApiError(message, response.status);
  }
  if (response.status === 204) return undefined as T;
  return (await response.json()) as T;
}

const post = <T>(path: string, body: unknown, token?: string) =>
  apiRequest<T>(path, { method: 'POST', body, token });

export const cloudApi = {
  register: (email: string, password: string, name: string) =>
    post<SignedIn>('/auth/register', { email, password, name }),
  login: (email: string, password: string) => post<SignedIn>('/auth/login', { email, password }),
  me: (token: string) => apiRequest<CloudUser>('/auth/me', { token }),
  createProject: (token: string, name: string) => post<{ _id: string }>('/projects', { name }, token),
  getMembers: (token: string, projectId: string) =>
    apiRequest<CloudMember[]>(`/projects/${encodeURIComponent(projectId)}/members`, { token }),
  addCollaborator: (token: string, projectId: string, email: string) =>
    post<CloudMember[]>(`/projects/${encodeURIComponent(projectId)}/collaborators`, { email }, token),
};

export type CloudApi = typeof cloudApi;

export const PROVIDERS = [
  { id: 'google', label: 'Continue with Google' },
  { id: 'github', label: 'Continue with GitHub' },
  { id: 'microsoft', label: 'Continue with Microsoft' },
  { id: 'apple', label: 'Continue with Apple' },
] as const;

export type Provider = (typeof PROVIDERS)[number]['id'];

/** Where the browser sign-in of `provider` starts, or null without an acceptable origin. */
export function providerSignInUrl(provider: Provider): string | null {
  const origin = apiOrigin();
  return origin ? `${origin}/auth/${provider}` : null;
}
