/*
 * Builds the GPU objects for one generated graph shader. It copies the slot descriptions and
 * uniform offsets out of the GraphShader, compiles its WGSL, and derives group 0's bind group
 * layout from the texture and audio slots. That layout is wrapped in a single-group pipeline
 * layout, from which a blended render pipeline into the given format is made. Each step stops with
 * a failure naming the object wgpu did not return. The module and pipeline layout are locals
 * released on return, while the bind group layout and pipeline are kept in the result.
 */
#include "webgpu/compiled_graph.h"

#include "webgpu/pipeline_objects.h"

namespace velto::gpu {

namespace {

// Samplers are fragment-only and of the filtering type, matching the float textures they are
// paired with in layout_entries.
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

// The uniform block always takes binding 0, and each texture binding b gets its sampler at b - 1.
// For example, a texture slot at binding 2 yields sampler 1 and texture 2. An audio slot with
// spectrum 4 and waveform 6 yields 3, 4, 5 and 6, spectrum pair first.
std::vector<WGPUBindGroupLayoutEntry> layout_entries(const node_graph_codegen::GraphShader& shader) {
  std::vector<WGPUBindGroupLayoutEntry> entries;
  WGPUBindGroupLayoutEntry uniforms{};
  uniforms.binding = 0;
  uniforms.visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  uniforms.buffer.type = WGPUBufferBindingType_Uniform;
  uniforms.buffer.hasDynamicOffset = false;
  // A minimum binding size of 0 leaves the buffer size check to draw time instead of layout
  // creation.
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
  // The slot lists and offsets are copied so that binding resources and filling the uniform block
  // need only the CompiledGraph, not the GraphShader it came from.
  compiled.params = shader.params;
  compiled.textures = shader.textures;
  compiled.audio = shader.audio;
  compiled.transform_offset = shader.transform_offset;
  compiled.opacity_offset = shader.opacity_offset;
  compiled.time_offset = shader.time_offset;
  compiled.uniform_size = shader.uniform_size;

  const ShaderModule module = make_wgsl_module(device, shader.wgsl, "compiled graph shader");
  if (!module) return fail("the shader module could not be created");

  const std::vector<WGPUBindGroupLayoutEntry> entries = layout_entries(shader);
  WGPUBindGroupLayoutDescriptor layout_desc{};
  layout_desc.label = view_of("compiled graph bind group layout");
  // The descriptor points into `entries`, so the vector must stay alive until the create call
  // below returns.
  layout_desc.entryCount = entries.size();
  layout_desc.entries = entries.data();
  compiled.bind_group_layout.reset(wgpuDeviceCreateBindGroupLayout(device, &layout_desc));
  if (!compiled.bind_group_layout) return fail("the bind group layout could not be created");

  const PipelineLayout pipeline_layout =
      make_single_group_layout(device, compiled.bind_group_layout.get(), "compiled graph pipeline layout");
  if (!pipeline_layout) return fail("the pipeline layout could not be created");

  // The pipeline takes the module and pipeline layout only for its creation, which is why both can
  // be released when the function returns.
  compiled.render_pipeline = make_blended_render_pipeline(device, format, module.get(), pipeline_layout.get(),
                                                          "compiled graph render pipeline");
  if (!compiled.render_pipeline) return fail("the render pipeline could not be created");
  return compiled;
}

}  // namespace velto::gpu
