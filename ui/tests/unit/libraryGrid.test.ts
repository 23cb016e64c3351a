import { describe, expect, it } from 'vitest';
import { cardsInBox, gridWindow, sectionPart, type GridGeometry } from '../../src/library/gridWindow';

describe('the cards of a library grid in view', () => {
  // count, columns, pitch, top, view height, overscan → from, to, above, below
  it.each([
    ['an empty grid', 0, 2, 100, 0, 400, 2, { from: 0, to: 0, above: 0, below: 0 }],
    ['fewer cards than a row', 1, 2, 100, 0, 400, 2, { from: 0, to: 1, above: 0, below: 0 }],
    ['the top of a long grid: rows in view and two more', 1000, 2, 100, 0, 350, 2, { from: 0, to: 12, above: 0, below: 494 * 100 }],
    ['the middle: two rows more on either side', 1000, 2, 100, 10_050, 350, 2, { from: 196, to: 212, above: 9800, below: 394 * 100 }],
    ['the end: the last row, short of cards', 1001, 2, 100, 49_800, 350, 2, { from: 992, to: 1001, above: 49_600, below: 0 }],
    ['scrolled past the end (a list just made shorter)', 10, 2, 100, 5000, 350, 2, { from: 10, to: 10, above: 500, below: 0 }],
    ['a box not measured yet: the overscan only', 1000, 3, 100, 0, 0, 2, { from: 0, to: 6, above: 0, below: 332 * 100 }],
    ['no columns measured: one per row', 5, 0, 100, 0, 150, 0, { from: 0, to: 2, above: 0, below: 300 }],
  ])('%s', (_name, count, columns, pitch, top, height, overscan, want) => {
    expect(gridWindow(count, columns, pitch, top, height, overscan)).toEqual(want);
  });

  // section start, length, window → indices into the section
  it.each([
    ['a section wholly in the window', 2, 5, { from: 0, to: 20 }, [0, 5]],
    ['a section before the window', 0, 3, { from: 10, to: 20 }, [3, 3]],
    ['a section after the window', 30, 3, { from: 10, to: 20 }, [0, 0]],
    ['the window starts inside the section', 5, 100, { from: 40, to: 60 }, [35, 55]],
    ['the window ends inside the section', 15, 100, { from: 10, to: 20 }, [0, 5]],
  ])('%s', (_name, start, length, window, want) => {
    expect(sectionPart(start, length, window)).toEqual(want);
  });
});

describe('the cards a marquee takes', () => {
  // Two columns of 100 px with a 6 px gap; cards 80 px high, rows 86 px apart.
  const g: GridGeometry = { columns: 2, columnWidth: 100, columnGap: 6, cardHeight: 80, pitch: 86 };
  const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });
  it.each([
    ['one card', 5, box(10, 10, 20, 20), [0]],
    ['across the column gap', 5, box(90, 10, 110, 20), [0, 1]],
    ['within the column gap only', 5, box(101, 10, 105, 20), []],
    ['within the row gap only', 5, box(10, 81, 200, 85), []],
    ['touching edges take nothing', 5, box(100, 80, 106, 86), []],
    ['rows far below the first, past the last card of a short row', 5, box(150, 100, 160, 1000), [3]],
    ['a box above and left of the grid', 5, box(-50, -50, 5, 5), [0]],
    ['an empty grid', 0, box(0, 0, 500, 500), []],
    ['many rows: every card of the rows crossed', 100_000, box(0, 86 * 40_000 + 1, 206, 86 * 40_001 + 1), [80_000, 80_001, 80_002, 80_003]],
  ])('%s', (_name, count, b, want) => expect(cardsInBox(count, g, b)).toEqual(want));
});
