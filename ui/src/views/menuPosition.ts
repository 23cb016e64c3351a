// Where a dropdown's menu opens: 4 px under its button, left edges aligned, or with "right" the
// right edges aligned (given as the offset from the window's right edge).

export interface MenuPosition {
  top: number;
  left?: number;
  right?: number;
}

export function menuPosition(
  button: { left: number; right: number; bottom: number },
  align: string | undefined,
  windowWidth: number,
): MenuPosition {
  const top = button.bottom + 4;
  return align === 'right' ? { top, right: windowWidth - button.right } : { top, left: button.left };
}
