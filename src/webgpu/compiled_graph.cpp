#include "webgpu/compiled_graph.h"

#include "webgpu/quad_pipeline.h"

namespace velto::gpu {

namespace {

WGPUBindGroupLayoutEntry sampler_entry(std::uint32_t binding) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  entry.sampler.type = WGPUSamplerBindingType_Filtering;
  return entry;
}

WGPUBindGroupLayoutEntry texture_entry(std::uint32_t binding) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  entry.texture.sampleType = WGPUTextureSampleType_Float;
  entry.texture.viewDimension = WGPUTextureViewDimension_2D;
  entry.texture.multisampled = false;
  return entry;
}

std::vector<WGPUBindGroupLayoutEntry> layout_entries(const node_graph_codegen::GraphShader& shader) {
  std::vector<WGPUBindGroupLayoutEntry> entries;
  WGPUBindGroupLayoutEntry uniforms{};
  uniforms.binding = 0;
  uniforms.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  uniforms.buffer.type = WGPUBufferBindingType_Uniform;
  uniforms.buffer.hasDynamicOffset = false;
  uniforms.buffer.minBindingSize = 0;
  entries.push_back(uniforms);
  for (const auto& slot : shader.textures) {
    entries.push_back(sampler_entry(slot.binding - 1));
    entries.push_back(texture_entry(slot.binding));
  }
  for (const auto& slot : shader.audio) {
    entries.push_back(sampler_entry(slot.spectrum_binding - 1));
    entries.push_back(texture_entry(slot.spectrum_binding));
    entries.push_back(sampler_entry(slot.waveform_binding - 1));
    entries.push_back(texture_entry(slot.waveform_binding));
  }
  return entries;
}

}  // namespace

Result<CompiledGraph> build_compiled_graph(WGPUDevice device, WGPUTextureFormat format,
                                           const node_graph_codegen::GraphShader& shader) {
  CompiledGraph compiled;
  compiled.params = shader.params;
  compiled.textures = shader.textures;
  compiled.audio = shader.audio;
  compiled.transform_offset = shader.transform_offset;
  compiled.opacity_offset = shader.opacity_offset;
  compiled.time_offset = shader.time_offset;
  compiled.uniform_size = shader.uniform_size;

  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = view_of(shader.wgsl);
  WGPUShaderModuleDescriptor shader_desc{};
  shader_desc.nextInChain = &wgsl.chain;
  shader_desc.label = view_of("compiled graph shader");
  ShaderModule module{wgpuDeviceCreateShaderModule(device, &shader_desc)};
  if (!module) return fail("the shader module could not be created");

  const std::vector<WGPUBindGroupLayoutEntry> entries = layout_entries(shader);
  WGPUBindGroupLayoutDescriptor layout_desc{};
  layout_desc.label = view_of("compiled graph bind group layout");
  layout_desc.entryCount = entries.size();
  layout_desc.entries = entries.data();
  compiled.bind_group_layout.reset(wgpuDeviceCreateBindGroupLayout(device, &layout_desc));
  if (!compiled.bind_group_layout) return fail("the bind group layout could not be created");

  WGPUBindGroupLayout layouts[] = {compiled.bind_group_layout.get()};
  WGPUPipelineLayoutDescriptor pipeline_layout_desc{};
  pipeline_layout_desc.label = view_of("compiled graph pipeline layout");
  pipeline_layout_desc.bindGroupLayoutCount = 1;
  pipeline_layout_desc.bindGroupLayouts = layouts;
  PipelineLayout pipeline_layout{wgpuDeviceCreatePipelineLayout(device, &pipeline_layout_desc)};
  if (!pipeline_layout) return fail("the pipeline layout could not be created");

  const WGPUBlendState blend = quad_blend_state();
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = view_of("fs_main");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPURenderPipelineDescriptor pipeline_desc{};
  pipeline_desc.label = view_of("compiled graph render pipeline");
  pipeline_desc.layout = pipeline_layout.get();
  pipeline_desc.vertex.module = module.get();
  pipeline_desc.vertex.entryPoint = view_of("vs_main");
  pipeline_desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  pipeline_desc.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
  pipeline_desc.primitive.frontFace = WGPUFrontFace_CCW;
  pipeline_desc.primitive.cullMode = WGPUCullMode_None;
  pipeline_desc.primitive.unclippedDepth = false;
  pipeline_desc.multisample.count = 1;
  pipeline_desc.multisample.mask = 0xFFFFFFFFU;
  pipeline_desc.multisample.alphaToCoverageEnabled = false;
  pipeline_desc.fragment = &fragment;
  compiled.render_pipeline.reset(wgpuDeviceCreateRenderPipeline(device, &pipeline_desc));
  if (!compiled.render_pipeline) return fail("the render pipeline could not be created");
  return compiled;
}

}  // namespace velto::gpu
