/*
 * Look-ups over a node list that hand out pointers and views into it; none of them copies a node.
 */
#include "rework/node_graph/graph_queries.h"

namespace velto::node_graph {

NodeIndex index_nodes_by_id(const model::NodeGraph& graph) {
  NodeIndex index;
  index.reserve(graph.nodes.size());
  // insert_or_assign, unlike emplace, lets a later node with a repeated id replace the earlier
  // one.
  for (const model::GraphNode& node : graph.nodes) index.insert_or_assign(node.id, &node);
  return index;
}

std::vector<const model::GraphNode*> output_nodes(const std::vector<model::GraphNode>& nodes) {
  std::vector<const model::GraphNode*> outputs;
  for (const model::GraphNode& node : nodes) {
    if (node.kind.is<model::NodeKind::Output>()) outputs.push_back(&node);
  }
  return outputs;
}

Result<std::vector<std::string_view>> zero_in_degree_ids(const std::vector<model::GraphNode>& nodes,
                                                         const InDegreeMap& in_degree) {
  std::vector<std::string_view> ids;
  for (const model::GraphNode& node : nodes) {
    const auto found = in_degree.find(node.id);
    // Fails at the first node that has no entry, dropping the ids gathered so far.
    if (found == in_degree.end()) return fail("no entry found for key");
    if (found->second == 0) ids.push_back(node.id);
  }
  return ids;
}

}  // namespace velto::node_graph
