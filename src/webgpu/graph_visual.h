#pragma once
// The GPU side of a clip drawn through its node graph's compiled pipeline: the frame texture, the
// GraphUniforms buffer, the analysis textures of its audio inputs and the bind group tying them to
// the compiled graph's layout. Kept per clip id in GpuState; built and updated by
// update_graph_visual (update_graph_visual.h), drawn by GpuState::render_locked.

#include "webgpu/compiled_graph.h"
#include "webgpu/preview_geometry.h"
#include "webgpu/wgpu_handles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velto::gpu {

struct AudioTextures {
  Texture spectrum;  // 64 × 1 rgba8unorm
  Texture waveform;  // 256 × 1 rgba8unorm
};

struct GraphVisual {
  Texture frame_texture;  // rgba8unorm-srgb, width × height
  BindGroup bind_group;
  Buffer uniform_buffer;  // compiled->uniform_size bytes
  std::shared_ptr<const CompiledGraph> compiled;
  std::map<std::string, AudioTextures, std::less<>> audio_textures;  // by the audio slot's node id
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The clip's placement at its last update; with the frame size it places the picture again
  // when the preview rectangle, the canvas or the surface changes.
  ClipTransform transform;
};

// Writes `matrix` into the visual's uniform block at its pipeline's matrix offset (nothing when the
// block has no room for it). The caller holds GpuState's render lock and the graph-visual map.
void write_graph_matrix(WGPUQueue queue, const GraphVisual& visual, const Matrix4& matrix);

}  // namespace velto::gpu
