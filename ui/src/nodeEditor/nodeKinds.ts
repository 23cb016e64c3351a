// The node kinds of a node graph: their labels, their categories (the Add Node menu and the
// header colours) and the fields of a new node of each kind.

export const NODE_KINDS = [
  'math',
  'vectorMath',
  'noise',
  'fbm',
  'inputTime',
  'inputUv',
  'inputParameter',
  'inputTrack',
  'inputAudio',
  'colorRamp',
  'combineRgb',
  'mix',
  'rgbCurve',
  'separateRgb',
  'combineVector',
  'separateVector',
  'output',
] as const;
export type NodeKindName = (typeof NODE_KINDS)[number];

export const MATH_OPS = [
  'add', 'subtract', 'multiply', 'divide', 'sin', 'cos', 'pow', 'clamp',
  'mix', 'min', 'max', 'absolute', 'floor', 'fract', 'sqrt', 'modulo',
] as const;
export const VECTOR_MATH_OPS = [
  'add', 'subtract', 'multiply', 'divide', 'dot', 'cross', 'mix',
  'min', 'max', 'clamp', 'normalize', 'length', 'distance',
] as const;
export const MIX_OPS = ['mix', 'add', 'multiply', 'subtract', 'screen', 'divide', 'darken', 'lighten', 'difference'] as const;
export const VECTOR_DIMS = ['two', 'three', 'four'] as const;
export const NOISE_DIMS = ['two', 'three'] as const;
export const NOISE_BASES = ['perlin', 'simplex'] as const;
export const PARAM_TYPES = ['float', 'vec2', 'vec3', 'vec4', 'color'] as const;
export const TEXTURE_FILTERS = ['linear', 'nearest'] as const;
export const TEXTURE_WRAPS = ['repeat', 'clamp', 'mirror'] as const;
export const RAMP_INTERPOLATIONS = ['linear', 'constant'] as const;

export const nodeKindLabels: Record<NodeKindName, string> = {
  math: 'Math',
  vectorMath: 'Vector Math',
  noise: 'Noise',
  fbm: 'Fbm (Fractal Noise)',
  inputTime: 'Time',
  inputUv: 'UV',
  inputParameter: 'Parameter',
  inputTrack: 'Track / Clip',
  inputAudio: 'Audio',
  colorRamp: 'Color Ramp',
  combineRgb: 'Combine RGB',
  mix: 'Mix Color',
  rgbCurve: 'RGB Curves',
  separateRgb: 'Separate RGB',
  combineVector: 'Combine XYZ',
  separateVector: 'Separate XYZ',
  output: 'Output',
};

export interface NodeCategory {
  name: string;
  color: string;
  kinds: readonly NodeKindName[];
}

/** The categories in the Add Node menu's order, with their nodes' header colour. */
export const nodeCategories: readonly NodeCategory[] = [
  { name: 'Input', color: '#3d6b8a', kinds: ['inputUv', 'inputTime', 'inputParameter', 'inputTrack', 'inputAudio'] },
  { name: 'Color', color: '#7a7a3d', kinds: ['colorRamp', 'mix', 'rgbCurve'] },
  { name: 'Converter', color: '#3d7a7a', kinds: ['combineRgb', 'separateRgb', 'combineVector', 'separateVector'] },
  { name: 'Math', color: '#8a6a3d', kinds: ['math', 'vectorMath'] },
  { name: 'Noise', color: '#4a7a5c', kinds: ['noise', 'fbm'] },
  { name: 'Output', color: '#8a3d4a', kinds: ['output'] },
];

export const isNodeKind = (kind: unknown): kind is NodeKindName =>
  typeof kind === 'string' && (NODE_KINDS as readonly string[]).includes(kind);

/** The header colour of a kind's nodes; grey for a kind the page does not know. */
export function categoryColor(kind: string): string {
  return nodeCategories.find((c) => (c.kinds as readonly string[]).includes(kind))?.color ?? '#5a5a5a';
}

export const kindLabel = (kind: string): string => (isNodeKind(kind) ? nodeKindLabels[kind] : kind);

/** A node's kind record: `kind` and the kind's own fields, as they stand beside `id` and `position`. */
export type KindRecord = { kind: string } & Record<string, unknown>;

/** The kind record of a new node of `kind`. */
export function defaultNodeKind(kind: NodeKindName): KindRecord {
  switch (kind) {
    case 'math':
      return { kind, op: 'add' };
    case 'vectorMath':
      return { kind, op: 'add', dim: 'three' };
    case 'noise':
    case 'fbm':
      return { kind, basis: 'perlin', dim: 'two' };
    case 'inputParameter':
      return { kind, valueType: 'float', default: { type: 'float', value: 0 }, min: 0, max: 1 };
    case 'inputTrack':
      return { kind, slotName: 'self', filter: 'linear', wrap: 'repeat' };
    case 'inputAudio':
      return { kind, trackId: '' };
    case 'colorRamp':
      return {
        kind,
        interpolation: 'linear',
        stops: [
          { position: 0, color: [0, 0, 0, 1] },
          { position: 1, color: [1, 1, 1, 1] },
        ],
      };
    case 'mix':
      return { kind, op: 'mix' };
    case 'rgbCurve':
      return { kind, points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] };
    case 'combineVector':
    case 'separateVector':
      return { kind, dim: 'three' };
    default:
      return { kind };
  }
}
