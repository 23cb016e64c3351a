import { describe, expect, it } from 'vitest';
import { SHOWN_NAME_LENGTH, shownName } from '../../src/model/shownName';

describe('a name as shown', () => {
  const long = 'n'.repeat(34 * 2 ** 20);
  // name, most units → shown
  it.each([
    ['empty', '', 10, ''],
    ['short', 'Beach', 10, 'Beach'],
    ['exactly the most', 'abcdefghij', 10, 'abcdefghij'],
    ['one unit over', 'abcdefghijk', 10, 'abcdefghi…'],
    ['a character of two units not cut in two', 'abcdefgh😀xyz', 10, 'abcdefgh…'],
    ['a character of two units kept whole', 'abcdefg😀xyz', 10, 'abcdefg😀…'],
  ])('%s', (_name, name, max, shown) => {
    expect(shownName(name, max)).toBe(shown);
  });

  it('cuts a name of 34 MiB to the default length', () => {
    const shown = shownName(long);
    expect(shown.length).toBe(SHOWN_NAME_LENGTH);
    expect(shown.endsWith('…')).toBe(true);
    expect(long.startsWith(shown.slice(0, -1))).toBe(true);
  });
});
