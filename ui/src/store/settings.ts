// SettingsStore: the user's theme and frame-cache budget, kept under "velto_param", apart from
// any project.

import { createStore } from 'solid-js/store';
import { finiteIn, isRecord, readJson, writeJson } from './storage';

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

/**
 * Lays a stored value over the defaults. Unknown fields are kept (they are written back on the
 * next save). A budget that is no finite number falls back to the default, and a stored one
 * outside the setter's range is brought into it, so a hand-edited value never reaches the engine.
 */
export function sanitizeSettings(stored: unknown): Settings {
  const out: Settings = defaultSettings();
  if (!isRecord(stored)) return out;
  Object.assign(out, stored);
  const budget = finiteIn(stored.frameCacheBudgetMb, -Infinity, Infinity, NaN);
  out.frameCacheBudgetMb = Number.isNaN(budget) ? defaultSettings().frameCacheBudgetMb : clampBudget(budget);
  return out;
}

export const loadSettings = (): Settings => sanitizeSettings(readJson(SETTINGS_KEY));

export const [settings, setSettings] = createStore<Settings>(loadSettings());

export function saveSettings(): void {
  writeJson(SETTINGS_KEY, { ...settings });
}
