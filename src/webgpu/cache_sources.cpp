/*
 * Turns a clip's decoded frame into an entry of the cache-source map. cache_source_matrix places
 * the frame on the canvas, the two upload functions fill or take a staging lease, and store_source
 * swaps that lease into the map under the map's lock. The opaque flag can be true only when
 * may_replace_below finds the frame covering the whole canvas at full opacity, so most uploads
 * skip the per-pixel alpha scan. An empty or failed upload removes the clip's entry instead of
 * leaving its older frame in place.
 */
#include "webgpu/cache_sources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "webgpu/gpu_state.h"

namespace velto::gpu {

// Worked example: a 1920 × 1080 frame on a 1280 × 720 canvas at scale 1 gives s = 2/3 and hx =
// 640; kx = 2/1280, so m[0] = 1 and the quad spans clip space from -1 to 1.
Matrix4 cache_source_matrix(std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                            std::uint32_t canvas_width, std::uint32_t canvas_height) noexcept {
  const base::PictureOrientation& turn = transform.orientation;
  const auto fw = static_cast<float>(std::max(turn.shown_width(frame_width, frame_height), 1U));
  const auto fh = static_cast<float>(std::max(turn.shown_height(frame_width, frame_height), 1U));
  // W and H stay raw so that a zero canvas side makes kx or ky zero below; cw and ch are clamped
  // to 1 only to keep the divisions finite.
  const auto W = static_cast<float>(canvas_width);   // NOLINT(readability-identifier-naming)
  const auto H = static_cast<float>(canvas_height);  // NOLINT(readability-identifier-naming)
  const float cw = std::max(W, 1.0F);
  const float ch = std::max(H, 1.0F);
  const float s = std::min(cw / fw, ch / fh);
  const float hx = fw * s * transform.scale_x * 0.5F;
  const float hy = fh * s * transform.scale_y * 0.5F;
  // Degrees to radians.
  const float theta = transform.rotation * 0.017453292F;
  const float cos_t = std::cos(theta);
  const float sin_t = std::sin(theta);
  // Canvas pixels to clip units: 2/W, and -2/H because y points down; each becomes 0 when its
  // canvas side is 0.
  const float kx = (W / cw) * (2.0F / cw);
  const float ky = -(H / ch) * (2.0F / ch);
  Matrix4 m{};
  m[0] = cos_t * hx * kx;
  m[1] = sin_t * hx * ky;
  m[4] = -sin_t * hy * kx;
  m[5] = cos_t * hy * ky;
  m[10] = 1.0F;
  // With a non-zero side the constant term is 0, so the transform's offset is measured from the
  // canvas centre; with a zero side it is -1 for x and 1 for y.
  m[12] = transform.x * kx + ((W * 0.5F) * (2.0F / cw) - 1.0F);
  m[13] = transform.y * ky + (1.0F - (H * 0.5F) * (2.0F / ch));
  m[15] = 1.0F;
  return turned_for_display(m, turn);
}

namespace {

bool may_replace_below(const ClipTransform& transform, const Matrix4& matrix, std::uint32_t canvas_width,
                       std::uint32_t canvas_height) {
  const ScissorRect whole{0, 0, canvas_width, canvas_height};
  return transform.opacity >= 1.0F && quad_covers(matrix, canvas_width, canvas_height, whole);
}

void store_source(CacheSources& cache, const std::string& clip_id, StagingLease staged, std::uint32_t width,
                  std::uint32_t height, const ClipTransform& transform, const Matrix4& matrix, bool opaque) {
  std::lock_guard<RankedMutex> hold(cache.mutex);
  // An invalid lease or a zero size deletes the clip's entry; an old lease whose buffer was
  // already unmapped for a copy goes to `retired`, for the next composite to recycle.
  if (!staged.valid() || width == 0 || height == 0) {
    if (auto found = cache.sources.find(clip_id); found != cache.sources.end()) {
      if (found->second.staged_buffer != nullptr) cache.retired.push_back(std::move(found->second.staged));
      cache.sources.erase(found);
    }
    return;
  }
  // operator[] makes an empty entry for a new clip; an existing entry keeps its visual, so its
  // texture can be reused.
  CacheSource& source = cache.sources[clip_id];
  if (source.staged_buffer != nullptr) cache.retired.push_back(std::move(source.staged));
  source.texture_width = staged.width();
  source.texture_height = staged.height();
  source.staged = std::move(staged);  // a frame still mapped goes back to the pool as it is
  // The new lease is still mapped, so there is no unmapped buffer yet, and the texture no longer
  // holds the latest frame until a composite copies it.
  source.staged_buffer = nullptr;
  source.texture_current = false;
  source.opaque = opaque;
  source.width = width;
  source.height = height;
  source.transform = transform;
  source.matrix = matrix;
}

}  // namespace

void upload_cache_source(GpuState& state, const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         std::uint32_t canvas_width, std::uint32_t canvas_height) {
  // Checked here, in 64 bits, so that no short buffer or zero-sized texture reaches the device.
  const std::uint64_t row = std::uint64_t{width} * 4;
  const Matrix4 matrix = cache_source_matrix(width, height, transform, canvas_width, canvas_height);
  // Whether every pixel is opaque matters only to a frame that may replace what lies beneath it.
  bool opaque = may_replace_below(transform, matrix, canvas_width, canvas_height);
  StagingLease staged;
  // The 64-bit product catches pixel data shorter than width × height × 4 (1000 × 1000 needs
  // 4,000,000 bytes); a failed check leaves `staged` invalid, so store_source drops the clip's
  // entry.
  if (width != 0 && height != 0 && pixels.size() >= row * height) {
    // acquire may return an invalid lease, which stops the copy loop at once and also leads to
    // removal.
    staged = state.staging().acquire(width, height);
    for (std::uint32_t y = 0; staged.valid() && y < height; ++y) {
      // The lease's rows are stride() bytes apart, which may be more than width × 4, so rows are
      // copied one at a time.
      std::uint8_t* to = staged.data() + std::size_t{y} * staged.stride();
      std::memcpy(to, pixels.data() + row * y, static_cast<std::size_t>(row));
      // Tested on the row just written, while it is still in the cache.
      opaque = opaque && all_opaque(to, width, 1, static_cast<std::uint32_t>(row));
    }
  }
  store_source(state.cache_sources(), clip_id, std::move(staged), width, height, transform, matrix, opaque);
}

void upload_staged_cache_source(GpuState& state, const std::string& clip_id, StagingLease staged,
                                std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                                bool opaque, std::uint32_t canvas_width, std::uint32_t canvas_height) {
  const Matrix4 matrix = cache_source_matrix(frame_width, frame_height, transform, canvas_width, canvas_height);
  // The producer's own opacity claim is kept only for a frame that covers the canvas at full
  // opacity, the same rule upload_cache_source applies.
  store_source(state.cache_sources(), clip_id, std::move(staged), frame_width, frame_height, transform, matrix,
               opaque && may_replace_below(transform, matrix, canvas_width, canvas_height));
}

}  // namespace velto::gpu
