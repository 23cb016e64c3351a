#pragma once
// The small GPU objects every quad-style pipeline is made of: a WGSL shader module, a pipeline
// layout over one bind group, a sampler, and the alpha-blended triangle-list render pipeline.
// Each maker returns an empty handle when wgpu refuses, so the caller names the failure.
// Any thread that may use `device` may call them; no lock is taken.

#include "webgpu/wgpu_handles.h"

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

}  // namespace velto::gpu
