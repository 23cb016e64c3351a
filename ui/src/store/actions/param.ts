// The `param` action group: the user's settings.

import { clampBudget, saveSettings, setSettings, type Theme } from '../settings';

export const paramActions = {
  setTheme(theme: Theme): void {
    setSettings('theme', theme);
    saveSettings();
  },
  setFrameCacheBudgetMb(mb: number): void {
    setSettings('frameCacheBudgetMb', clampBudget(mb));
    saveSettings();
  },
};
