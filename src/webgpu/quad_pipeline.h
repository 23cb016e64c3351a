#pragma once
// The quad pipeline shared by every clip visual: bind-group layout (texture, sampler, uniforms),
// the one sampler, shader.wgsl and the render pipeline into the surface's format.

#include "base/result.h"
#include "webgpu/wgpu_handles.h"

namespace velto::gpu {

struct QuadPipeline {
  BindGroupLayout bind_group_layout;
  Sampler sampler;
  // Nearest filtering, for a frame drawn texel for pixel: there it samples exactly what `sampler`
  // gives, reading one texel instead of four.
  Sampler pixel_sampler;
  RenderPipeline render_pipeline;
  // The same shader without blending, for an opaque frame that covers everything drawn below it:
  // what blending would give there is the frame itself, without reading what lies beneath.
  RenderPipeline opaque_pipeline;
};

// Builds, in order, the layout, the sampler, the shader module, the pipeline layout and the
// pipelines with a colour target of `format`. Fails naming the object wgpu would not make.
Result<QuadPipeline> build_quad_pipeline(WGPUDevice device, WGPUTextureFormat format);

// A bind group of the quad layout: `view` at 0, `sampler` at 1, the whole of `uniforms` at 2.
BindGroup make_quad_bind_group(WGPUDevice device, const QuadPipeline& quad, WGPUTextureView view, WGPUSampler sampler,
                               WGPUBuffer uniforms);

// The blend shared by the quad pipeline and compiled graph pipelines: colour by source alpha,
// alpha as source + destination × (1 − source alpha).
WGPUBlendState quad_blend_state() noexcept;

}  // namespace velto::gpu
