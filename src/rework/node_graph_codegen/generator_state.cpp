/*
 * Keeps the running state of one shader generation. GeneratorState maps each connected input,
 * keyed by socket and node, to the first edge into it, and it records each emitted output's value
 * under the same kind of key. It also reuses let bindings for repeated expressions and builds up
 * the body text. Each node's outputs must be recorded before any node that reads them resolves its
 * inputs; otherwise resolve_input fails, which is why emission follows topological order. The free
 * functions turn values into WGSL text and pull constants out of resolved inputs: the constant_
 * variants accept only Constant values, while the known_ variants accept whatever known_value
 * reports. Each returns nothing as soon as one input does not qualify.
 */
#include "rework/node_graph_codegen/generator_state.h"

#include <utility>

#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {
namespace {

// Socket names come from the fixed socket table and never hold '\0', so putting the socket first
// keeps every (node, socket) pair's key distinct whatever the node id holds.
std::string socket_key(std::string_view node_id, std::string_view socket) {
  // For example, node "n1" and socket "x" give the key "x", then '\0', then "n1".
  std::string key;
  key.reserve(socket.size() + 1 + node_id.size());
  key += socket;
  key += '\0';
  key += node_id;
  return key;
}

}  // namespace

GeneratorState::GeneratorState(const model::NodeGraph& graph) {
  first_edge_into_.reserve(graph.edges.size());
  for (const model::Edge& edge : graph.edges) {
    // emplace keeps the first edge into each input. Later edges into the same socket, which
    // validate reports, are ignored here.
    first_edge_into_.emplace(socket_key(edge.to_node, edge.to_socket), &edge);
  }
}

const SocketValue* GeneratorState::output(std::string_view node_id, std::string_view socket) const {
  const auto found = outputs_.find(socket_key(node_id, socket));
  return found == outputs_.end() ? nullptr : &found->second;
}

void GeneratorState::record_output(std::string_view node_id, std::string_view socket,
                                   SocketValue value) {
  // Recording the same node and socket again replaces the earlier value.
  outputs_.insert_or_assign(socket_key(node_id, socket), std::move(value));
}

SocketValue GeneratorState::emit_let(std::string expression, std::string_view node_id,
                                     std::string_view socket) {
  // An expression text seen before returns its existing name and writes nothing, so identical
  // computations share one binding. A new binding is named from the node's identifier and the
  // socket, such as n_<ident>_result, and is written where it is first needed.
  const auto existing = let_names_.find(expression);
  if (existing != let_names_.end()) return Expression{existing->second};
  std::string name = "n_" + idents.of(node_id) + "_" + std::string(socket);
  body_ += "    let ";
  body_ += name;
  body_ += " = ";
  body_ += expression;
  body_ += ";\n";
  let_names_.emplace(std::move(expression), name);
  return Expression{std::move(name)};
}

Result<SocketValue> GeneratorState::resolve_input(std::string_view node_id, std::string_view socket,
                                                  SocketValue fallback) const {
  const auto edge = first_edge_into_.find(socket_key(node_id, socket));
  // An unconnected input gets the caller's fallback.
  if (edge == first_edge_into_.end()) return fallback;
  const SocketValue* source = output(edge->second->from_node, edge->second->from_socket);
  // A missing source means its node has not been emitted yet.
  if (source == nullptr) return fail("topological order guarantees the source node was already resolved");
  return *source;
}

Result<std::vector<SocketValue>> GeneratorState::resolve_inputs(
    std::string_view node_id, const node_graph::SocketList& inputs) const {
  std::vector<SocketValue> values;
  values.reserve(inputs.size());
  for (const node_graph::Socket& socket : inputs) {
    // The default depends on the socket type, and a Texture2D input fails here.
    auto fallback = default_input_value(socket.type);
    if (!fallback) return std::move(fallback).take_error();
    auto value = resolve_input(node_id, socket.name, *fallback);
    if (!value) return std::move(value).take_error();
    values.push_back(std::move(*value));
  }
  return values;
}

Result<Constant> default_input_value(model::SocketType type) {
  // Vec3 gives three zeros; Vec4 and Color both give four.
  switch (type) {
    case model::SocketType::Float: return Constant::zeros(1);
    case model::SocketType::Vec2: return Constant::zeros(2);
    case model::SocketType::Vec3: return Constant::zeros(3);
    case model::SocketType::Vec4:
    case model::SocketType::Color: return Constant::zeros(4);
    case model::SocketType::Texture2d: break;
  }
  return fail(
      "internal error: entered unreachable code: no phase-2 node kind has a Texture2D-typed input "
      "socket");
}

Result<std::string> input_text(const SocketValue& value) {
  // An expression is used as its text unchanged; a constant goes through wgsl_literal, whose
  // failure is passed on.
  if (const auto* expression = std::get_if<Expression>(&value)) return expression->text;
  return wgsl_literal(std::get<Constant>(value));
}

Result<std::vector<std::string>> input_texts(const std::vector<SocketValue>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const SocketValue& value : values) {
    auto text = input_text(value);
    if (!text) return std::move(text).take_error();
    texts.push_back(std::move(*text));
  }
  return texts;
}

std::optional<std::vector<double>> constant_scalars(const std::vector<SocketValue>& values) {
  std::vector<double> scalars;
  scalars.reserve(values.size());
  for (const SocketValue& value : values) {
    const auto* constant = std::get_if<Constant>(&value);
    // Only the first component of each constant is kept; an empty constant or any expression makes
    // the whole result empty. For example, the constants (2) and (3, 4) give 2 and 3.
    if (constant == nullptr || constant->size == 0) return std::nullopt;
    scalars.push_back((*constant)[0]);
  }
  return scalars;
}

std::optional<std::vector<Constant>> constant_vectors(const std::vector<SocketValue>& values) {
  std::vector<Constant> vectors;
  vectors.reserve(values.size());
  for (const SocketValue& value : values) {
    const auto* constant = std::get_if<Constant>(&value);
    if (constant == nullptr) return std::nullopt;
    vectors.push_back(*constant);
  }
  return vectors;
}

std::optional<std::vector<double>> known_scalars(const std::vector<SocketValue>& values) {
  std::vector<double> scalars;
  scalars.reserve(values.size());
  for (const SocketValue& value : values) {
    const auto known = known_value(value);
    // The same as constant_scalars, except that known_value decides which values count as known.
    if (!known || known->size == 0) return std::nullopt;
    scalars.push_back((*known)[0]);
  }
  return scalars;
}

std::optional<std::vector<Constant>> known_vectors(const std::vector<SocketValue>& values) {
  std::vector<Constant> vectors;
  vectors.reserve(values.size());
  for (const SocketValue& value : values) {
    auto known = known_value(value);
    if (!known) return std::nullopt;
    vectors.push_back(*known);
  }
  return vectors;
}

}  // namespace velto::node_graph_codegen
