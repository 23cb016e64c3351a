#include "webgpu/composite_into_cache.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "webgpu/cache_sources.h"
#include "webgpu/error_scopes.h"
#include "webgpu/gpu_state.h"

namespace velto::gpu {

namespace {

using Hold = std::lock_guard<RankedMutex>;

// The texture of a composited frame; the caller runs it between error scopes.
std::shared_ptr<CachedFrame> create_cached_frame(WGPUDevice device, WGPUTextureFormat format,
                                                 std::uint32_t width, std::uint32_t height) {
  auto frame = std::make_shared<CachedFrame>();
  frame->width = width;
  frame->height = height;
  WGPUTextureDescriptor texture_desc{};
  texture_desc.label = view_of("FrameCache composited texture");
  texture_desc.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding;
  texture_desc.dimension = WGPUTextureDimension_2D;
  texture_desc.size = {width, height, 1};
  texture_desc.format = format;
  texture_desc.mipLevelCount = 1;
  texture_desc.sampleCount = 1;
  frame->texture.reset(wgpuDeviceCreateTexture(device, &texture_desc));
  return frame;
}

void bind_cached_frame(WGPUDevice device, const QuadPipeline& quad, CachedFrame& frame, WGPUTextureView view) {
  WGPUBufferDescriptor buffer_desc{};
  buffer_desc.label = view_of("FrameCache presentation uniform buffer");
  buffer_desc.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  buffer_desc.size = kUniformBlockBytes;
  buffer_desc.mappedAtCreation = false;
  frame.uniform_buffer.reset(wgpuDeviceCreateBuffer(device, &buffer_desc));

  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = view;
  entries[1].binding = 1;
  entries[1].sampler = quad.sampler.get();
  entries[2].binding = 2;
  entries[2].buffer = frame.uniform_buffer.get();
  entries[2].offset = 0;
  entries[2].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor group_desc{};
  group_desc.layout = quad.bind_group_layout.get();
  group_desc.entryCount = entries.size();
  group_desc.entries = entries.data();
  frame.bind_group.reset(wgpuDeviceCreateBindGroup(device, &group_desc));
}

}  // namespace

void composite_into_cache(GpuState& state, std::int64_t index, const std::vector<std::string>& clip_ids,
                          std::uint32_t width, std::uint32_t height) {
  width = std::max(width, 1U);
  height = std::max(height, 1U);
  const std::uint64_t cost = std::uint64_t{width} * std::uint64_t{height} * 4U;
  const std::uint64_t clears = state.frame_cache().clear_count();
  if (!state.frame_cache().has_room(cost)) return;

  const RenderGuard guard = state.lock_render();
  CacheSources& cache = state.cache_sources();
  {
    const std::set<std::string, std::less<>> keep(clip_ids.begin(), clip_ids.end());
    Hold hold(cache.mutex);
    std::erase_if(cache.sources, [&](const auto& entry) { return !keep.contains(entry.first); });
  }
  const WGPUTextureFormat format = state.surface_config().format;
  const GpuDevice& gpu = state.gpu();

  push_scopes(gpu.raw());
  std::shared_ptr<CachedFrame> frame = create_cached_frame(gpu.raw(), format, width, height);
  TextureView view{wgpuTextureCreateView(frame->texture.get(), nullptr)};
  // wgpu-native aborts the process on the submission of an invalid command buffer, so recording
  // runs in a pair of scopes of its own and a failed recording is never submitted.
  push_scopes(gpu.raw());
  CommandEncoder encoder{wgpuDeviceCreateCommandEncoder(gpu.raw(), nullptr)};
  {
    Hold hold(cache.mutex);
    WGPURenderPassColorAttachment attachment{};
    attachment.view = view.get();
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = WGPUColor{0.0, 0.0, 0.0, 1.0};
    WGPURenderPassDescriptor pass_desc{};
    pass_desc.colorAttachmentCount = 1;
    pass_desc.colorAttachments = &attachment;
    RenderPass pass{wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_desc)};
    for (const std::string& id : clip_ids) {
      auto found = cache.sources.find(id);
      if (found == cache.sources.end()) continue;
      wgpuRenderPassEncoderSetPipeline(pass.get(), state.quad().render_pipeline.get());
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, found->second.bind_group.get(), 0, nullptr);
      wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  CommandBuffer commands{wgpuCommandEncoderFinish(encoder.get(), nullptr)};
  const ScopeResults recording = pop_scopes(gpu);
  if (recording.clean()) {
    WGPUCommandBuffer raw_commands = commands.get();
    wgpuQueueSubmit(gpu.raw_queue(), 1, &raw_commands);
  }
  bind_cached_frame(gpu.raw(), state.quad(), *frame, view.get());
  const ScopeResults scopes = pop_scopes(gpu);
  if (!recording.clean() || !scopes.clean()) return;  // the frame's resources go with it
  (void)state.frame_cache().insert_unless_cleared(index, std::move(frame), clears);
}

}  // namespace velto::gpu
