// The preview rectangle the engine draws into: the box's client rectangle in CSS pixels times the
// device pixel ratio, unrounded. The web view fills the window's client area, so these are
// physical pixels of the window.

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const physicalRect = (r: Box, devicePixelRatio: number): Box => ({
  x: r.x * devicePixelRatio,
  y: r.y * devicePixelRatio,
  width: r.width * devicePixelRatio,
  height: r.height * devicePixelRatio,
});
