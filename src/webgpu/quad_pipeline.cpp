#include "webgpu/quad_pipeline.h"

#include "webgpu/quad_shader.h"

#include <array>

namespace velto::gpu {

WGPUBlendState quad_blend_state() noexcept {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_SrcAlpha, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  return blend;
}

Result<QuadPipeline> build_quad_pipeline(WGPUDevice device, WGPUTextureFormat format) {
  QuadPipeline quad;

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

  WGPUSamplerDescriptor sampler_desc{};
  sampler_desc.label = view_of("GpuState sampler");
  sampler_desc.addressModeU = WGPUAddressMode_ClampToEdge;
  sampler_desc.addressModeV = WGPUAddressMode_ClampToEdge;
  sampler_desc.addressModeW = WGPUAddressMode_ClampToEdge;
  sampler_desc.magFilter = WGPUFilterMode_Linear;
  sampler_desc.minFilter = WGPUFilterMode_Linear;
  sampler_desc.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  sampler_desc.lodMinClamp = 0.0F;
  sampler_desc.lodMaxClamp = 32.0F;
  sampler_desc.compare = WGPUCompareFunction_Undefined;
  sampler_desc.maxAnisotropy = 1;
  quad.sampler.reset(wgpuDeviceCreateSampler(device, &sampler_desc));
  if (!quad.sampler) return fail("the quad sampler could not be created");

  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = view_of(kQuadShaderWgsl);
  WGPUShaderModuleDescriptor shader_desc{};
  shader_desc.nextInChain = &wgsl.chain;
  shader_desc.label = view_of("GpuState shader");
  ShaderModule shader{wgpuDeviceCreateShaderModule(device, &shader_desc)};
  if (!shader) return fail("the quad shader could not be created");

  WGPUBindGroupLayout layouts[] = {quad.bind_group_layout.get()};
  WGPUPipelineLayoutDescriptor pipeline_layout_desc{};
  pipeline_layout_desc.label = view_of("GpuState pipeline layout");
  pipeline_layout_desc.bindGroupLayoutCount = 1;
  pipeline_layout_desc.bindGroupLayouts = layouts;
  PipelineLayout pipeline_layout{wgpuDeviceCreatePipelineLayout(device, &pipeline_layout_desc)};
  if (!pipeline_layout) return fail("the quad pipeline layout could not be created");

  const WGPUBlendState blend = quad_blend_state();
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = shader.get();
  fragment.entryPoint = view_of("fs_main");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPURenderPipelineDescriptor pipeline_desc{};
  pipeline_desc.label = view_of("GpuState render pipeline");
  pipeline_desc.layout = pipeline_layout.get();
  pipeline_desc.vertex.module = shader.get();
  pipeline_desc.vertex.entryPoint = view_of("vs_main");
  pipeline_desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  pipeline_desc.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
  pipeline_desc.primitive.frontFace = WGPUFrontFace_CCW;
  pipeline_desc.primitive.cullMode = WGPUCullMode_None;
  pipeline_desc.multisample.count = 1;
  pipeline_desc.multisample.mask = 0xFFFFFFFFU;
  pipeline_desc.multisample.alphaToCoverageEnabled = false;
  pipeline_desc.fragment = &fragment;
  quad.render_pipeline.reset(wgpuDeviceCreateRenderPipeline(device, &pipeline_desc));
  if (!quad.render_pipeline) return fail("the quad render pipeline could not be created");
  return quad;
}

}  // namespace velto::gpu
