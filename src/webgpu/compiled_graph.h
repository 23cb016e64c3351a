#pragma once
// CompiledGraph: the render pipeline built from one generated WGSL text, with the layout of its
// group 0 and the slot descriptions needed to bind resources and fill its uniform block. Made once,
// never changed, shared between the pipeline cache and every graph visual built from it.

#include "base/result.h"
#include "rework/node_graph_codegen/graph_shader.h"
#include "webgpu/wgpu_handles.h"

#include <cstdint>
#include <vector>

namespace velto::gpu {

struct CompiledGraph {
  std::vector<node_graph_codegen::ParamSlot> params;
  std::vector<node_graph_codegen::TextureSlot> textures;
  std::vector<node_graph_codegen::AudioSlot> audio;
  std::uint64_t transform_offset = 0;
  std::uint64_t opacity_offset = 64;
  std::uint64_t time_offset = 80;
  std::uint64_t uniform_size = 96;
  RenderPipeline render_pipeline;
  BindGroupLayout bind_group_layout;  // group 0, for each clip's bind group
};

// Creates the shader module, group 0's layout (uniform block at 0, a filtering sampler at b - 1 and
// a filterable 2D float texture at b for each texture binding b, spectrum then waveform pairs per
// audio input), the pipeline layout and the render pipeline into `format`, with the quad pipeline's
// blending and primitive settings. The module and the pipeline layout are released on return.
//
// Call it between error scopes under the render lock: wgpu reports a rejected shader there, and
// still hands back objects. Fails only when wgpu gives no object at all, naming which.
Result<CompiledGraph> build_compiled_graph(WGPUDevice device, WGPUTextureFormat format,
                                           const node_graph_codegen::GraphShader& shader);

}  // namespace velto::gpu
