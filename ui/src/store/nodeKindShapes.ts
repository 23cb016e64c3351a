// The fields of each node kind as the engine reads them: a node whose kind or kind fields it
// cannot read would make it refuse every node-graph push.

import {
  MATH_OPS,
  MIX_OPS,
  NODE_KINDS,
  NOISE_BASES,
  NOISE_DIMS,
  PARAM_TYPES,
  RAMP_INTERPOLATIONS,
  TEXTURE_FILTERS,
  TEXTURE_WRAPS,
  VECTOR_DIMS,
  VECTOR_MATH_OPS,
  type NodeKindName,
} from '../nodeEditor/nodeKinds';
import { isNum, isPlainRecord, isText } from './valueShapes';

type Rec = Record<string, unknown>;
type Test = (v: unknown) => boolean;

const isRec = isPlainRecord;
const word = (words: readonly string[]): Test => (v) => typeof v === 'string' && words.includes(v);
const numbers = (n: number): Test => (v) => Array.isArray(v) && v.length === n && v.every(isNum);
const listOf = (test: Test): Test => (v) => Array.isArray(v) && v.every(test);
const record = (fields: Record<string, Test>): Test => (v) => isRec(v) && Object.entries(fields).every(([k, t]) => t(v[k]));

/** A parameter's value: its type word with the count of numbers that type holds. */
const PARAM_COUNTS: Record<(typeof PARAM_TYPES)[number], number> = { float: 1, vec2: 2, vec3: 3, vec4: 4, color: 4 };
const isParamValue: Test = (v) => {
  if (!isRec(v) || !word(PARAM_TYPES)(v.type)) return false;
  const count = PARAM_COUNTS[v.type as (typeof PARAM_TYPES)[number]];
  return count === 1 ? isNum(v.value) : numbers(count)(v.value);
};
const orNone = (test: Test): Test => (v) => v === undefined || v === null || test(v);

const KIND_FIELDS: Record<NodeKindName, Record<string, Test>> = {
  math: { op: word(MATH_OPS) },
  vectorMath: { op: word(VECTOR_MATH_OPS), dim: word(VECTOR_DIMS) },
  noise: { basis: word(NOISE_BASES), dim: word(NOISE_DIMS) },
  fbm: { basis: word(NOISE_BASES), dim: word(NOISE_DIMS) },
  inputTime: {},
  inputUv: {},
  inputParameter: {
    valueType: word([...PARAM_TYPES, 'texture2d']),
    default: isParamValue,
    min: orNone(isNum),
    max: orNone(isNum),
  },
  inputTrack: { slotName: isText, filter: word(TEXTURE_FILTERS), wrap: word(TEXTURE_WRAPS) },
  inputAudio: { trackId: isText },
  colorRamp: {
    interpolation: word(RAMP_INTERPOLATIONS),
    stops: listOf(record({ position: isNum, color: numbers(4) })),
  },
  combineRgb: {},
  mix: { op: word(MIX_OPS) },
  rgbCurve: { points: listOf(record({ x: isNum, y: isNum })) },
  separateRgb: {},
  combineVector: { dim: word(VECTOR_DIMS) },
  separateVector: { dim: word(VECTOR_DIMS) },
  output: {},
};

/** Whether a node's `kind` is one of the engine's and its fields are what that kind reads. */
export function isNodeKindRecord(node: Rec): boolean {
  if (!word(NODE_KINDS)(node.kind)) return false;
  return Object.entries(KIND_FIELDS[node.kind as NodeKindName]).every(([k, test]) => test(node[k]));
}
