// Which cards of a browser grid a scrolled box shows. The cards are laid out in rows of `columns`,
// every row `pitch` pixels apart (a card's height and the gap below it); only the rows in view
// (and a few more) are drawn, between two spacers that stand for the others, as the timeline draws
// only the tracks in view.

import { tracksInView } from '../timeline/inView';

export interface GridWindow {
  /** The first card drawn (place in display order). */
  from: number;
  /** One past the last card drawn. */
  to: number;
  /** The space of the rows above those drawn, and of those below, in pixels (gaps included). */
  above: number;
  below: number;
}

/**
 * The cards of a grid of `count` cards in rows of `columns` that a box of `viewHeight` pixels
 * shows from `top` pixels below the start of its content, with `overscan` rows more on either side.
 */
export function gridWindow(count: number, columns: number, pitch: number, top: number, viewHeight: number, overscan: number): GridWindow {
  const perRow = Math.max(1, Math.floor(columns) || 1);
  const rows = Math.ceil(Math.max(0, count) / perRow);
  const { first, end } = tracksInView(rows, pitch, top, viewHeight, overscan);
  return {
    from: Math.min(count, first * perRow),
    to: Math.min(count, end * perRow),
    above: first * pitch,
    below: (rows - end) * pitch,
  };
}

/**
 * The part of one section of the display order (its cards from place `start`, `length` of them)
 * that lies within the window: the first and one past the last index into the section.
 */
export function sectionPart(start: number, length: number, window: Pick<GridWindow, 'from' | 'to'>): [number, number] {
  const lo = Math.min(length, Math.max(0, window.from - start));
  const hi = Math.min(length, Math.max(0, window.to - start));
  return [lo, Math.max(lo, hi)];
}

/** Where the cards of a grid stand: every card `cardHeight` high, rows `pitch` apart. */
export interface GridGeometry {
  columns: number;
  columnWidth: number;
  columnGap: number;
  cardHeight: number;
  pitch: number;
}

/** A box in the coordinates of the grid's content (0, 0 at the top left of its first card). */
export interface ContentBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * The places (display order) of the cards of a grid of `count` cards whose boxes overlap `box`
 * (touching edges do not), drawn or not: what a marquee over the whole grid takes.
 */
export function cardsInBox(count: number, g: GridGeometry, box: ContentBox): number[] {
  const perRow = Math.max(1, Math.floor(g.columns) || 1);
  if (count <= 0 || !(g.pitch > 0) || !(g.columnWidth > 0)) return [];
  const rows = Math.ceil(count / perRow);
  const step = g.columnWidth + g.columnGap;
  const out: number[] = [];
  const firstRow = Math.max(0, Math.floor(box.top / g.pitch));
  const lastRow = Math.min(rows - 1, Math.floor(box.bottom / g.pitch));
  for (let r = firstRow; r <= lastRow; r++) {
    const top = r * g.pitch;
    if (!(box.top < top + g.cardHeight && box.bottom > top)) continue;
    for (let c = 0; c < perRow; c++) {
      const left = c * step;
      const i = r * perRow + c;
      if (i < count && box.left < left + g.columnWidth && box.right > left) out.push(i);
    }
  }
  return out;
}
