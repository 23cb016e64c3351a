// The page's socket table, validator and cycle check against the engine's, on the graphs shared
// with the C++ tests (tests/node_graph/parity/graphs.json). The engine's answers come from the
// dump its graph_parity_dump program writes: the file named by VELTO_GRAPH_PARITY_DUMP, or a dump
// made here with the release build's program. Without either the comparison is skipped, unless
// VELTO_GRAPH_PARITY_REQUIRED is set.
import { describe, expect, it } from 'vitest';
import type { NodeGraph, ValidationError } from '../../src/model/types';
import { socketsFor } from '../../src/nodeEditor/sockets';
import { findCycle, validateGraph } from '../../src/nodeEditor/validateGraph';

// Node's own modules, typed here as far as used (the page's type check knows no Node types).
const nodeModule = (name: string) => import(/* @vite-ignore */ name);
const { existsSync, readFileSync } = (await nodeModule('node:fs')) as {
  existsSync(path: string): boolean;
  readFileSync(path: string, encoding: 'utf8'): string;
};
const { execFileSync } = (await nodeModule('node:child_process')) as {
  execFileSync(file: string, args: string[], options: { encoding: 'utf8' }): string;
};
const env = ((globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process).env;
const inRepo = (path: string) => new URL(`../../../${path}`, import.meta.url).pathname;
const FIXTURES = inRepo('tests/node_graph/parity/graphs.json');
const fixtures = JSON.parse(readFileSync(FIXTURES, 'utf8')) as NodeGraph[];

interface DumpedGraph {
  id: string;
  sockets: Record<string, { inputs: [string, string][]; outputs: [string, string][] }>;
  errors: ValidationError[];
  topology: { order: string[] } | { leftover: string[] };
}

function engineDump(): { graphs: DumpedGraph[] } | undefined {
  const file = env.VELTO_GRAPH_PARITY_DUMP;
  if (file) return JSON.parse(readFileSync(file, 'utf8'));
  const program = inRepo('build/tests/node_graph/graph_parity_dump');
  if (!existsSync(program)) return undefined;
  return JSON.parse(execFileSync(program, [FIXTURES], { encoding: 'utf8' }));
}

/** The engine writes the types of a type mismatch with capitals; the page as in JSON. */
const ENGINE_TYPE_NAMES: Record<string, string> = {
  Float: 'float',
  Vec2: 'vec2',
  Vec3: 'vec3',
  Vec4: 'vec4',
  Color: 'color',
  Texture2D: 'texture2d',
};
const pageSpelling = (e: ValidationError): ValidationError => {
  const m = /^(type mismatch on '.*': expected )(\w+)(, got )(\w+)$/.exec(e.message);
  if (!m) return e;
  return { nodeId: e.nodeId, message: `${m[1]}${ENGINE_TYPE_NAMES[m[2]!] ?? m[2]}${m[3]}${ENGINE_TYPE_NAMES[m[4]!] ?? m[4]}` };
};

const dump = engineDump();
const required = !!env.VELTO_GRAPH_PARITY_REQUIRED;

describe.skipIf(!dump && !required)('node graphs: page and engine agree', () => {
  it('has the engine dump of every shared graph', () => {
    expect(dump, 'no engine dump: build graph_parity_dump (scripts/build release)').toBeDefined();
    expect(dump!.graphs.map((g) => g.id)).toEqual(fixtures.map((g) => g.id));
  });

  it.each(fixtures.map((g) => [g.id, g] as const))('%s: sockets, errors and order', (_id, graph) => {
    const engine = dump!.graphs.find((g) => g.id === graph.id)!;
    for (const node of graph.nodes) {
      const page = socketsFor(node);
      expect({ node: node.id, inputs: page.inputs.map((s) => [s.name, s.type]), outputs: page.outputs.map((s) => [s.name, s.type]) }).toEqual({
        node: node.id,
        ...engine.sockets[node.id],
      });
    }
    expect(validateGraph(graph)).toEqual(engine.errors.map(pageSpelling));
    expect(findCycle(graph)).toEqual(engine.topology);
  });
});
