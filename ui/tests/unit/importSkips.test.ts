import { afterEach, describe, expect, it, vi } from 'vitest';
import { activeFake } from '../../src/bridge';
import '../../src/media/importer';
import { shortFileName, skippedFilesOf, skippedImportText, type SkippedFile } from '../../src/media/importSkips';
import { toasts } from '../../src/store/toasts';

const INVALID = 'Invalid data found when processing input';
const skipped = (path: string, reason = INVALID): SkippedFile => ({ path, reason });

describe('names of files not imported', () => {
  it.each([
    ['/media/empty.mp4', 'empty.mp4'],
    ['C:\\media\\clips\\notes.mp4', 'notes.mp4'],
    ['relative.mov', 'relative.mov'],
    // 32 characters are shown whole; 33 keep the first 20 and the last 11, the extension among them.
    ['/m/abcdefghijklmnopqrstuvwxyz01.mp4', 'abcdefghijklmnopqrstuvwxyz01.mp4'],
    ['/m/abcdefghijklmnopqrstuvwxyz012.mp4', 'abcdefghijklmnopqrst…wxyz012.mp4'],
    ['/m/holiday_2025_beach_with_everyone_and_the_dog_final_v3.mov', 'holiday_2025_beach_w…inal_v3.mov'],
    // Characters outside the basic plane are never cut in half.
    [`/m/${'🎬'.repeat(40)}.mp4`, `${'🎬'.repeat(20)}…${'🎬'.repeat(7)}.mp4`],
    // A path ending in a slash keeps its whole text.
    ['/m/', '/m/'],
  ])('%s is shown as %s', (path, name) => {
    expect(shortFileName(path)).toBe(name);
  });
});

describe('the message of an import with files not imported', () => {
  it.each([
    ['no file', [], ''],
    ['one file', [skipped('/m/empty.mp4')], `Not imported: empty.mp4 (${INVALID})`],
    [
      'three files of one reason, in their order',
      [skipped('/m/empty.mp4'), skipped('/m/notes.mp4'), skipped('/m/cut_before_index.mp4')],
      `3 files not imported: empty.mp4, notes.mp4, cut_before_index.mp4 (${INVALID})`,
    ],
    [
      'files of two reasons, grouped in the order each reason first came',
      [skipped('/m/a.mp4'), skipped('/m/b.mov', 'the path is not valid UTF-8'), skipped('/m/c.mp4')],
      `3 files not imported: a.mp4, c.mp4 (${INVALID}); b.mov (the path is not valid UTF-8)`,
    ],
    [
      'more than five files: five named, the rest counted',
      ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((n) => skipped(`/m/${n}.mp4`)),
      `7 files not imported: a.mp4, b.mp4, c.mp4, d.mp4, e.mp4 (${INVALID}) and 2 more`,
    ],
    [
      'a long name, cut',
      [skipped('/m/holiday_2025_beach_with_everyone_and_the_dog_final_v3.mov')],
      `Not imported: holiday_2025_beach_w…inal_v3.mov (${INVALID})`,
    ],
  ])('%s', (_what, files, text) => {
    expect(skippedImportText(files)).toBe(text);
  });

  it.each([
    [null, []],
    [[], []],
    [{ files: 'x' }, []],
    [{ files: [{ path: '/m/a.mp4', reason: 'r' }, { path: 3, reason: 'r' }, null, { path: '/m/b' }] }, [skipped('/m/a.mp4', 'r')]],
  ])('the files of the payload %j', (payload, files) => {
    expect(skippedFilesOf(payload)).toEqual(files);
  });
});

describe('the import-skipped event', () => {
  afterEach(() => vi.useRealTimers());

  it('shows one warning that names the files, for a while', () => {
    vi.useFakeTimers();
    const before = toasts().length;
    activeFake()!.emit('import-skipped', { files: [skipped('/m/empty.mp4'), skipped('/m/notes.mp4')] });
    expect(toasts().slice(before)).toEqual([
      expect.objectContaining({ kind: 'warning', message: `2 files not imported: empty.mp4, notes.mp4 (${INVALID})` }),
    ]);
    vi.advanceTimersByTime(9000);
    expect(toasts().length).toBe(before + 1);
    vi.advanceTimersByTime(1000);
    expect(toasts().length).toBe(before);
    // A payload without files shows nothing.
    activeFake()!.emit('import-skipped', { files: [] });
    expect(toasts().length).toBe(before);
  });
});
