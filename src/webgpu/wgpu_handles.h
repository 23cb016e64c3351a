#pragma once
// Owned WebGPU handles: each wgpu object is released exactly once, when its owner goes.
// Also the small string helpers that the C API's WGPUStringView needs.

#include <webgpu/webgpu.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace velto::gpu {

template <class Handle, void (*Release)(Handle)>
struct Releaser {
  void operator()(Handle handle) const noexcept {
    if (handle != nullptr) Release(handle);
  }
};

template <class Handle, void (*Release)(Handle)>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Releaser<Handle, Release>>;

using Instance = Owned<WGPUInstance, wgpuInstanceRelease>;
using Adapter = Owned<WGPUAdapter, wgpuAdapterRelease>;
using Device = Owned<WGPUDevice, wgpuDeviceRelease>;
using Queue = Owned<WGPUQueue, wgpuQueueRelease>;
using Texture = Owned<WGPUTexture, wgpuTextureRelease>;
using TextureView = Owned<WGPUTextureView, wgpuTextureViewRelease>;
using Buffer = Owned<WGPUBuffer, wgpuBufferRelease>;
using Sampler = Owned<WGPUSampler, wgpuSamplerRelease>;
using BindGroup = Owned<WGPUBindGroup, wgpuBindGroupRelease>;
using BindGroupLayout = Owned<WGPUBindGroupLayout, wgpuBindGroupLayoutRelease>;
using PipelineLayout = Owned<WGPUPipelineLayout, wgpuPipelineLayoutRelease>;
using RenderPipeline = Owned<WGPURenderPipeline, wgpuRenderPipelineRelease>;
using ShaderModule = Owned<WGPUShaderModule, wgpuShaderModuleRelease>;
using CommandEncoder = Owned<WGPUCommandEncoder, wgpuCommandEncoderRelease>;
using CommandBuffer = Owned<WGPUCommandBuffer, wgpuCommandBufferRelease>;
using RenderPass = Owned<WGPURenderPassEncoder, wgpuRenderPassEncoderRelease>;

// A view of `text` for the C API; `text` must outlive the call it is passed to.
inline WGPUStringView view_of(std::string_view text) noexcept {
  return WGPUStringView{text.data(), text.size()};
}

// The C API's message as an owned string (null views and WGPU_STRLEN handled).
std::string to_string(WGPUStringView text);

// `text` on one line: line breaks and tabs become single spaces, runs of blanks collapse.
std::string one_line(std::string_view text);

}  // namespace velto::gpu
