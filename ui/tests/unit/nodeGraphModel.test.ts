import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GraphNode, NodeGraph } from '../../src/model/types';
import {
  compileKey,
  createCompileRequests,
  errorsOfRejection,
  mergeErrors,
  splitErrors,
} from '../../src/nodeEditor/compileState';
import { addedNodePosition, edgePath, fromHexColor, nodeLayout, toHexColor, zoomAt } from '../../src/nodeEditor/geometry';
import { defaultNodeKind, NODE_KINDS, nodeCategories } from '../../src/nodeEditor/nodeKinds';
import { socketTypesCompatible } from '../../src/nodeEditor/sockets';
import { validateGraph } from '../../src/nodeEditor/validateGraph';
import { nodeGraphActions as ng } from '../../src/store/actions/nodeGraph';
import { acceptCompiled, compileErrors } from '../../src/store/compileErrors';
import { mirror } from '../../src/store/mirror';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

const node = (id: string, kind: Record<string, unknown>, x = 0, y = 0): GraphNode =>
  ({ id, position: { x, y }, ...kind }) as GraphNode;
const edge = (id: string, fromNode: string, fromSocket: string, toNode: string, toSocket: string) => ({ id, fromNode, fromSocket, toNode, toSocket });

describe('node kinds and sockets', () => {
  it('every kind has a menu place and a new-node record', () => {
    expect(nodeCategories.flatMap((c) => c.kinds).sort()).toEqual([...NODE_KINDS].sort());
    expect(defaultNodeKind('inputParameter')).toEqual({ kind: 'inputParameter', valueType: 'float', default: { type: 'float', value: 0 }, min: 0, max: 1 });
    expect(defaultNodeKind('colorRamp').stops).toEqual([{ position: 0, color: [0, 0, 0, 1] }, { position: 1, color: [1, 1, 1, 1] }]);
  });

  it.each([
    ['float', 'float', true],
    ['vec4', 'color', true],
    ['color', 'vec4', true],
    ['float', 'vec2', false],
    ['vec3', 'vec4', false],
    ['texture2d', 'color', false],
  ] as const)('%s into %s connects: %s', (a, b, ok) => {
    expect(socketTypesCompatible(a, b)).toBe(ok);
  });
});

describe('page validation (beside the engine parity)', () => {
  it('a float into a mix node writes the types as in JSON', () => {
    const g = { nodes: [node('o', { kind: 'output' }), node('t', { kind: 'inputTime' }), node('m', { kind: 'mix', op: 'mix' })], edges: [edge('e', 't', 'seconds', 'm', 'a')] };
    expect(validateGraph(g)).toEqual([{ nodeId: 'm', message: "type mismatch on 'a': expected color, got float" }]);
  });

  it('merges the page, request and engine errors: twins once, the type mismatch twice', () => {
    const page = [{ nodeId: 'm', message: "type mismatch on 'a': expected color, got float" }, { nodeId: null, message: 'graph has no Output node' }];
    const engine = [{ nodeId: 'm', message: "type mismatch on 'a': expected Color, got Float" }, { nodeId: null, message: 'graph has no Output node' }];
    const merged = mergeErrors(page, engine, engine);
    expect(merged).toEqual([...page, engine[0]]);
    const { byNode, graph } = splitErrors(merged);
    expect(byNode.get('m')).toHaveLength(2);
    expect(graph).toEqual([{ nodeId: null, message: 'graph has no Output node' }]);
  });

  it('the compile key ignores positions only', () => {
    const a = { nodes: [node('o', { kind: 'output' }, 1, 2)], edges: [] };
    const moved = { nodes: [node('o', { kind: 'output' }, 50, 60)], edges: [] };
    const changed = { nodes: [node('o', { kind: 'math', op: 'add' }, 1, 2)], edges: [] };
    expect(compileKey(moved)).toBe(compileKey(a));
    expect(compileKey(changed)).not.toBe(compileKey(a));
  });
});

describe('node box geometry', () => {
  it('a math node is 144 high with its b input anchored at (0, 125)', () => {
    const l = nodeLayout(node('m', { kind: 'math', op: 'add' }));
    expect(l.height).toBe(144);
    expect(l.inputAnchors.get('b')).toEqual({ x: 0, y: 125 });
    expect(l.outputAnchors.get('result')).toEqual({ x: 190, y: 45 });
  });

  it.each([
    [{ kind: 'output' }, 28 + 6 + 22 + 8],
    [{ kind: 'inputParameter', valueType: 'vec3' }, 28 + 6 + 22 + 12 + 24 * 5 + 8],
    [{ kind: 'inputParameter', valueType: 'color' }, 28 + 6 + 22 + 12 + 24 * 2 + 8],
    [{ kind: 'colorRamp', stops: [{}, {}, {}] }, 28 + 6 + 44 + 12 + 24 * 5 + 22 + 8],
  ])('%j is %i high', (kind, height) => {
    expect(nodeLayout(node('n', kind)).height).toBe(height);
  });

  it('draws edges as horizontal cubic curves', () => {
    expect(edgePath({ x: 0, y: 0 }, { x: 200, y: 50 })).toBe('M 0 0 C 100 0, 100 50, 200 50');
    expect(edgePath({ x: 0, y: 0 }, { x: 20, y: 0 })).toBe('M 0 0 C 40 0, -20 0, 20 0');
  });

  it('one wheel step of 100 at zoom 1 gives 0.9 and keeps the point under the pointer', () => {
    const p = { x: 300, y: 200 };
    const z = zoomAt(p, { x: 40, y: 40 }, 1, 100);
    expect(z.zoom).toBeCloseTo(0.9, 12);
    expect((p.x - z.pan.x) / z.zoom).toBeCloseTo(260, 9);
    expect((p.y - z.pan.y) / z.zoom).toBeCloseTo(160, 9);
    expect(zoomAt(p, { x: 0, y: 0 }, 0.26, 1000).zoom).toBe(0.25);
    expect(zoomAt(p, { x: 0, y: 0 }, 2.4, -1000).zoom).toBe(2.5);
  });

  it('adds nodes in rows of five from the centre point', () => {
    expect(addedNodePosition({ x: 10, y: 20 }, 1)).toEqual({ x: 240, y: 20 });
    expect(addedNodePosition({ x: 10, y: 20 }, 5)).toEqual({ x: 10, y: 170 });
  });

  it('converts colours to and from the picker', () => {
    expect(toHexColor([1, 0.5, -2])).toBe('#ff8000');
    expect(fromHexColor('#ff0080')).toEqual([1, 0, 128 / 255]);
    expect(fromHexColor('red')).toBeUndefined();
  });
});

describe('compile requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const graph = (id: string): NodeGraph => ({ id, name: id, nodes: [], edges: [] });

  it('a burst sends one request 150 ms after the last change', () => {
    const send = vi.fn(() => new Promise(() => {}));
    const c = createCompileRequests(send);
    c.schedule(graph('a'));
    vi.advanceTimersByTime(100);
    c.schedule({ ...graph('a'), name: 'second' });
    vi.advanceTimersByTime(149);
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(send).toHaveBeenCalledTimes(1);
    expect(send.mock.calls[0]).toEqual([{ ...graph('a'), name: 'second' }]);
    expect(c.compiling()).toBe(true);
  });

  it('applies only the latest answer and compiles while any request runs', async () => {
    const answers: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
    const c = createCompileRequests(() => new Promise((resolve, reject) => answers.push({ resolve, reject })));
    c.schedule(graph('a'));
    vi.advanceTimersByTime(150);
    c.schedule(graph('a'));
    vi.advanceTimersByTime(150);
    answers[1]!.reject([{ nodeId: null, message: 'shader compile failed: x' }]);
    await vi.runAllTimersAsync();
    expect(c.requestErrors()).toEqual([{ nodeId: null, message: 'shader compile failed: x' }]);
    expect(c.compiling()).toBe(true);
    answers[0]!.resolve(null); // the older request settles last: its answer is not applied
    await vi.runAllTimersAsync();
    expect(c.requestErrors()).toEqual([{ nodeId: null, message: 'shader compile failed: x' }]);
    expect(c.compiling()).toBe(false);
  });

  it('a rejection that is no error array is logged and leaves no request errors', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const answers: Array<(e: unknown) => void> = [];
    const c = createCompileRequests(() => new Promise((_resolve, reject) => answers.push(reject)));
    c.schedule(graph('a'));
    await vi.advanceTimersByTimeAsync(150);
    answers[0]!([{ nodeId: null, message: 'shader compile failed: x' }]);
    await vi.runAllTimersAsync();
    expect(c.requestErrors()).toEqual([{ nodeId: null, message: 'shader compile failed: x' }]);
    // A text rejection neither adds errors nor keeps the earlier ones.
    c.schedule(graph('a'));
    await vi.advanceTimersByTimeAsync(150);
    answers[1]!('invalid args `graph` for command `recompile_node_graph`: x');
    await vi.runAllTimersAsync();
    expect(c.requestErrors()).toEqual([]);
    expect(c.compiling()).toBe(false);
    expect(log).toHaveBeenCalledWith('recompile_node_graph failed:', 'invalid args `graph` for command `recompile_node_graph`: x');
    log.mockRestore();
  });

  it.each([
    ['an array that is no list of errors', [{ message: 3 }], []],
    ['an array holding null', [null], []],
    ['an empty array', [], []],
    ['a list of errors', [{ nodeId: 'n', message: 'm', extra: 1 }], [{ nodeId: 'n', message: 'm' }]],
  ])('rejection with %s', (_name, reason, errors) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(errorsOfRejection(reason)).toEqual(errors);
    log.mockRestore();
  });

  it('a request still waiting when the editor leaves is sent', () => {
    const send = vi.fn(() => Promise.resolve(null));
    const c = createCompileRequests(send);
    c.schedule(graph('a'));
    c.dispose();
    expect(send).toHaveBeenCalledTimes(1);
  });
});

describe('compile error store', () => {
  it('replaces a graph\'s list per event and drops payloads of the wrong shape', () => {
    expect(acceptCompiled({ graphId: 'g', errors: [{ nodeId: null, message: 'm' }] })).toBe(true);
    expect(compileErrors.g).toEqual([{ nodeId: null, message: 'm' }]);
    expect(acceptCompiled({ graphId: 'g', errors: [] })).toBe(true);
    expect(compileErrors.g).toEqual([]);
    expect(acceptCompiled({ graphId: 'g', errors: [{ message: 3 }] })).toBe(false);
    expect(acceptCompiled({ errors: [] })).toBe(false);
  });
});

describe('nodeGraph actions', () => {
  let docs: ProjectDocs;
  let origins: unknown[];
  eachFreshProject('node-graph-actions', (opened) => {
    docs = opened;
    origins = [];
    docs.remote.on('afterTransaction', (tr) => origins.push(tr.origin));
  });
  const stored = (id: string): NodeGraph => docs.nodeGraphs.toJSON().find((g: NodeGraph) => g.id === id);

  it('a new graph holds one Output node at (360, 200) and validates', () => {
    const id = ng.createGraph('Intro Graph');
    const g = stored(id);
    expect(g.name).toBe('Intro Graph');
    expect(g.nodes).toEqual([{ id: g.nodes[0]!.id, position: { x: 360, y: 200 }, kind: 'output' }]);
    expect(validateGraph(g)).toEqual([]);
    expect(mirror.nodeGraphs.map((x) => x.id)).toEqual([id]);
    expect(origins).toEqual(['local']);
  });

  it('changing a node kind drops the edges of sockets it no longer has', () => {
    const id = ng.createGraph('g');
    const t = ng.addNode(id, 'inputTime', { x: 0, y: 0 });
    const m = ng.addNode(id, 'math', { x: 10, y: 0 });
    const out = stored(id).nodes[0]!.id;
    ng.addEdge(id, { fromNode: t, fromSocket: 'seconds', toNode: m, toSocket: 'a' });
    ng.addEdge(id, { fromNode: t, fromSocket: 'frame', toNode: m, toSocket: 'b' });
    ng.addEdge(id, { fromNode: m, fromSocket: 'result', toNode: out, toSocket: 'color' });
    ng.updateNodeKind(id, m, { kind: 'math', op: 'subtract' });
    expect(stored(id).edges).toHaveLength(3);
    ng.updateNodeKind(id, m, { kind: 'math', op: 'sin' });
    const g = stored(id);
    expect(g.edges.map((e) => [e.toNode, e.toSocket])).toEqual([[out, 'color']]);
    expect(g.nodes.find((x) => x.id === m)).toEqual({ id: m, position: { x: 10, y: 0 }, kind: 'math', op: 'sin' });
  });

  it('an edge into a connected input replaces the old one; deleting nodes takes their edges', () => {
    const id = ng.createGraph('g');
    const a = ng.addNode(id, 'inputTime', { x: 0, y: 0 });
    const m = ng.addNode(id, 'mix', { x: 0, y: 0 });
    ng.addEdge(id, { fromNode: a, fromSocket: 'seconds', toNode: m, toSocket: 'fac' });
    const second = ng.addEdge(id, { fromNode: a, fromSocket: 'frame', toNode: m, toSocket: 'fac' });
    expect(stored(id).edges.map((e) => e.id)).toEqual([second]);
    ng.moveNodes(id, { [a]: { x: 5, y: 6 } });
    expect(stored(id).nodes.find((x) => x.id === a)!.position).toEqual({ x: 5, y: 6 });
    ng.deleteNodes(id, [a]);
    expect(stored(id).edges).toEqual([]);
    expect(stored(id).nodes.map((x) => x.kind)).toEqual(['output', 'mix']);
  });

  it('addNode into a graph that does not exist gives an id and writes nothing', () => {
    origins = [];
    expect(typeof ng.addNode('missing', 'math', { x: 0, y: 0 })).toBe('string');
    expect(origins).toEqual([]);
  });
});
