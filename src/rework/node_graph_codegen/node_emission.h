#pragma once
// The per-kind rule that turns one live node into let lines, slots, noise needs and a value for
// each of its output sockets.

#include "base/result.h"
#include "model/node_graph.h"
#include "rework/node_graph_codegen/generator_state.h"

namespace velto::node_graph_codegen {

// Resolves `node`'s inputs, applies the rule of its kind and records every output socket's value
// under the node's id. The nodes that feed it must have been emitted before. An output node, a
// texture-typed parameter or an unresolved source is a broken invariant and fails with its
// message; nothing else can fail.
Result<void> emit_node(const model::GraphNode& node, GeneratorState& state);

}  // namespace velto::node_graph_codegen
