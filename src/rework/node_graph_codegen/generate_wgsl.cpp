/*
 * Turns a valid node graph into a WGSL shader. generate_wgsl runs validation first and stops with
 * those errors if there are any. generate_valid then finds the Output node and walks edges
 * backwards from it to find which nodes are live. It emits each live node except the output in
 * topological order through emit_node, which shares one GeneratorState. It resolves the Output's
 * color input, adds the noise functions that were used and the bit-pattern helper only where the
 * text calls it, and assigns uniform offsets: parameters first, then audio. Internal failures
 * become a single whole-graph error.
 */
#include "rework/node_graph_codegen/generate_wgsl.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "rework/node_graph/graph_queries.h"
#include "rework/node_graph/topological_order.h"
#include "rework/node_graph/validate.h"
#include "rework/node_graph_codegen/generator_state.h"
#include "rework/node_graph_codegen/node_emission.h"
#include "rework/node_graph_codegen/noise_functions.h"
#include "rework/node_graph_codegen/shader_text.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

namespace velto::node_graph_codegen {
namespace {

// Each slot takes 16 bytes after the first offset. For example, two parameters and one audio slot
// get offsets 96, 112 and 128, and uniform_size is 144.
constexpr std::uint64_t kFirstSlotOffset = 96;
constexpr std::uint64_t kSlotSize = 16;

// The ids from which a chain of edges leads to `output_id`, the output included.
std::unordered_set<std::string_view> live_node_ids(const model::NodeGraph& graph,
                                                   std::string_view output_id) {
  std::unordered_map<std::string_view, std::vector<std::string_view>> sources;
  // Edges are grouped by target, so the walk below moves from a node to the nodes that feed it.
  for (const model::Edge& edge : graph.edges) sources[edge.to_node].push_back(edge.from_node);
  std::unordered_set<std::string_view> live;
  std::vector<std::string_view> stack{output_id};
  while (!stack.empty()) {
    const std::string_view id = stack.back();
    stack.pop_back();
    // An id that was already visited is skipped, so a node feeding several others is expanded only
    // once.
    if (!live.insert(id).second) continue;
    const auto feeding = sources.find(id);
    if (feeding == sources.end()) continue;
    stack.insert(stack.end(), feeding->second.begin(), feeding->second.end());
  }
  return live;
}

Result<GraphShader> generate_valid(const model::NodeGraph& graph) {
  const node_graph::NodeIndex index = node_graph::index_nodes_by_id(graph);
  const auto outputs = node_graph::output_nodes(graph.nodes);
  if (outputs.empty()) return fail("validate() guarantees exactly one Output node when errors is empty");
  const std::string_view output_id = outputs.front()->id;

  const auto live = live_node_ids(graph, output_id);
  auto order = node_graph::topological_order(graph);
  if (!order) return std::move(order).take_error();
  if (!order->complete) return fail("validate() guarantees the graph is acyclic when errors is empty");

  GeneratorState state(graph);
  for (const std::string& id : order->order) {
    // The Output is skipped here because its input is resolved after the loop. Dead nodes are
    // skipped so they add no let lines.
    if (id == output_id || !live.contains(id)) continue;
    const auto node = index.find(id);
    if (node == index.end()) return fail("no entry found for key");
    if (auto emitted = emit_node(*node->second, state); !emitted) return std::move(emitted).take_error();
  }

  // An unconnected color input falls back to four zeros.
  auto color = state.resolve_input(output_id, "color", Constant::zeros(4));
  if (!color) return std::move(color).take_error();
  auto color_text = input_text(*color);
  if (!color_text) return std::move(color_text).take_error();

  auto functions = noise_library_text(state.noise_needs);
  if (!functions) return std::move(functions).take_error();
  // The body and the color text are both searched for calls, and the helper is added only if one
  // of them uses it. A newline separates it from the noise functions only when there are some.
  if (calls_f32_bits(state.body()) || calls_f32_bits(*color_text)) {
    if (!functions->empty()) *functions += '\n';
    *functions += f32_bits_function_wgsl();
  }

  // Field order in the uniform block is parameters, then audio, whatever order they came in.
  GraphShader shader;
  shader.params = std::move(state.params);
  shader.textures = std::move(state.textures);
  shader.audio = std::move(state.audio);
  std::uint64_t offset = kFirstSlotOffset;
  for (ParamSlot& slot : shader.params) {
    slot.offset = offset;
    offset += kSlotSize;
  }
  for (AudioSlot& slot : shader.audio) {
    slot.offset = offset;
    offset += kSlotSize;
  }
  shader.uniform_size = offset;
  shader.wgsl = shader_text(shader, state.idents, *functions, state.body(), *color_text);
  return shader;
}

}  // namespace

GeneratedWgsl generate_wgsl(const model::NodeGraph& graph) {
  GeneratedWgsl result;
  result.errors = node_graph::validate(graph);
  // Validation errors are returned unchanged, and the shader is left default-constructed.
  if (!result.errors.empty()) return result;
  auto shader = generate_valid(graph);
  if (!shader) {
    // An internal failure becomes one error with no node id.
    result.errors.push_back({std::nullopt, shader.error()});
    return result;
  }
  result.shader = std::move(*shader);
  return result;
}

}  // namespace velto::node_graph_codegen
