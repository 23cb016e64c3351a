// Where the cloud service lives. The origin is a setting ("apiOrigin" in the settings record,
// else the product's own service). Only https is accepted, and plain http only for the loopback
// interface, so that a token never travels in the clear over a network.

import { settings } from '../store/settings';

export const DEFAULT_API_ORIGIN = 'https://cloud.velto.app';

const LOOPBACK_HOSTS = new Set(['localhost', '[::1]']);

function isLoopback(hostname: string): boolean {
  return LOOPBACK_HOSTS.has(hostname) || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(hostname);
}

/** The origin of `text` when it is an https URL (or http on the loopback interface), else null. */
export function checkApiOrigin(text: unknown): string | null {
  if (typeof text !== 'string') return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.username || url.password) return null;
  if (url.protocol === 'https:' || (url.protocol === 'http:' && isLoopback(url.hostname))) return url.origin;
  return null;
}

/** The configured API origin, or null when the setting is not an acceptable origin. */
export function apiOrigin(): string | null {
  const configured = settings.apiOrigin;
  return checkApiOrigin(configured === undefined ? DEFAULT_API_ORIGIN : configured);
}

/** The WebSocket origin of an API origin: https becomes wss, http becomes ws. */
export const syncOriginOf = (origin: string): string => origin.replace(/^http/, 'ws');
