#include "webgpu/cache_sources.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "webgpu/error_scopes.h"
#include "webgpu/gpu_state.h"

namespace velto::gpu {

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
    // A cache source is a clip visual placed on the timeline's canvas, uploaded at full size.
    ClipVisual made = create_clip_visual(state.gpu().raw(), state.quad(), width, height, transform, false);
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
