#pragma once
// What generation hands to the pipeline builder and the graph visual: the WGSL text and the
// layout needed to bind resources and fill the uniform buffer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/node_graph_compiled.h"
#include "model/node_kind_enums.h"

namespace velto::node_graph_codegen {

// One vec4<f32> uniform field fed from an inputParameter node's default.
struct ParamSlot {
  std::string node_id;  // unchanged, not sanitised
  std::uint64_t offset = 0;
  model::SocketType value_type = model::SocketType::Float;  // never Texture2d

  bool operator==(const ParamSlot&) const = default;
};

// The sampler (at binding - 1) and texture (at binding) that an inputTrack node samples.
struct TextureSlot {
  std::string node_id;
  std::string slot_name;
  std::uint32_t binding = 0;
  model::TextureFilter filter = model::TextureFilter::Linear;
  model::TextureWrap wrap = model::TextureWrap::Repeat;

  bool operator==(const TextureSlot&) const = default;
};

// An inputAudio node's uniform field (.x level, .y transient) and its spectrum and waveform
// sampler and texture pairs (each sampler at its texture's binding - 1).
struct AudioSlot {
  std::string node_id;
  std::string track_id;
  std::uint64_t offset = 0;
  std::uint32_t spectrum_binding = 0;
  std::uint32_t waveform_binding = 0;  // always spectrum_binding + 2

  bool operator==(const AudioSlot&) const = default;
};

// GraphUniforms: transform (mat4x4) at 0, opacity at 64 (.x used), time at 80 (.x seconds,
// .y frame), then one vec4 per parameter slot and then per audio slot. Binding 0 is the uniform
// buffer; texture and audio inputs take bindings from 1 upwards in processing order.
struct GraphShader {
  std::string wgsl;
  std::vector<ParamSlot> params;     // processing order
  std::vector<TextureSlot> textures; // processing order
  std::vector<AudioSlot> audio;      // processing order
  std::uint64_t transform_offset = 0;
  std::uint64_t opacity_offset = 64;
  std::uint64_t time_offset = 80;
  std::uint64_t uniform_size = 96;   // 96 + 16 * (params + audio)

  bool operator==(const GraphShader&) const = default;
};

// The outcome of generate_wgsl: exactly one of the two is set.
struct GeneratedWgsl {
  std::optional<GraphShader> shader;
  std::vector<model::ValidationError> errors;  // non-empty when `shader` is not set

  bool ok() const { return shader.has_value(); }
};

}  // namespace velto::node_graph_codegen
