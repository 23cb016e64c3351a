#pragma once
// Cache sources: the decoded frames of one timeline frame's clips, each placed by its transform on
// the timeline's canvas, waiting to be composited into the GPU frame cache
// (composite_into_cache.h). They live in a map of their own in GpuState, keyed by clip id, and
// are never drawn by the direct path. A source's texture, buffer and bind group are reused while
// the clip's frame size stays the same, so warming frame after frame of the same clips makes no
// new GPU objects.

#include "webgpu/clip_visual.h"
#include "webgpu/lock_order.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace velto {
class GpuState;
}  // namespace velto

namespace velto::gpu {

struct CacheSources {
  RankedMutex mutex{LockRank::CacheSources};
  std::map<std::string, ClipVisual> sources;
};

// The matrix that places a frame of fw × fh on a canvas of W × H that fills the whole target: the
// frame fitted whole into the canvas, then transformed in canvas pixels from its centre, y down.
// A canvas side of 0 collapses every source on that axis. All arithmetic in 32-bit floats.
Matrix4 cache_source_matrix(std::uint32_t frame_width, std::uint32_t frame_height, const ClipTransform& transform,
                            std::uint32_t canvas_width, std::uint32_t canvas_height) noexcept;

// Creates or updates the clip's cache source and writes the frame and its uniforms. Zero sizes,
// pixel data shorter than width × height × 4 and GPU errors leave no source for the clip; nothing
// is reported. Takes the render lock, then the cache-source map's, for its whole body.
void upload_cache_source(GpuState& state, const std::string& clip_id, std::span<const std::uint8_t> pixels,
                         std::uint32_t width, std::uint32_t height, const ClipTransform& transform,
                         std::uint32_t canvas_width, std::uint32_t canvas_height);

}  // namespace velto::gpu
