// The sockets of every node kind and which socket types connect. This table is the engine's,
// entry for entry (the parity test compares the two).

export type SocketType = 'float' | 'vec2' | 'vec3' | 'vec4' | 'color' | 'texture2d';

export interface Socket {
  name: string;
  type: SocketType;
}

export interface NodeSockets {
  inputs: Socket[];
  outputs: Socket[];
}

type NodeLike = { kind: string } & Record<string, unknown>;

const f = (name: string): Socket => ({ name, type: 'float' });

/** "vec2", "vec3" or "vec4" as `dim` is "two", "three" or anything else. */
const vectorOf = (dim: unknown): SocketType => (dim === 'two' ? 'vec2' : dim === 'three' ? 'vec3' : 'vec4');
const componentNames = (dim: unknown): string[] =>
  dim === 'two' ? ['x', 'y'] : dim === 'three' ? ['x', 'y', 'z'] : ['x', 'y', 'z', 'w'];

const UNARY_MATH: ReadonlySet<unknown> = new Set(['sin', 'cos', 'absolute', 'floor', 'fract', 'sqrt']);
const SOCKET_TYPES: ReadonlySet<unknown> = new Set(['float', 'vec2', 'vec3', 'vec4', 'color', 'texture2d']);

function mathSockets(op: unknown): Socket[] {
  if (UNARY_MATH.has(op)) return [f('value')];
  if (op === 'clamp') return [f('value'), f('min'), f('max')];
  if (op === 'mix') return [f('a'), f('b'), f('t')];
  if (op === 'pow') return [f('base'), f('exponent')];
  return [f('a'), f('b')];
}

function vectorMathSockets(op: unknown, dim: unknown): NodeSockets {
  const v = vectorOf(dim);
  const s = (name: string): Socket => ({ name, type: v });
  const result: Socket = { name: 'result', type: op === 'dot' || op === 'length' || op === 'distance' ? 'float' : v };
  let inputs: Socket[];
  if (op === 'normalize' || op === 'length') inputs = [s('value')];
  else if (op === 'mix') inputs = [s('a'), s('b'), f('t')];
  else if (op === 'clamp') inputs = [s('value'), s('min'), s('max')];
  else inputs = [s('a'), s('b')];
  return { inputs, outputs: [result] };
}

/** The inputs and outputs of a node, in order; none for a kind the page does not know. */
export function socketsFor(node: NodeLike): NodeSockets {
  switch (node.kind) {
    case 'math':
      return { inputs: mathSockets(node.op), outputs: [f('result')] };
    case 'vectorMath':
      return vectorMathSockets(node.op, node.dim);
    case 'noise':
    case 'fbm': {
      const position: Socket = { name: 'position', type: node.dim === 'two' ? 'vec2' : 'vec3' };
      const rest = node.kind === 'noise' ? [f('scale')] : [f('scale'), f('octaves'), f('lacunarity'), f('gain')];
      return { inputs: [position, ...rest], outputs: [f('value')] };
    }
    case 'inputTime':
      return { inputs: [], outputs: [f('seconds'), f('frame')] };
    case 'inputUv':
      return { inputs: [], outputs: [{ name: 'uv', type: 'vec2' }] };
    case 'inputParameter': {
      const type = SOCKET_TYPES.has(node.valueType) ? (node.valueType as SocketType) : 'float';
      return { inputs: [], outputs: [{ name: 'value', type }] };
    }
    case 'inputTrack':
      return { inputs: [{ name: 'uv', type: 'vec2' }], outputs: [{ name: 'color', type: 'color' }, f('alpha')] };
    case 'inputAudio':
      return { inputs: [f('freq'), f('time')], outputs: [f('level'), f('spectrum'), f('waveform'), f('transient')] };
    case 'colorRamp':
      return { inputs: [f('fac')], outputs: [{ name: 'color', type: 'color' }, f('alpha')] };
    case 'combineRgb':
      return { inputs: [f('r'), f('g'), f('b'), f('a')], outputs: [{ name: 'color', type: 'color' }] };
    case 'mix':
      return {
        inputs: [f('fac'), { name: 'a', type: 'color' }, { name: 'b', type: 'color' }],
        outputs: [{ name: 'result', type: 'color' }],
      };
    case 'rgbCurve':
      return { inputs: [f('fac'), { name: 'color', type: 'color' }], outputs: [{ name: 'color', type: 'color' }] };
    case 'separateRgb':
      return { inputs: [{ name: 'color', type: 'color' }], outputs: [f('r'), f('g'), f('b'), f('a')] };
    case 'combineVector':
      return { inputs: componentNames(node.dim).map(f), outputs: [{ name: 'vector', type: vectorOf(node.dim) }] };
    case 'separateVector':
      return { inputs: [{ name: 'vector', type: vectorOf(node.dim) }], outputs: componentNames(node.dim).map(f) };
    case 'output':
      return { inputs: [{ name: 'color', type: 'vec4' }], outputs: [] };
    default:
      return { inputs: [], outputs: [] };
  }
}

/** An output of type `a` may feed an input of type `b`: equal types, or vec4 with color either way. */
export const socketTypesCompatible = (a: SocketType, b: SocketType): boolean =>
  a === b || (a === 'vec4' && b === 'color') || (a === 'color' && b === 'vec4');

export const SOCKET_COLORS: Record<SocketType, string> = {
  float: '#b0b0b0',
  vec2: '#8a90e0',
  vec3: '#8a90e0',
  vec4: '#8a90e0',
  color: '#e0c040',
  texture2d: '#c060a0',
};
