import { describe, expect, it } from 'vitest';
import { madeName, SHOWN_NAME_LENGTH, shownName } from '../../src/model/shownName';

describe('a name as shown', () => {
  // name, most units → shown
  it.each([
    ['empty', '', 10, ''],
    ['short', 'Beach', 10, 'Beach'],
    ['exactly the most', 'abcdefghij', 10, 'abcdefghij'],
    ['one unit over', 'abcdefghijk', 10, 'abcdefghi…'],
    ['a character of two units not cut in two', 'abcdefgh😀xyz', 10, 'abcdefgh…'],
    ['a character of two units kept whole', 'abcdefg😀xyz', 10, 'abcdefg😀…'],
    ['a flag not cut between its two letters', 'abcdefg🇫🇷xyz', 10, 'abcdefg…'],
    ['a flag after a flag not cut', 'abc🇫🇷🇩🇪xyz', 10, 'abc🇫🇷…'],
    ['an emoji joined by ZWJ not cut after the joiner', 'abcdef👩‍💻xyz', 10, 'abcdef…'],
    ['an emoji joined by ZWJ not cut before the joiner', 'abcdefg👩‍💻xyz', 10, 'abcdefg…'],
    ['a family of three joined emoji not cut', 'ab👨‍👩‍👧xyz', 10, 'ab…'],
    ['a letter not parted from its combining mark', 'abcdefghe\u0301xyz', 10, 'abcdefgh…'],
    ['a letter not parted from its second combining mark', 'abcdefge\u0301\u0323xyz', 10, 'abcdefg…'],
    ['a skin tone kept with its emoji', 'abcdefg👍🏽xyz', 10, 'abcdefg…'],
    ['one character longer than the most: the ellipsis alone', 'e\u0301\u0302\u0303\u0304\u0305', 5, '…'],
  ])('%s', (_name, name, max, shown) => {
    expect(shownName(name, max)).toBe(shown);
  });

  // a name of 34 MiB made of one repeated character → the shown start
  it.each([
    ['letters', 'n', 'n'.repeat(SHOWN_NAME_LENGTH - 1)],
    ['emoji joined by ZWJ (5 units each)', '👩‍💻', '👩‍💻'.repeat(Math.floor((SHOWN_NAME_LENGTH - 1) / 5))],
    ['flags (4 units each)', '🇫🇷', '🇫🇷'.repeat(Math.floor((SHOWN_NAME_LENGTH - 1) / 4))],
  ])('cuts a name of 34 MiB of %s to the default length', (_name, char, start) => {
    const long = char.repeat(Math.ceil((34 * 2 ** 20) / char.length));
    expect(shownName(long)).toBe(`${start}…`);
  });
});

describe('a name made from another', () => {
  // name, suffix → made
  it.each([
    ['a short name', 'Intro', ' Graph', 'Intro Graph'],
    ['a name that fits with the suffix', 'i'.repeat(SHOWN_NAME_LENGTH - 6), ' Graph', `${'i'.repeat(SHOWN_NAME_LENGTH - 6)} Graph`],
    ['a name one unit too long', 'i'.repeat(SHOWN_NAME_LENGTH - 5), ' Graph', `${'i'.repeat(SHOWN_NAME_LENGTH - 7)}… Graph`],
    ['a name of 34 MiB', 'i'.repeat(34 * 2 ** 20), ' Graph', `${'i'.repeat(SHOWN_NAME_LENGTH - 7)}… Graph`],
    ['a name of flags cut between flags', '🇫🇷'.repeat(100), ' Graph', `${'🇫🇷'.repeat(73)}… Graph`],
  ])('%s', (_name, name, suffix, made) => {
    expect(madeName(name, suffix)).toBe(made);
    expect(shownName(madeName(name, suffix))).toBe(made);
  });
});
