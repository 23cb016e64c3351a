#pragma once
// The working state of one generate_wgsl call: created empty, dropped when the call returns.
// Nothing in it is shared, so generation needs no lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "model/node_graph.h"
#include "rework/node_graph/node_sockets.h"
#include "rework/node_graph_codegen/graph_shader.h"
#include "rework/node_graph_codegen/sanitize_ident.h"
#include "rework/node_graph_codegen/socket_value.h"

namespace velto::node_graph_codegen {

// A noise or fbm node's request for library functions.
struct NoiseNeed {
  model::NoiseBasis basis = model::NoiseBasis::Perlin;
  model::NoiseDim dim = model::NoiseDim::Two;
  bool fbm = false;
};

class GeneratorState {
 public:
  // `graph` must outlive the state.
  explicit GeneratorState(const model::NodeGraph& graph);

  // The value recorded for output `socket` of node `node_id`, or nullptr.
  const SocketValue* output(std::string_view node_id, std::string_view socket) const;
  void record_output(std::string_view node_id, std::string_view socket, SocketValue value);

  // The let name holding `expression`: an existing one when the same text was bound before (by
  // any node), else a new "n_{sanitised id}_{socket}" whose let line is appended to the body.
  SocketValue emit_let(std::string expression, std::string_view node_id, std::string_view socket);

  // The value of input `socket` of node `node_id`: a copy of the output that the first edge into
  // it carries, or `fallback` when no edge leads there. Fails when the source has no recorded
  // output yet ("topological order guarantees the source node was already resolved").
  Result<SocketValue> resolve_input(std::string_view node_id, std::string_view socket,
                                    SocketValue fallback) const;
  // One value per input socket, in socket order, each starting from default_input_value.
  Result<std::vector<SocketValue>> resolve_inputs(std::string_view node_id,
                                                  const node_graph::SocketList& inputs) const;

  const std::string& body() const { return body_; }

  std::vector<ParamSlot> params;
  std::vector<TextureSlot> textures;
  std::vector<AudioSlot> audio;
  std::vector<NoiseNeed> noise_needs;  // one per live noise or fbm node, repeats kept
  std::uint32_t next_binding = 2;      // the texture binding of the next texture or audio input
  NodeIdents idents;                   // the sid of every node that declared a name

 private:
  std::unordered_map<std::string, SocketValue> outputs_;  // key: socket '\0' node id
  std::unordered_map<std::string, std::string> let_names_;
  std::unordered_map<std::string, const model::Edge*> first_edge_into_;  // key as for outputs_
  std::string body_;
};

// The constant of an unconnected input: 1, 2, 3 or 4 zeros by type. Texture2D fails ("no phase-2
// node kind has a Texture2D-typed input socket").
Result<Constant> default_input_value(model::SocketType type);

// Each value as WGSL: an expression unchanged, a constant through wgsl_literal.
Result<std::vector<std::string>> input_texts(const std::vector<SocketValue>& values);
Result<std::string> input_text(const SocketValue& value);

// None as soon as one input is an expression (or an empty constant, whose literal then reports
// the breach); else the first component of each input.
std::optional<std::vector<double>> constant_scalars(const std::vector<SocketValue>& values);
// None as soon as one input is an expression; else a copy of each input's components.
std::optional<std::vector<Constant>> constant_vectors(const std::vector<SocketValue>& values);

// The same over known values: constants, and expressions whose value is known (Expression::value).
std::optional<std::vector<double>> known_scalars(const std::vector<SocketValue>& values);
std::optional<std::vector<Constant>> known_vectors(const std::vector<SocketValue>& values);

}  // namespace velto::node_graph_codegen
