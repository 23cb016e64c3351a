// The geometry of a clip's box over the preview: where the frame lies in CSS pixels for a transform,
// and what a drag of the box or of one of its handles makes of the transform.

import type { Transform } from '../model/types';

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface GizmoGeometry {
  pxPerUnit: number;
  baseHalfW: number;
  baseHalfH: number;
  width: number;
  height: number;
  centerX: number;
  centerY: number;
  rotation: number;
  transform: Transform;
}

const orDefault = (v: number | undefined, fallback: number) => (v && Number.isFinite(v) && v > 0 ? v : fallback);
const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

/** A clip's frame size: its asset's, else the canvas's, else 1920 × 1080. */
export function frameSize(
  asset: { width?: number; height?: number } | undefined,
  canvas: { width?: number; height?: number },
): { width: number; height: number } {
  return {
    width: orDefault(asset?.width, orDefault(canvas.width, 1920)),
    height: orDefault(asset?.height, orDefault(canvas.height, 1080)),
  };
}

/** The frame fitted inside the canvas, as half sizes in canvas pixels. */
export function baseHalfSizes(frameW: number, frameH: number, canvasW: number, canvasH: number): { baseHalfW: number; baseHalfH: number } {
  const s = Math.min(canvasW / frameW, canvasH / frameH);
  return { baseHalfW: (frameW * s) / 2, baseHalfH: (frameH * s) / 2 };
}

/** The box of a clip with transform `t` over the preview box `rect` (client coordinates). */
export function gizmoGeometry(
  rect: Rect,
  canvas: { width?: number; height?: number },
  frame: { width: number; height: number },
  t: Transform,
): GizmoGeometry {
  const cw = orDefault(canvas.width, 1920);
  const ch = orDefault(canvas.height, 1080);
  const pxPerUnit = rect.width / cw;
  const { baseHalfW, baseHalfH } = baseHalfSizes(frame.width, frame.height, cw, ch);
  const width = clamp(2 * baseHalfW * t.scaleX * pxPerUnit, 2, 4 * rect.width);
  const height = clamp(2 * baseHalfH * t.scaleY * pxPerUnit, 2, 4 * rect.height);
  const midX = rect.left + rect.width / 2;
  const midY = rect.top + rect.height / 2;
  const centerX = clamp(midX + t.x * pxPerUnit, rect.left - 4 * rect.width, rect.left + rect.width + 4 * rect.width);
  const centerY = clamp(midY + t.y * pxPerUnit, rect.top - 4 * rect.height, rect.top + rect.height + 4 * rect.height);
  return { pxPerUnit, baseHalfW, baseHalfH, width, height, centerX, centerY, rotation: t.rotation, transform: t };
}

export type Corner = 'tl' | 'tr' | 'bl' | 'br';
export const CORNER_SIGNS: Record<Corner, [number, number]> = { tl: [-1, -1], tr: [1, -1], bl: [-1, 1], br: [1, 1] };

/** Moving the body by (dx, dy) canvas pixels. */
export const movedTransform = (t0: Transform, dx: number, dy: number): Pick<Transform, 'x' | 'y'> => ({ x: t0.x + dx, y: t0.y + dy });

/**
 * Dragging a corner by (dx, dy) canvas pixels: the displacement turned into the clip's own axes
 * grows or shrinks the half sizes (never below 2 canvas pixels); the centre stays. With `uniform`
 * both scales become the larger.
 */
export function scaledTransform(
  g: Pick<GizmoGeometry, 'baseHalfW' | 'baseHalfH'>,
  t0: Transform,
  corner: Corner,
  dx: number,
  dy: number,
  uniform: boolean,
): Pick<Transform, 'scaleX' | 'scaleY'> {
  const [sx, sy] = CORNER_SIGNS[corner];
  const theta = (t0.rotation * Math.PI) / 180;
  const lx = dx * Math.cos(theta) + dy * Math.sin(theta);
  const ly = -dx * Math.sin(theta) + dy * Math.cos(theta);
  const hw = Math.max(2, g.baseHalfW * t0.scaleX + sx * lx);
  const hh = Math.max(2, g.baseHalfH * t0.scaleY + sy * ly);
  let scaleX = hw / g.baseHalfW;
  let scaleY = hh / g.baseHalfH;
  if (uniform) scaleX = scaleY = Math.max(scaleX, scaleY);
  return { scaleX, scaleY };
}

/** Turning the rotate handle from angle a0 to angle a (radians about the centre); not wrapped. */
export const rotatedTransform = (t0: Transform, a0: number, a: number): Pick<Transform, 'rotation'> => ({
  rotation: t0.rotation + ((a - a0) * 180) / Math.PI,
});
