#pragma once
// The small GPU objects every quad-style pipeline is made of: a WGSL shader module, a pipeline
// layout over one bind group, a sampler, the alpha-blended triangle-list render pipeline, and the
// textures, uniform buffers and render passes it draws with.
// Each maker returns an empty handle when wgpu refuses, so the caller names the failure.
// Any thread that may use `device` may call them; no lock is taken.

#include "webgpu/wgpu_handles.h"

#include <cstdint>
#include <string_view>

namespace velto::gpu {

// A shader module from WGSL source.
ShaderModule make_wgsl_module(WGPUDevice device, std::string_view wgsl, std::string_view label);

// A pipeline layout with `bind_group_layout` as its only group (group 0).
PipelineLayout make_single_group_layout(WGPUDevice device, WGPUBindGroupLayout bind_group_layout,
                                        std::string_view label);

// A sampler with the same address mode on all three axes, `filter` for both magnification and
// minification, nearest mip filtering and no comparison.
Sampler make_sampler(WGPUDevice device, std::string_view label, WGPUAddressMode address, WGPUFilterMode filter);

// A triangle-list pipeline running `vs_main` and `fs_main` of `module`, no culling, one sample,
// and one colour target of `format` blended with `blend` (null: written as is).
RenderPipeline make_render_pipeline(WGPUDevice device, WGPUTextureFormat format, WGPUShaderModule module,
                                    WGPUPipelineLayout layout, std::string_view label, const WGPUBlendState* blend);

// make_render_pipeline blended with quad_blend_state().
RenderPipeline make_blended_render_pipeline(WGPUDevice device, WGPUTextureFormat format, WGPUShaderModule module,
                                            WGPUPipelineLayout layout, std::string_view label);

// A 2D texture of one mip level and one sample.
Texture make_texture_2d(WGPUDevice device, std::string_view label, WGPUTextureUsage usage, WGPUTextureFormat format,
                        std::uint32_t width, std::uint32_t height);

// An unmapped uniform buffer of `size` bytes that the queue writes into.
Buffer make_uniform_buffer(WGPUDevice device, std::string_view label, std::uint64_t size);

// A render pass with one colour attachment, `view`, stored at the end; `load` is WGPULoadOp_Clear
// (to opaque black) or WGPULoadOp_Load.
RenderPass begin_colour_pass(WGPUCommandEncoder encoder, WGPUTextureView view, WGPULoadOp load);

}  // namespace velto::gpu
