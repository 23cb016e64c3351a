#include "webgpu/cache_sources.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "webgpu/error_scopes.h"
#include "webgpu/gpu_state.h"

namespace velto::gpu {

namespace {

ClipVisual create_cache_source(WGPUDevice device, const QuadPipeline& quad, std::uint32_t width,
                               std::uint32_t height, const ClipTransform& transform) {
  ClipVisual source;
  source.width = width;
  source.height = height;
  source.transform = transform;
  source.fit_to_frame = false;

  WGPUTextureDescriptor texture_desc{};
  texture_desc.label = view_of("FrameCache source texture");
  texture_desc.usage = WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding;
  texture_desc.dimension = WGPUTextureDimension_2D;
  texture_desc.size = {width, height, 1};
  texture_desc.format = WGPUTextureFormat_RGBA8UnormSrgb;
  texture_desc.mipLevelCount = 1;
  texture_desc.sampleCount = 1;
  source.texture.reset(wgpuDeviceCreateTexture(device, &texture_desc));
  TextureView view{wgpuTextureCreateView(source.texture.get(), nullptr)};

  WGPUBufferDescriptor buffer_desc{};
  buffer_desc.label = view_of("FrameCache source uniform buffer");
  buffer_desc.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  buffer_desc.size = kUniformBlockBytes;
  buffer_desc.mappedAtCreation = false;
  source.uniform_buffer.reset(wgpuDeviceCreateBuffer(device, &buffer_desc));

  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = view.get();
  entries[1].binding = 1;
  entries[1].sampler = quad.sampler.get();
  entries[2].binding = 2;
  entries[2].buffer = source.uniform_buffer.get();
  entries[2].offset = 0;
  entries[2].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor group_desc{};
  group_desc.layout = quad.bind_group_layout.get();
  group_desc.entryCount = entries.size();
  group_desc.entries = entries.data();
  source.bind_group.reset(wgpuDeviceCreateBindGroup(device, &group_desc));
  return source;  // the bind group keeps the view alive
}

}  // namespace

Matrix4 cache_source_matrix(std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                            std::uint32_t canvas_width, std::uint32_t canvas_height) noexcept {
  const auto fw = static_cast<float>(std::max(frame_width, 1U));
  const auto fh = static_cast<float>(std::max(frame_height, 1U));
  const auto W = static_cast<float>(canvas_width);   // NOLINT(readability-identifier-naming)
  const auto H = static_cast<float>(canvas_height);  // NOLINT(readability-identifier-naming)
  const float cw = std::max(W, 1.0F);
  const float ch = std::max(H, 1.0F);
  const float s = std::min(cw / fw, ch / fh);
  const float hx = fw * s * transform.scale_x * 0.5F;
  const float hy = fh * s * transform.scale_y * 0.5F;
  const float theta = transform.rotation * 0.017453292F;
  const float cos_t = std::cos(theta);
  const float sin_t = std::sin(theta);
  const float kx = (W / cw) * (2.0F / cw);
  const float ky = -(H / ch) * (2.0F / ch);
  Matrix4 m{};
  m[0] = cos_t * hx * kx;
  m[1] = sin_t * hx * ky;
  m[4] = -sin_t * hy * kx;
  m[5] = cos_t * hy * ky;
  m[10] = 1.0F;
  m[12] = transform.x * kx + ((W * 0.5F) * (2.0F / cw) - 1.0F);
  m[13] = transform.y * ky + (1.0F - (H * 0.5F) * (2.0F / ch));
  m[15] = 1.0F;
  return m;
}

void upload_cache_source(GpuState& state, const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         std::uint32_t canvas_width, std::uint32_t canvas_height) {
  const RenderGuard guard = state.lock_render();
  CacheSources& cache = state.cache_sources();
  std::lock_guard<RankedMutex> hold(cache.mutex);

  // Checked here, in 64 bits, so that no short buffer or zero-sized texture reaches the device.
  const std::uint64_t needed = std::uint64_t{width} * std::uint64_t{height} * 4;
  if (width == 0 || height == 0 || pixels.size() < needed) {
    cache.sources.erase(clip_id);
    return;
  }
  auto it = cache.sources.find(clip_id);
  const bool fresh = it == cache.sources.end() || it->second.width != width || it->second.height != height;
  push_scopes(state.gpu().raw());
  if (fresh) {
    ClipVisual made = create_cache_source(state.gpu().raw(), state.quad(), width, height, transform);
    it = cache.sources.insert_or_assign(clip_id, std::move(made)).first;
  }
  ClipVisual& source = it->second;
  source.transform = transform;
  write_frame_pixels(state.gpu().raw_queue(), source, pixels.first(static_cast<std::size_t>(needed)));
  write_uniform_block(state.gpu().raw_queue(), source.uniform_buffer.get(),
                      cache_source_matrix(width, height, transform, canvas_width, canvas_height), transform.opacity);
  const ScopeResults scopes = pop_scopes(state.gpu());
  if (!scopes.clean()) cache.sources.erase(it);
}

}  // namespace velto::gpu
