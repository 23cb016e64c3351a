#pragma once
// Orders a graph's nodes so that every node comes after the nodes that feed it.

#include <string>
#include <vector>

#include "base/result.h"
#include "model/node_graph.h"

namespace velto::node_graph {

struct TopologicalOrder {
  bool complete = false;
  // When complete: one id per node, each edge's source before its target.
  std::vector<std::string> order;
  // When not: the ids of the nodes left out of the order (on a cycle or fed from one), in
  // node-list order. With repeated node ids this list can be empty although the order is not
  // complete.
  std::vector<std::string> leftover;
};

// Kahn's algorithm with a stack as the ready list, seeded with zero_in_degree_ids: among nodes
// ready at once, the one that became ready last comes first (A, B, C without edges give C, B, A).
// Edges with an unknown end are skipped; socket names play no part; a repeated edge counts again.
// Fails only on a broken internal invariant. Pure; any thread.
Result<TopologicalOrder> topological_order(const model::NodeGraph& graph);

}  // namespace velto::node_graph
