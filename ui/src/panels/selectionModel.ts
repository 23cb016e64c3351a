// Click, shift-click, ctrl-click and marquee selection over a grid of items that carry their id in
// `data-select-id`. The selection is the caller's; the anchor is the model's.

import { createSignal, type Accessor } from 'solid-js';

export interface MarqueeRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SelectionModel {
  isSelected: (id: string) => boolean;
  clearSelection: () => void;
  selectOnly: (id: string) => void;
  handleItemClick: (id: string, event: Pick<MouseEvent, 'shiftKey' | 'ctrlKey' | 'metaKey'>) => void;
  marqueeRect: Accessor<MarqueeRect | null>;
  handleGridPointerDown: (event: PointerEvent) => void;
}

/** A marquee starts once the pointer is this far (in pixels) from where it was pressed. */
export const MARQUEE_START_DISTANCE = 4;

export interface Rectish {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Whether two rectangles overlap (touching edges do not). */
export const rectsOverlap = (a: Rectish, b: Rectish): boolean =>
  a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

/** The ids of the items drawn in `grid` whose boxes overlap `box` (viewport coordinates). */
function drawnIdsInBox(grid: HTMLElement, box: Rectish): string[] {
  const ids: string[] = [];
  for (const el of grid.querySelectorAll<HTMLElement>('[data-select-id]')) {
    if (rectsOverlap(el.getBoundingClientRect(), box)) ids.push(el.dataset.selectId!);
  }
  return ids;
}

/**
 * `idsInBox` gives the items a marquee box (viewport coordinates) takes; by default those drawn
 * in the grid. A grid that draws only the items in view gives them all by its own geometry.
 */
export function createSelectionModel(
  displayOrder: () => readonly string[],
  selection: () => ReadonlySet<string>,
  setSelection: (next: Set<string>) => void,
  isBackgroundTarget: (event: PointerEvent) => boolean = (e) => e.target === e.currentTarget,
  idsInBox: (grid: HTMLElement, box: Rectish) => Iterable<string> = drawnIdsInBox,
): SelectionModel {
  let anchor: string | undefined;
  const [marqueeRect, setMarqueeRect] = createSignal<MarqueeRect | null>(null);

  const selectOnly = (id: string) => {
    setSelection(new Set([id]));
    anchor = id;
  };

  function handleItemClick(id: string, event: Pick<MouseEvent, 'shiftKey' | 'ctrlKey' | 'metaKey'>): void {
    if (event.shiftKey && anchor !== undefined) {
      const order = displayOrder();
      const a = order.indexOf(anchor);
      const b = order.indexOf(id);
      if (a >= 0 && b >= 0) {
        setSelection(new Set(order.slice(Math.min(a, b), Math.max(a, b) + 1)));
        return;
      }
    }
    if (event.ctrlKey || event.metaKey) {
      const next = new Set(selection());
      if (next.has(id)) next.delete(id);
      else next.add(id);
      setSelection(next);
      anchor = id;
      return;
    }
    selectOnly(id);
  }

  function handleGridPointerDown(event: PointerEvent): void {
    if (event.button !== 0 || !isBackgroundTarget(event)) return;
    event.preventDefault();
    const grid = event.currentTarget as HTMLElement;
    const additive = event.ctrlKey || event.metaKey;
    const base = additive ? new Set(selection()) : new Set<string>();
    if (!additive) setSelection(new Set());
    const startX = event.clientX;
    const startY = event.clientY;
    let started = false;

    const move = (e: PointerEvent) => {
      if (!started && Math.hypot(e.clientX - startX, e.clientY - startY) < MARQUEE_START_DISTANCE) return;
      started = true;
      const box = {
        left: Math.min(startX, e.clientX),
        top: Math.min(startY, e.clientY),
        right: Math.max(startX, e.clientX),
        bottom: Math.max(startY, e.clientY),
      };
      setMarqueeRect({ left: box.left, top: box.top, width: box.right - box.left, height: box.bottom - box.top });
      const next = new Set(base);
      for (const id of idsInBox(grid, box)) next.add(id);
      setSelection(next);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      setMarqueeRect(null);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  return {
    isSelected: (id) => selection().has(id),
    clearSelection: () => setSelection(new Set()),
    selectOnly,
    handleItemClick,
    marqueeRect,
    handleGridPointerDown,
  };
}
