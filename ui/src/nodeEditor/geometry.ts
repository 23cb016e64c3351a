// Where things lie on the node-graph canvas: node box sizes, socket anchors, edge curves, and the
// pan and zoom that map client points to canvas units.

import type { GraphNode } from '../model/types';
import { socketsFor } from './sockets';

export const NODE_WIDTH = 190;
export const HEADER_HEIGHT = 28;
export const OUTPUTS_PADDING = 6;
export const SOCKET_ROW_HEIGHT = 22;
export const FIELD_ROW_HEIGHT = 24;
export const FIELDS_PADDING = 6;
export const INPUTS_PADDING = 8;

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 2.5;
export const INITIAL_PAN = { x: 40, y: 40 } as const;

export interface Point {
  x: number;
  y: number;
}

const COMPONENTS: Record<string, number> = { float: 1, vec2: 2, vec3: 3, vec4: 4 };
const count = (v: unknown) => (Array.isArray(v) ? v.length : 0);

/** The number of field rows a node's box shows. */
export function fieldRows(node: Pick<GraphNode, 'kind'> & Record<string, unknown>): number {
  switch (node.kind) {
    case 'math':
    case 'inputAudio':
    case 'mix':
    case 'combineVector':
    case 'separateVector':
      return 1;
    case 'vectorMath':
    case 'noise':
    case 'fbm':
      return 2;
    case 'inputParameter':
      return node.valueType === 'color' ? 2 : 2 + (COMPONENTS[String(node.valueType)] ?? 1);
    case 'inputTrack':
      return 3;
    case 'colorRamp':
      return count(node.stops) + 2;
    case 'rgbCurve':
      return count(node.points) + 1;
    default:
      return 0;
  }
}

export const fieldsBlockHeight = (rows: number): number => (rows === 0 ? 0 : 2 * FIELDS_PADDING + FIELD_ROW_HEIGHT * rows);

export interface NodeLayout {
  height: number;
  outputAnchors: Map<string, Point>;
  inputAnchors: Map<string, Point>;
}

/** A node's height and its sockets' anchors, relative to its top-left corner. */
export function nodeLayout(node: GraphNode): NodeLayout {
  const { inputs, outputs } = socketsFor(node);
  const fields = fieldsBlockHeight(fieldRows(node));
  const top = HEADER_HEIGHT + OUTPUTS_PADDING;
  const inputsTop = top + SOCKET_ROW_HEIGHT * outputs.length + fields;
  const outputAnchors = new Map<string, Point>();
  outputs.forEach((s, i) => {
    if (!outputAnchors.has(s.name)) outputAnchors.set(s.name, { x: NODE_WIDTH, y: top + SOCKET_ROW_HEIGHT * i + SOCKET_ROW_HEIGHT / 2 });
  });
  const inputAnchors = new Map<string, Point>();
  inputs.forEach((s, i) => {
    if (!inputAnchors.has(s.name)) inputAnchors.set(s.name, { x: 0, y: inputsTop + SOCKET_ROW_HEIGHT * i + SOCKET_ROW_HEIGHT / 2 });
  });
  return { height: inputsTop + SOCKET_ROW_HEIGHT * inputs.length + INPUTS_PADDING, outputAnchors, inputAnchors };
}

/** The path data of an edge from `a` to `b`: a cubic curve leaving and entering horizontally. */
export function edgePath(a: Point, b: Point): string {
  const k = Math.max(40, Math.abs(b.x - a.x) / 2);
  return `M ${a.x} ${a.y} C ${a.x + k} ${a.y}, ${b.x - k} ${b.y}, ${b.x} ${b.y}`;
}

/** The canvas point under a point `p` relative to the viewport's top-left. */
export const toCanvas = (p: Point, pan: Point, zoom: number): Point => ({ x: (p.x - pan.x) / zoom, y: (p.y - pan.y) / zoom });

/** Zooms by one wheel step around `p` (relative to the viewport): the canvas point under it stays. */
export function zoomAt(p: Point, pan: Point, zoom: number, deltaY: number): { pan: Point; zoom: number } {
  const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom * (1 - deltaY * 0.001)));
  const c = toCanvas(p, pan, zoom);
  return { zoom: next, pan: { x: p.x - c.x * next, y: p.y - c.y * next } };
}

/** Where the n-th node added at `centre` goes: rows of five, 230 units apart, 150 between rows. */
export const addedNodePosition = (centre: Point, nodeCount: number): Point => ({
  x: centre.x + 230 * (nodeCount % 5),
  y: centre.y + 150 * Math.floor(nodeCount / 5),
});

/** A colour picker's "#rrggbb" of the first three components, each limited to 0 .. 1. */
export function toHexColor(rgb: readonly unknown[]): string {
  const hex = (c: unknown) => {
    const v = typeof c === 'number' && Number.isFinite(c) ? Math.min(1, Math.max(0, c)) : 0;
    return Math.round(v * 255).toString(16).padStart(2, '0');
  };
  return `#${hex(rgb[0])}${hex(rgb[1])}${hex(rgb[2])}`;
}

/** The components of a picked "#rrggbb", each from 0 to 1; none for another text. */
export function fromHexColor(text: string): [number, number, number] | undefined {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  if (!m) return undefined;
  return [parseInt(m[1]!, 16) / 255, parseInt(m[2]!, 16) / 255, parseInt(m[3]!, 16) / 255];
}
