// SettingsStore: the user's theme and frame-cache budget, kept under "velto_param", apart from
// any project.

import { createStore } from 'solid-js/store';
import { isRecord, readJson, writeJsonQuietly } from './storage';

export const SETTINGS_KEY = 'velto_param';
export const BUDGET_MIN = 64;
export const BUDGET_MAX = 4096;

export type Theme = 'dark' | 'light';

export interface Settings {
  theme: Theme;
  frameCacheBudgetMb: number;
  [other: string]: unknown;
}

export const defaultSettings = (): Settings => ({ theme: 'dark', frameCacheBudgetMb: 1024 });

/** The setter's rule: limited to 64 .. 4096, then rounded (halves upward). */
export function clampBudget(mb: number): number {
  return Math.round(Math.min(BUDGET_MAX, Math.max(BUDGET_MIN, mb)));
}

/** The largest budget the engine reads (an unsigned 32-bit number of MiB). */
const ENGINE_BUDGET_MAX = 0xffffffff;

/**
 * Lays a stored value over the defaults, taking the stored fields as they are: a budget outside
 * 64 .. 4096 or a theme other than the two stays until the user changes it. Unknown fields are
 * kept (they are written back on the next save). The one check: a budget the engine cannot read
 * (not a number, or outside 0 .. 2^32 - 1 once rounded) takes the default, since the engine would
 * refuse every push of it.
 */
export function sanitizeSettings(stored: unknown): Settings {
  const out: Settings = defaultSettings();
  if (!isRecord(stored)) return out;
  Object.assign(out, stored);
  const budget = stored.frameCacheBudgetMb;
  const readable = typeof budget === 'number' && Math.round(budget) >= 0 && Math.round(budget) <= ENGINE_BUDGET_MAX;
  if (!readable) out.frameCacheBudgetMb = defaultSettings().frameCacheBudgetMb;
  return out;
}

export const loadSettings = (): Settings => sanitizeSettings(readJson(SETTINGS_KEY));

export const [settings, setSettings] = createStore<Settings>(loadSettings());

/** Writes the whole store; a failed write is ignored (the setting then holds for this run only). */
export function saveSettings(): void {
  writeJsonQuietly(SETTINGS_KEY, { ...settings });
}
