// localStorage access that never throws. A failed read gives null; a failed write (storage full
// or unavailable) leaves the value in memory only, and `writeJson` reports it on the console with
// a fixed text naming the key.

export function readKey(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Parses the key's text as JSON; null when absent, unreadable or not JSON. */
export function readJson(key: string): unknown {
  const text = readKey(key);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Writes the value as JSON text; false when storage refused it. Reports nothing. */
export function writeJsonQuietly(key: string, value: unknown): boolean {
  try {
    globalThis.localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

export function writeJson(key: string, value: unknown): void {
  try {
    globalThis.localStorage.setItem(key, JSON.stringify(value));
  } catch (e) {
    console.error(`could not save ${key} to localStorage:`, e);
  }
}

export function removeKey(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch (e) {
    console.error(`could not remove ${key} from localStorage:`, e);
  }
}

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
