#pragma once
// Small look-ups over a graph's node list that validation and generation share. The returned
// views and pointers point into the graph, which must outlive them.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "model/node_graph.h"

namespace velto::node_graph {

using NodeIndex = std::unordered_map<std::string_view, const model::GraphNode*>;
using InDegreeMap = std::unordered_map<std::string_view, std::int64_t>;

// Node id to node, built over the list in order: when ids repeat, the later node is found.
NodeIndex index_nodes_by_id(const model::NodeGraph& graph);

// The nodes whose kind is `output`, in list order; empty when there is none.
std::vector<const model::GraphNode*> output_nodes(const std::vector<model::GraphNode>& nodes);

// The ids of the nodes whose in-degree is 0, in node-list order (a repeated id appears once per
// node). `in_degree` must hold every node id; a missing one fails with "no entry found for key".
Result<std::vector<std::string_view>> zero_in_degree_ids(const std::vector<model::GraphNode>& nodes,
                                                         const InDegreeMap& in_degree);

}  // namespace velto::node_graph
