/*
 * Fills wgpu descriptors for shader modules, pipeline layouts, samplers, render pipelines, 2D
 * textures, uniform buffers and colour passes, and wraps each created object in its owning handle
 * type. Every descriptor starts value-initialised with {}, so any field not set here keeps its
 * zero value. The pointers inside descriptors (the chained WGSL source, the layouts array, the
 * fragment and colour target states, the attachment) refer to locals, so each descriptor is built
 * and used within one function. make_blended_render_pipeline only supplies quad_blend_state to
 * make_render_pipeline.
 */
#include "webgpu/pipeline_objects.h"

#include "webgpu/quad_pipeline.h"

namespace velto::gpu {

ShaderModule make_wgsl_module(WGPUDevice device, std::string_view wgsl, std::string_view label) {
  // The source is linked through nextInChain, and its sType tells wgpu which struct the chain
  // points at.
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = view_of(wgsl);
  WGPUShaderModuleDescriptor desc{};
  desc.nextInChain = &source.chain;
  desc.label = view_of(label);
  return ShaderModule{wgpuDeviceCreateShaderModule(device, &desc)};
}

PipelineLayout make_single_group_layout(WGPUDevice device, WGPUBindGroupLayout bind_group_layout,
                                        std::string_view label) {
  // The descriptor only points at this local array, which lives until the create call returns.
  WGPUBindGroupLayout layouts[] = {bind_group_layout};
  WGPUPipelineLayoutDescriptor desc{};
  desc.label = view_of(label);
  desc.bindGroupLayoutCount = 1;
  desc.bindGroupLayouts = layouts;
  return PipelineLayout{wgpuDeviceCreatePipelineLayout(device, &desc)};
}

Sampler make_sampler(WGPUDevice device, std::string_view label, WGPUAddressMode address, WGPUFilterMode filter) {
  WGPUSamplerDescriptor desc{};
  desc.label = view_of(label);
  desc.addressModeU = address;
  desc.addressModeV = address;
  desc.addressModeW = address;
  desc.magFilter = filter;
  desc.minFilter = filter;
  desc.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  // A clamp range of 0 to 32 leaves every mip level reachable; maxAnisotropy 1 means no
  // anisotropic filtering.
  desc.lodMinClamp = 0.0F;
  desc.lodMaxClamp = 32.0F;
  desc.compare = WGPUCompareFunction_Undefined;
  desc.maxAnisotropy = 1;
  return Sampler{wgpuDeviceCreateSampler(device, &desc)};
}

RenderPipeline make_blended_render_pipeline(WGPUDevice device, WGPUTextureFormat format, WGPUShaderModule module,
                                            WGPUPipelineLayout layout, std::string_view label) {
  // The blend state is a local; the pipeline is created before it goes out of scope, since the
  // descriptor only holds its address.
  const WGPUBlendState blend = quad_blend_state();
  return make_render_pipeline(device, format, module, layout, label, &blend);
}

RenderPipeline make_render_pipeline(WGPUDevice device, WGPUTextureFormat format, WGPUShaderModule module,
                                    WGPUPipelineLayout layout, std::string_view label, const WGPUBlendState* blend) {
  // target and fragment are locals that desc points at through fragment; they outlive the create
  // call below.
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module;
  // Both stages come from the same module, so its WGSL must define both fs_main and vs_main.
  fragment.entryPoint = view_of("fs_main");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPURenderPipelineDescriptor desc{};
  desc.label = view_of(label);
  desc.layout = layout;
  desc.vertex.module = module;
  // No vertex buffers are declared (the count stays zero), so vs_main receives no vertex
  // attributes.
  desc.vertex.entryPoint = view_of("vs_main");
  desc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  // Undefined because the topology is a list; a strip index format applies only to strip
  // topologies.
  desc.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
  desc.primitive.frontFace = WGPUFrontFace_CCW;
  desc.primitive.cullMode = WGPUCullMode_None;
  desc.primitive.unclippedDepth = false;
  desc.multisample.count = 1;
  // All bits set enables every sample; with a count of 1 only the lowest bit matters.
  desc.multisample.mask = 0xFFFFFFFFU;
  desc.multisample.alphaToCoverageEnabled = false;
  desc.fragment = &fragment;
  return RenderPipeline{wgpuDeviceCreateRenderPipeline(device, &desc)};
}

Texture make_texture_2d(WGPUDevice device, std::string_view label, WGPUTextureUsage usage, WGPUTextureFormat format,
                        std::uint32_t width, std::uint32_t height) {
  WGPUTextureDescriptor desc{};
  desc.label = view_of(label);
  desc.usage = usage;
  desc.dimension = WGPUTextureDimension_2D;
  // A depth of 1 makes a single-layer texture; no view formats are listed.
  desc.size = {width, height, 1};
  desc.format = format;
  desc.mipLevelCount = 1;
  desc.sampleCount = 1;
  return Texture{wgpuDeviceCreateTexture(device, &desc)};
}

Buffer make_uniform_buffer(WGPUDevice device, std::string_view label, std::uint64_t size) {
  WGPUBufferDescriptor desc{};
  desc.label = view_of(label);
  // CopyDst lets the queue write the contents; it is never mapped, so it needs no map usage.
  desc.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  desc.size = size;
  desc.mappedAtCreation = false;
  return Buffer{wgpuDeviceCreateBuffer(device, &desc)};
}

RenderPass begin_colour_pass(WGPUCommandEncoder encoder, WGPUTextureView view, WGPULoadOp load) {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = view;
  // A depth slice applies only to 3D views; this attachment is a 2D view.
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = load;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = WGPUColor{0.0, 0.0, 0.0, 1.0};
  WGPURenderPassDescriptor desc{};
  desc.colorAttachmentCount = 1;
  desc.colorAttachments = &attachment;
  return RenderPass{wgpuCommandEncoderBeginRenderPass(encoder, &desc)};
}

}  // namespace velto::gpu
