import { afterEach, describe, expect, it, vi } from 'vitest';
import { backgroundTasks, runBackgroundTask } from '../../src/store/backgroundTasks';
import { showToast, toasts } from '../../src/store/toasts';
import { menuPosition } from '../../src/views/menuPosition';

describe('dropdown menu position', () => {
  const button = { left: 900, right: 1000, bottom: 40 };
  it.each([
    ['right', { top: 44, right: 280 }],
    ['left', { top: 44, left: 900 }],
    [undefined, { top: 44, left: 900 }],
  ])('align %s', (align, expected) => {
    expect(menuPosition(button, align, 1280)).toEqual(expected);
  });
});

describe('toasts', () => {
  afterEach(() => vi.useRealTimers());

  it('stack in order and each leaves after its own duration', () => {
    vi.useFakeTimers();
    showToast('Clip updated');
    vi.advanceTimersByTime(1000);
    showToast('Clip added to Library');
    expect(toasts().map((t) => t.message)).toEqual(['Clip updated', 'Clip added to Library']);
    const [a, b] = toasts();
    expect(b!.id).toBe(a!.id + 1);
    vi.advanceTimersByTime(1200);
    expect(toasts().map((t) => t.message)).toEqual(['Clip added to Library']);
    vi.advanceTimersByTime(1000);
    expect(toasts()).toEqual([]);
  });
});

describe('runBackgroundTask', () => {
  it.each([
    ['succeeds', async (): Promise<number> => 7, 'resolves'],
    ['fails', async (): Promise<number> => Promise.reject(new Error('no')), 'rejects'],
  ] as const)('removes its entry when the job %s', async (_name, job, outcome) => {
    const run = runBackgroundTask('Working…', job);
    expect(backgroundTasks().map((t) => t.label)).toContain('Working…');
    if (outcome === 'resolves') await expect(run).resolves.toBe(7);
    else await expect(run).rejects.toThrow('no');
    expect(backgroundTasks().map((t) => t.label)).not.toContain('Working…');
  });
});
