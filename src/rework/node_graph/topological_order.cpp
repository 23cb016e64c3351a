/*
 * Orders a graph's node ids with Kahn's algorithm. It first counts each node's incoming edges and
 * collects successor lists, using only edges whose two ends are both known ids. Ids with no
 * incoming edges seed a stack. Each popped id is appended to the order, and a successor is pushed
 * once its count drops to zero. If every node got placed, the order is complete; otherwise the
 * unplaced ids are returned as the leftover.
 */
#include "rework/node_graph/topological_order.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "rework/node_graph/graph_queries.h"

namespace velto::node_graph {

Result<TopologicalOrder> topological_order(const model::NodeGraph& graph) {
  // Signed, so that repeated node ids (which can release a successor twice) never wrap round.
  InDegreeMap in_degree;
  in_degree.reserve(graph.nodes.size());
  // emplace keeps one counter per id, so repeated node ids share a single entry.
  for (const model::GraphNode& node : graph.nodes) in_degree.emplace(node.id, 0);

  std::unordered_map<std::string_view, std::vector<std::string_view>> successors;
  for (const model::Edge& edge : graph.edges) {
    // An edge with an unknown end is skipped and adds nothing to any count.
    if (!in_degree.contains(edge.from_node)) continue;
    const auto target = in_degree.find(edge.to_node);
    if (target == in_degree.end()) continue;
    successors[edge.from_node].push_back(edge.to_node);
    ++target->second;
  }

  auto seed = zero_in_degree_ids(graph.nodes, in_degree);
  if (!seed) return std::move(seed).take_error();
  std::vector<std::string_view> stack = std::move(*seed);

  std::vector<std::string_view> order;
  order.reserve(graph.nodes.size());
  while (!stack.empty()) {
    const std::string_view id = stack.back();
    stack.pop_back();
    order.push_back(id);
    const auto next = successors.find(id);
    if (next == successors.end()) continue;
    for (std::string_view successor : next->second) {
      const auto degree = in_degree.find(successor);
      // Every successor was checked against in_degree when its edge was recorded, so this lookup
      // is expected to succeed; the error only reports a broken invariant.
      if (degree == in_degree.end()) return fail("no entry found for key");
      if (--degree->second == 0) stack.push_back(successor);
    }
  }

  TopologicalOrder result;
  // Completeness compares against the length of the node list, so every entry in that list must
  // have been placed.
  if (order.size() == graph.nodes.size()) {
    result.complete = true;
    result.order.assign(order.begin(), order.end());
    return result;
  }
  const std::unordered_set<std::string_view> placed(order.begin(), order.end());
  for (const model::GraphNode& node : graph.nodes) {
    if (!placed.contains(node.id)) result.leftover.push_back(node.id);
  }
  return result;
}

}  // namespace velto::node_graph
