/*
 * Builds the GPU objects that every textured quad draw shares, and makes bind groups against them.
 * build_quad_pipeline creates the bind-group layout first, because the pipeline layout and each
 * bind group from make_quad_bind_group must match its three bindings. It returns at the first
 * object wgpu does not create, so a QuadPipeline that comes back holds every member.
 */
#include "webgpu/quad_pipeline.h"

#include "webgpu/pipeline_objects.h"
#include "webgpu/quad_shader.h"

#include <array>

namespace velto::gpu {

// Components are {operation, source factor, destination factor}. Example: white at alpha 0.5 over
// opaque black gives rgb 1 × 0.5 + 0 × 0.5 = 0.5 and alpha 0.5 + 1 × 0.5 = 1.
WGPUBlendState quad_blend_state() noexcept {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  return blend;
}

Result<QuadPipeline> build_quad_pipeline(WGPUDevice device, WGPUTextureFormat format) {
  QuadPipeline quad;

  // These bindings must match the shader's @binding(0), (1) and (2), and the entries in
  // make_quad_bind_group.
  std::array<WGPUBindGroupLayoutEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].visibility = WGPUShaderStage_Fragment;
  entries[0].texture.sampleType = WGPUTextureSampleType_Float;
  entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
  entries[0].texture.multisampled = false;
  entries[1].binding = 1;
  entries[1].visibility = WGPUShaderStage_Fragment;
  entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
  entries[2].binding = 2;
  // Both stages read the uniforms: the vertex stage reads the transform and the fragment stage
  // reads the opacity.
  entries[2].visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  entries[2].buffer.type = WGPUBufferBindingType_Uniform;
  entries[2].buffer.hasDynamicOffset = false;
  entries[2].buffer.minBindingSize = 0;
  WGPUBindGroupLayoutDescriptor layout_desc{};
  layout_desc.label = view_of("GpuState bind group layout");
  layout_desc.entryCount = entries.size();
  layout_desc.entries = entries.data();
  quad.bind_group_layout.reset(wgpuDeviceCreateBindGroupLayout(device, &layout_desc));
  if (!quad.bind_group_layout) return fail("the quad bind group layout could not be created");

  quad.sampler = make_sampler(device, "GpuState sampler", WGPUAddressMode_ClampToEdge, WGPUFilterMode_Linear);
  if (!quad.sampler) return fail("the quad sampler could not be created");
  quad.pixel_sampler =
      make_sampler(device, "GpuState pixel sampler", WGPUAddressMode_ClampToEdge, WGPUFilterMode_Nearest);
  if (!quad.pixel_sampler) return fail("the quad sampler could not be created");

  const ShaderModule shader = make_wgsl_module(device, kQuadShaderWgsl, "GpuState shader");
  if (!shader) return fail("the quad shader could not be created");

  const PipelineLayout pipeline_layout =
      make_single_group_layout(device, quad.bind_group_layout.get(), "GpuState pipeline layout");
  if (!pipeline_layout) return fail("the quad pipeline layout could not be created");

  quad.render_pipeline =
      make_blended_render_pipeline(device, format, shader.get(), pipeline_layout.get(), "GpuState render pipeline");
  if (!quad.render_pipeline) return fail("the quad render pipeline could not be created");
  // Uses the same shader and layout as render_pipeline. Both pipelines are required, so a failure
  // of either fails the whole build.
  quad.opaque_pipeline = make_render_pipeline(device, format, shader.get(), pipeline_layout.get(),
                                              "GpuState opaque render pipeline", nullptr);
  if (!quad.opaque_pipeline) return fail("the quad render pipeline could not be created");
  return quad;
}

// Whatever wgpu returns is wrapped without a check.
BindGroup make_quad_bind_group(WGPUDevice device, const QuadPipeline& quad, WGPUTextureView view, WGPUSampler sampler,
                               WGPUBuffer uniforms) {
  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = view;
  entries[1].binding = 1;
  entries[1].sampler = sampler;
  entries[2].binding = 2;
  entries[2].buffer = uniforms;
  entries[2].offset = 0;
  // Binds from offset 0 to the buffer's end. The buffer must hold at least the shader's Uniforms:
  // a 64-byte mat4 plus a 16-byte vec4, 80 bytes.
  entries[2].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor desc{};
  desc.layout = quad.bind_group_layout.get();
  desc.entryCount = entries.size();
  desc.entries = entries.data();
  return BindGroup{wgpuDeviceCreateBindGroup(device, &desc)};
}

}  // namespace velto::gpu
