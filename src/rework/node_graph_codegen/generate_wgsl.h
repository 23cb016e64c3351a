#pragma once
// WGSL generation from a node graph: a pure function of the graph. The same graph gives the same
// text byte for byte in every run and process (the pipeline cache is keyed by its digest).

#include "model/node_graph.h"
#include "rework/node_graph_codegen/graph_shader.h"

namespace velto::node_graph_codegen {

// Validates `graph` (node_graph::validate) and, when it passes, generates its shader: the nodes
// that a chain of edges leads from to the Output node are emitted in topological order, math and
// vectorMath nodes on constants are folded, and the uniform fields and bindings are laid out.
//
// Returns the shader, or the validation errors unchanged. A broken internal invariant (possible
// only with repeated node ids) ends the generation with one whole-graph error carrying its
// message; it never aborts the caller. The text always compiles for these values too: a folded NaN
// or infinity is written as a bit pattern (`ng_f32_bits(0x7fc00000u)`, see wgsl_literal.h), which
// WGSL accepts where a literal would be refused, and ids that sanitise alike get distinct names
// through NodeIdents' numbered suffixes (sanitize_ident.h).
//
// Touches no shared state and takes no lock: any thread may call it at any time.
GeneratedWgsl generate_wgsl(const model::NodeGraph& graph);

}  // namespace velto::node_graph_codegen
