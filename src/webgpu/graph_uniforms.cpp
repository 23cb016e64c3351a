/*
 * Packs a graph visual's per-frame data into bytes: analysis values become grey RGBA8 texels, and
 * the uniform block starts as zeros and gets the frame's matrix, opacity and times, then each
 * parameter slot's default value and each audio slot's level and transient, at offsets taken from
 * the compiled graph. Every write goes through put_floats, which drops any write that would run
 * past the block's end.
 */
#include "webgpu/graph_uniforms.h"

#include "model/param_value.h"
#include "rework/node_graph_codegen/wgsl_literal.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace velto::gpu {

namespace {

// The floats are copied byte for byte, so the block is little-endian only because the build
// refuses other hosts.
static_assert(std::endian::native == std::endian::little, "uniform blocks are written in host order");

void put_floats(std::vector<std::byte>& block, std::uint64_t offset, std::span<const float> values) {
  const std::uint64_t bytes = values.size() * sizeof(float);
  // Testing offset first keeps block.size() - offset from wrapping; a 64-byte block with offset 56
  // and four floats (16 bytes) has only 8 left, so nothing is written.
  if (offset > block.size() || block.size() - offset < bytes) return;
  std::memcpy(block.data() + offset, values.data(), bytes);
}

// Only the first node with a matching id is used; a later duplicate is never read.
const model::GraphNode* first_node_with_id(const model::NodeGraph& graph, const std::string& id) {
  for (const auto& node : graph.nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

}  // namespace

std::uint8_t analysis_level_byte(float value) noexcept {
  if (std::isnan(value)) return 0;
  const float clamped = value < 0.0F ? 0.0F : (value > 1.0F ? 1.0F : value);
  // Example: 0.5 × 255 = 127.5, which lround takes to 128.
  return static_cast<std::uint8_t>(std::lround(clamped * 255.0F));
}

std::vector<std::uint8_t> analysis_texels(std::span<const float> values, std::uint32_t count, float fill) {
  std::vector<std::uint8_t> texels;
  texels.reserve(std::size_t{count} * 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Example: count 4 with two values gives those two bytes, then two texels made from `fill`.
    const std::uint8_t c = analysis_level_byte(i < values.size() ? values[i] : fill);
    texels.insert(texels.end(), {c, c, c, 255});
  }
  return texels;
}

std::vector<std::byte> pack_graph_uniforms(const CompiledGraph& compiled, const model::NodeGraph& graph,
                                           const GraphFrameValues& frame, const AudioAnalyses& analyses) {
  std::vector<std::byte> block(static_cast<std::size_t>(compiled.uniform_size));
  put_floats(block, compiled.transform_offset, frame.transform);
  put_floats(block, compiled.opacity_offset, std::span<const float>(&frame.opacity, 1));
  const float time[2] = {frame.time_seconds, frame.time_frames};
  put_floats(block, compiled.time_offset, time);

  for (const auto& slot : compiled.params) {
    const model::GraphNode* node = first_node_with_id(graph, slot.node_id);
    if (node == nullptr) continue;
    const auto* param = node->kind.get_if<model::NodeKind::InputParameter>();
    if (param == nullptr) continue;
    const model::ParamValue& value = param->default_value;
    float components[4] = {};
    const std::size_t count = model::component_count(value.type);
    for (std::size_t i = 0; i < count; ++i) components[i] = node_graph_codegen::to_f32(value.value[i]);
    put_floats(block, slot.offset, std::span<const float>(components, count));
  }

  for (const auto& slot : compiled.audio) {
    const auto found = analyses.find(slot.track_id);
    if (found == analyses.end()) continue;
    const float values[2] = {found->second.level, found->second.transient};
    put_floats(block, slot.offset, values);
  }
  return block;
}

}  // namespace velto::gpu
