/*
 * Collects every problem in a node graph into one error list by running four checks in a fixed
 * order: Output nodes, Cross widths, edges, then cycles. Each check appends to the same vector, so
 * the order of the calls in validate is the order of the messages. The edge check uses a prebuilt
 * id index and the socket tables. The cycle check reuses topological_order and turns its leftover
 * ids into per-node errors.
 */
#include "rework/node_graph/validate.h"

#include <set>
#include <string>
#include <utility>

#include "rework/node_graph/graph_queries.h"
#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph/topological_order.h"

namespace velto::node_graph {

using model::ValidationError;

namespace {

// A whole-graph error carries no node id; on_node stores its own copy of the id.
ValidationError whole_graph(std::string message) { return {std::nullopt, std::move(message)}; }
ValidationError on_node(std::string_view id, std::string message) {
  return {std::string(id), std::move(message)};
}

// No Output node gives a single error. Two or more give one error on each of them. Exactly one
// gives no error.
void check_output_nodes(const model::NodeGraph& graph, std::vector<ValidationError>& errors) {
  const auto outputs = output_nodes(graph.nodes);
  if (outputs.empty()) {
    errors.push_back(whole_graph("graph has no Output node"));
  } else if (outputs.size() > 1) {
    for (const model::GraphNode* node : outputs) {
      errors.push_back(on_node(node->id, "graph has more than one Output node"));
    }
  }
}

// Only VectorMath nodes are inspected; a Cross with width Two or Four is reported once per node.
void check_cross_products(const model::NodeGraph& graph, std::vector<ValidationError>& errors) {
  for (const model::GraphNode& node : graph.nodes) {
    const auto* vector_math = node.kind.get_if<model::NodeKind::VectorMath>();
    if (vector_math != nullptr && vector_math->op == model::VectorMathOp::Cross &&
        vector_math->dim != model::VectorDim::Three) {
      errors.push_back(on_node(node.id, "Cross is only defined for Vec3"));
    }
  }
}

// The unknown-node checks come first because node_sockets needs each end's kind. connected_inputs
// holds views into the graph's edges, keyed by target node and socket. A repeated connection is
// reported but, having no continue, still goes on to the type check.
void check_edges(const model::NodeGraph& graph, const NodeIndex& index,
                 std::vector<ValidationError>& errors) {
  std::set<std::pair<std::string_view, std::string_view>> connected_inputs;
  for (const model::Edge& edge : graph.edges) {
    const auto from = index.find(edge.from_node);
    if (from == index.end()) {
      errors.push_back(whole_graph("edge " + edge.id + " references unknown node " + edge.from_node));
      continue;
    }
    const auto to = index.find(edge.to_node);
    if (to == index.end()) {
      errors.push_back(whole_graph("edge " + edge.id + " references unknown node " + edge.to_node));
      continue;
    }
    const NodeSockets from_sockets = node_sockets(from->second->kind);
    const Socket* output = from_sockets.outputs.find(edge.from_socket);
    if (output == nullptr) {
      errors.push_back(on_node(edge.from_node, "no output socket named '" + edge.from_socket + "'"));
      continue;
    }
    const NodeSockets to_sockets = node_sockets(to->second->kind);
    const Socket* input = to_sockets.inputs.find(edge.to_socket);
    if (input == nullptr) {
      errors.push_back(on_node(edge.to_node, "no input socket named '" + edge.to_socket + "'"));
      continue;
    }
    if (!connected_inputs.emplace(edge.to_node, edge.to_socket).second) {
      errors.push_back(
          on_node(edge.to_node, "input socket '" + edge.to_socket + "' already has a connection"));
    }
    // For example, a Vec3 output into a Vec4 input on socket 'p' gives "type mismatch on 'p':
    // expected Vec4, got Vec3".
    if (!types_compatible(output->type, input->type)) {
      errors.push_back(on_node(edge.to_node, "type mismatch on '" + edge.to_socket + "': expected " +
                                                 std::string(socket_type_name(input->type)) +
                                                 ", got " +
                                                 std::string(socket_type_name(output->type))));
    }
  }
}

// A failure from topological_order becomes one whole-graph error carrying its message.
void check_cycles(const model::NodeGraph& graph, std::vector<ValidationError>& errors) {
  auto order = topological_order(graph);
  if (!order) {
    errors.push_back(whole_graph(order.error()));
    return;
  }
  for (const std::string& id : order->leftover) {
    errors.push_back(on_node(id, "node is part of a cycle"));
  }
}

}  // namespace

std::vector<ValidationError> validate(const model::NodeGraph& graph) {
  std::vector<ValidationError> errors;
  // The index is built once and then used by the edge check.
  const NodeIndex index = index_nodes_by_id(graph);
  check_output_nodes(graph, errors);
  check_cross_products(graph, errors);
  check_edges(graph, index, errors);
  check_cycles(graph, errors);
  return errors;
}

}  // namespace velto::node_graph
