#pragma once
// The per-frame data of a graph visual, as bytes for the GPU: the GraphUniforms block and the texels
// of the audio analysis textures. Pure functions; any thread.

#include "model/node_graph.h"
#include "webgpu/compiled_graph.h"
#include "webgpu/preview_geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace velto::gpu {

// What a graph visual reads of one audio track's analysis for the frame (the engine's analysis
// holds 64 spectrum values in [0, 1] and 256 waveform values). The spans must stay valid for the
// call they are passed to.
struct AudioAnalysisView {
  std::span<const float> spectrum;
  std::span<const float> waveform;
  float level = 0.0F;
  float transient = 0.0F;
};

// Audio track id to its analysis for the frame being drawn; possibly empty.
using AudioAnalyses = std::map<std::string, AudioAnalysisView, std::less<>>;

inline constexpr std::uint32_t kSpectrumTexels = 64;
inline constexpr std::uint32_t kWaveformTexels = 256;

// round(clamp(v, 0, 1) × 255), halves away from zero; NaN gives 0.
std::uint8_t analysis_level_byte(float value) noexcept;

// `count` RGBA8 texels (c, c, c, 255), one per value. Values past `count` are ignored; missing ones
// take `fill` (the neutral value: 0 for a spectrum, 0.5 for a waveform).
std::vector<std::uint8_t> analysis_texels(std::span<const float> values, std::uint32_t count, float fill);

struct GraphFrameValues {
  Matrix4 transform{};
  float opacity = 1.0F;
  float time_seconds = 0.0F;  // time x
  float time_frames = 0.0F;   // time y
};

// The whole uniform block (compiled.uniform_size bytes, little-endian 32-bit floats), built from
// zeros: the matrix, opacity and times at their offsets; each parameter slot with the components
// of its node's default value (the value's own type decides how many; min and max not applied; a
// slot whose node is missing or is no inputParameter node stays zero); each audio slot whose track
// has an analysis with its level and transient. A write that would pass the end is left out.
std::vector<std::byte> pack_graph_uniforms(const CompiledGraph& compiled, const model::NodeGraph& graph,
                                           const GraphFrameValues& frame, const AudioAnalyses& analyses);

}  // namespace velto::gpu
