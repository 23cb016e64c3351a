// The bytes of a graph visual's uniform block and analysis textures.

#include "graph_builder.h"
#include "webgpu/graph_uniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velto::gpu {
namespace {

using node_graph_test::GraphBuilder;
using node_graph_codegen::AudioSlot;
using node_graph_codegen::ParamSlot;

// memcpy reads a float from any byte offset without alignment or aliasing trouble.
float float_at(const std::vector<std::byte>& block, std::size_t offset) {
  float value = 0.0F;
  std::memcpy(&value, block.data() + offset, sizeof value);
  return value;
}

// Reads count consecutive 4-byte floats starting at offset.
std::vector<float> floats_at(const std::vector<std::byte>& block, std::size_t offset, std::size_t count) {
  std::vector<float> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(float_at(block, offset + 4 * i));
  return out;
}

// The cases show a value scaled by 255, rounded and clamped. 0.5 → 127.5 → 128, 0.25 → 63.75 → 64
// and 1/255 → 1. Values below 0 give 0, values above 1 and +inf give 255, and NaN gives 0.
TEST(AnalysisTexels, LevelsAreClampedRoundedAndNanIsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float value;
    std::uint8_t byte;
  } cases[] = {{0.0F, 0}, {0.5F, 128}, {1.0F, 255}, {2.5F, 255}, {-0.3F, 0}, {nan, 0},
               {std::numeric_limits<float>::infinity(), 255}, {0.25F, 64}, {1.0F / 255.0F, 1}};
  for (const auto& c : cases) EXPECT_EQ(analysis_level_byte(c.value), c.byte) << c.value;
}

TEST(AnalysisTexels, GreyOpaqueTexelsPaddedWithTheNeutralValue) {
  const std::vector<float> values{1.0F, 0.0F};
  // Two values fill three texels: 1.0 → 255, 0.0 → 0, and the padding 0.5 → 128. Each texel
  // repeats its byte in R, G and B, with alpha 255.
  const auto texels = analysis_texels(values, 3, 0.5F);
  EXPECT_EQ(texels, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255}));
  // No analysis: a spectrum of zeros and a waveform at 0.5.
  const auto spectrum = analysis_texels({}, kSpectrumTexels, 0.0F);
  // At 4 bytes per texel, kSpectrumTexels gives 256 bytes (64 texels) and kWaveformTexels gives
  // 1024 bytes (256 texels).
  ASSERT_EQ(spectrum.size(), 256U);
  for (std::size_t i = 0; i < spectrum.size(); ++i) EXPECT_EQ(spectrum[i], i % 4 == 3 ? 255 : 0);
  const auto waveform = analysis_texels({}, kWaveformTexels, 0.5F);
  ASSERT_EQ(waveform.size(), 1024U);
  EXPECT_EQ(waveform[0], 128);
  // Extra values are ignored.
  EXPECT_EQ(analysis_texels(std::vector<float>(100, 1.0F), 2, 0.0F).size(), 8U);
}

class PackGraphUniforms : public ::testing::Test {
 protected:
  // The test layout has 96 fixed bytes, then 16 bytes per slot, matching the offsets 96, 112, 128
  // … used below. For example, 6 parameter slots give 96 + 96 = 192.
  CompiledGraph layout(std::vector<ParamSlot> params, std::vector<AudioSlot> audio) {
    CompiledGraph compiled;
    compiled.params = std::move(params);
    compiled.audio = std::move(audio);
    compiled.uniform_size = 96 + 16 * (compiled.params.size() + compiled.audio.size());
    return compiled;
  }
};

// The transform fills bytes 0–63. Opacity is at 64, followed by three zero floats. Seconds and
// frames sit at 80 and 84, and zeros fill the rest up to 96.
TEST_F(PackGraphUniforms, FixedFieldsAtTheirOffsetsAndTheRestZero) {
  GraphFrameValues frame;
  for (std::size_t i = 0; i < 16; ++i) frame.transform[i] = static_cast<float>(i) + 0.5F;
  frame.opacity = 0.25F;
  frame.time_seconds = 1.5F;
  frame.time_frames = 45.0F;
  const auto block = pack_graph_uniforms(layout({}, {}), model::NodeGraph{}, frame, {});
  ASSERT_EQ(block.size(), 96U);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(float_at(block, 4 * i), frame.transform[i]);
  EXPECT_EQ(floats_at(block, 64, 4), (std::vector<float>{0.25F, 0, 0, 0}));
  EXPECT_EQ(floats_at(block, 80, 4), (std::vector<float>{1.5F, 45.0F, 0, 0}));
}

// Each slot is filled from the default value's own type, not from valueType. A vec2 default in a
// vec4 slot gives 1, 2, 0, 0, and min/max are not applied. 1e300 overflows to +inf as a float. The
// non-parameter uv node and the missing node leave bytes 160–191 zero.
TEST_F(PackGraphUniforms, ParameterSlotsFollowTheDefaultValuesOwnType) {
  const model::NodeGraph graph =
      GraphBuilder()
          .node("v2", R"("kind": "inputParameter", "valueType": "vec4", "default": {"type": "vec2", "value": [1, 2]}, "min": 5, "max": 6)")
          .node("c", R"("kind": "inputParameter", "valueType": "color", "default": {"type": "color", "value": [0.1, 0.2, 0.3, 0.4]})")
          .node("f", R"("kind": "inputParameter", "valueType": "float", "default": {"type": "float", "value": 1e300})")
          .node("v3", R"("kind": "inputParameter", "valueType": "vec3", "default": {"type": "vec3", "value": [7, 8, 9]})")
          .node("uv", R"("kind": "inputUv")")
          .build();
  const auto compiled = layout({{"v2", 96, model::SocketType::Vec4},
                                {"c", 112, model::SocketType::Color},
                                {"f", 128, model::SocketType::Float},
                                {"v3", 144, model::SocketType::Vec3},
                                {"uv", 160, model::SocketType::Float},        // not a parameter node
                                {"missing", 176, model::SocketType::Float}},  // no such node
                               {});
  const auto block = pack_graph_uniforms(compiled, graph, {}, {});
  ASSERT_EQ(block.size(), 192U);
  EXPECT_EQ(floats_at(block, 96, 4), (std::vector<float>{1, 2, 0, 0})) << "min and max not applied";
  EXPECT_EQ(floats_at(block, 112, 4), (std::vector<float>{0.1F, 0.2F, 0.3F, 0.4F}));
  EXPECT_EQ(floats_at(block, 128, 4), (std::vector<float>{std::numeric_limits<float>::infinity(), 0, 0, 0}));
  EXPECT_EQ(floats_at(block, 144, 4), (std::vector<float>{7, 8, 9, 0}));
  EXPECT_EQ(floats_at(block, 160, 8), std::vector<float>(8, 0.0F));
}

TEST_F(PackGraphUniforms, AudioSlotsCarryLevelAndTransientOnlyWithAnAnalysis) {
  // Only the track "music" has an analysis, so slot "a" gets its level 0.75 and transient 0.125.
  // Slot "b", for "silent", stays all zero.
  const auto compiled = layout({}, {{"a", "music", 96, 2, 4}, {"b", "silent", 112, 6, 8}});
  AudioAnalyses analyses;
  analyses["music"] = AudioAnalysisView{{}, {}, 0.75F, 0.125F};
  const auto block = pack_graph_uniforms(compiled, model::NodeGraph{}, {}, analyses);
  EXPECT_EQ(floats_at(block, 96, 4), (std::vector<float>{0.75F, 0.125F, 0, 0}));
  EXPECT_EQ(floats_at(block, 112, 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(PackGraphUniforms, SlotsPastTheEndAreLeftOut) {
  auto compiled = layout({{"f", 96, model::SocketType::Float}}, {});
  compiled.uniform_size = 100;  // a broken layout: the slot's floats would pass the end
  const model::NodeGraph graph =
      GraphBuilder().node("f", R"("kind": "inputParameter", "valueType": "vec2", "default": {"type": "vec2", "value": [3, 4]})").build();
  // The slot at 96 would need up to 16 bytes, but the block ends at 100. The float at 96 would
  // fit, yet it stays 0, so the whole slot is skipped rather than written in part.
  const auto block = pack_graph_uniforms(compiled, graph, {}, {});
  ASSERT_EQ(block.size(), 100U);
  EXPECT_EQ(float_at(block, 96), 0.0F);
}

}  // namespace
}  // namespace velto::gpu
