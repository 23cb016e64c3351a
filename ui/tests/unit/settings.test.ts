import { beforeEach, describe, expect, it, vi } from 'vitest';
import { paramActions } from '../../src/store/actions/param';
import { loadSettings, sanitizeSettings, settings, SETTINGS_KEY } from '../../src/store/settings';
import { parseProjectField, PROJECT_FIELDS } from '../../src/views/settingsFields';

describe('settings loaded from storage', () => {
  it.each([
    ['absent', null, { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['theme only', { theme: 'light' }, { theme: 'light', frameCacheBudgetMb: 1024 }],
    ['budget in range', { frameCacheBudgetMb: 2048 }, { theme: 'dark', frameCacheBudgetMb: 2048 }],
    // Taken as stored, even outside the setter's range or with another theme ...
    ['budget beyond the setter', { frameCacheBudgetMb: 5000 }, { theme: 'dark', frameCacheBudgetMb: 5000 }],
    ['budget zero', { frameCacheBudgetMb: 0 }, { theme: 'dark', frameCacheBudgetMb: 0 }],
    ['budget fractional', { frameCacheBudgetMb: 100.5 }, { theme: 'dark', frameCacheBudgetMb: 100.5 }],
    ['another theme', { theme: 'blue' }, { theme: 'blue', frameCacheBudgetMb: 1024 }],
    // ... but a budget the engine cannot read would be refused on every push.
    ['budget as text', { frameCacheBudgetMb: '512' }, { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['budget null', { frameCacheBudgetMb: null }, { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['budget negative', { frameCacheBudgetMb: -64 }, { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['budget beyond 32 bits', { frameCacheBudgetMb: 2 ** 32 }, { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['not an object', [1, 2], { theme: 'dark', frameCacheBudgetMb: 1024 }],
    ['unknown fields kept', { theme: 'light', extra: 7 }, { theme: 'light', frameCacheBudgetMb: 1024, extra: 7 }],
  ])('%s', (_name, stored, expected) => {
    expect(sanitizeSettings(stored)).toEqual(expected);
  });

  it('gives the defaults for unreadable text and does not rewrite the key', () => {
    localStorage.setItem(SETTINGS_KEY, '{not json');
    expect(loadSettings()).toEqual({ theme: 'dark', frameCacheBudgetMb: 1024 });
    expect(localStorage.getItem(SETTINGS_KEY)).toBe('{not json');
  });
});

describe('param actions', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [10, 64],
    [5000, 4096],
    [100.5, 101],
    [64, 64],
    [1024, 1024],
  ])('setFrameCacheBudgetMb(%s) stores %s', (mb, stored) => {
    paramActions.setFrameCacheBudgetMb(mb);
    expect(settings.frameCacheBudgetMb).toBe(stored);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).frameCacheBudgetMb).toBe(stored);
  });

  it('saves the whole store with the theme', () => {
    paramActions.setTheme('light');
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!)).toMatchObject({ theme: 'light' });
    paramActions.setTheme('dark');
  });

  it('ignores a failed save without a word and keeps the value in memory', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    (localStorage as unknown as { failWrites: boolean }).failWrites = true;
    try {
      paramActions.setFrameCacheBudgetMb(128);
      expect(settings.frameCacheBudgetMb).toBe(128);
      expect(err).not.toHaveBeenCalled();
    } finally {
      (localStorage as unknown as { failWrites: boolean }).failWrites = false;
      err.mockRestore();
    }
  });
});

describe('project fields of the settings panel', () => {
  const [width, , fps] = PROJECT_FIELDS;
  it.each([
    [width!, '1919.6', 1920],
    [width!, '10000', 7680],
    [width!, '1', 2],
    [width!, '', 2],
    [width!, 'abc', null],
    [fps!, '29.97', 29.97],
    [fps!, '0', 1],
    [fps!, '500', 240],
    [fps!, 'Infinity', null],
  ])('%o typed %j gives %j', (field, text, expected) => {
    expect(parseProjectField(field, text)).toBe(expected);
  });
  it('typing the input cannot read (shown as empty text) writes nothing', () => {
    for (const field of PROJECT_FIELDS) expect(parseProjectField(field, '', true)).toBeNull();
  });
});
