#pragma once
// A node graph: a clip's generated shader effect, as `update_node_graphs` and
// `recompile_node_graph` push it. The reader checks types only: ids may repeat, edges may name
// nodes or sockets that do not exist, and cycles are allowed; validation belongs to the compositor.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "model/node_kind.h"
#include "model/read_context.h"

namespace velto::model {

// A node's place in the editor.
struct NodePosition {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const NodePosition&) const = default;
};

// One node: its own keys "id" and "position" (x 0, y 0 when absent) and its kind, whose tag
// "kind" and fields stand at the same level in the node object.
struct GraphNode {
  std::string id;
  NodePosition position;
  NodeKind kind;

  bool operator==(const GraphNode&) const = default;
};

// Connects output socket `from_socket` of node `from_node` to input socket `to_socket` of node
// `to_node`.
struct Edge {
  std::string id;
  std::string from_node;    // "fromNode"
  std::string from_socket;  // "fromSocket"
  std::string to_node;      // "toNode"
  std::string to_socket;    // "toSocket"

  bool operator==(const Edge&) const = default;
};

struct NodeGraph {
  std::string id;  // named by a clip's "nodeGraphId" and by the compile result's "graphId"
  std::string name;
  std::vector<GraphNode> nodes;  // JSON order
  std::vector<Edge> edges;       // JSON order

  bool operator==(const NodeGraph&) const = default;
};

// Reads one graph from a parsed value. Forms and texts:
//   NodeGraph     object, or array [id, name, nodes, edges]       "struct NodeGraph (with 4 elements)"
//   GraphNode     object only: "id" and "position" read in the key walk, every other key set aside;
//                 then "missing field `id`"; then the node kind (node_kind.h)   "struct GraphNode"
//   NodePosition  object, or array [x, y]                           "struct NodePosition (with 2 elements)"
//   Edge          object, or array of the five strings              "struct Edge (with 5 elements)"
// Error: the one reader message of the first problem. Pure; any thread.
velto::Result<NodeGraph> read_node_graph(const nlohmann::json& value);

// Reading-framework hooks (model/read.h), from a parsed value.
bool read_value(const Json& value, NodeGraph& out, Reader& reader);
bool read_value(const Json& value, GraphNode& out, Reader& reader);
bool read_value(const Json& value, NodePosition& out, Reader& reader);
bool read_value(const Json& value, Edge& out, Reader& reader);

}  // namespace velto::model
