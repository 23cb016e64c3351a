#pragma once
// Checks a node graph before any code is generated for it.

#include <vector>

#include "model/node_graph.h"
#include "model/node_graph_compiled.h"

namespace velto::node_graph {

// Every problem of `graph`, in the order the checks find them; empty when the graph is valid:
//   1. Output nodes: none gives one whole-graph "graph has no Output node"; several give
//      "graph has more than one Output node" for each, in list order.
//   2. "Cross is only defined for Vec3" for each vectorMath cross whose dim is not three.
//   3. Per edge in list order, stopping that edge's checks at the first failure (except that an
//      already-connected input still gets its type checked):
//      "edge {id} references unknown node {fromNode}" (whole-graph), the same for toNode,
//      "no output socket named '{}'" (on fromNode), "no input socket named '{}'" (on toNode),
//      "input socket '{}' already has a connection" (on toNode, for every edge after the first
//      into that socket), "type mismatch on '{}': expected {input type}, got {output type}".
//   4. "node is part of a cycle" for each node topological_order leaves over, in list order.
// Nodes are looked up by id with the later of repeated ids winning. Pure; any thread; no lock.
std::vector<model::ValidationError> validate(const model::NodeGraph& graph);

}  // namespace velto::node_graph
