#pragma once
// Composites one timeline frame's cache sources (cache_sources.h) into a texture of the size the
// preview shows the timeline's canvas at (cached_frame_size of the canvas and GpuState::shown_size,
// never larger than the canvas), a spare of the cache of that size (FrameCache::take_spare) or a
// new one, and stores it in the GPU frame cache under the frame's index.

#include <webgpu/webgpu.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webgpu/frame_cache.h"
#include "webgpu/preview_geometry.h"

namespace velto {
class GpuState;
}  // namespace velto

namespace velto::gpu {

// Canvas sides of 0 count as 1. Does nothing when the cache has no room for the frame (its width ×
// height × 4 bytes).
// Otherwise drops the cache sources not named in `clip_ids`, draws the named ones in order (the
// last on top; an id without a source is skipped) over opaque black, and stores the frame,
// replacing one already at `index`. A GPU error stores nothing, reports nothing and drops the
// sources whose frames it was copying; nor is the frame stored when the cache was cleared since
// the call began (its content may be stale).
// The GPU works on the composite after the call returns; when two earlier composites may still be
// in flight, the call first waits (holding no lock) for the older one, so call it where blocking
// is allowed.
// Locks: the frame cache alone for the room test; the cache-source map alone for the wait; then
// the render lock throughout, under it the cache-source map, and last the frame cache.
void composite_into_cache(GpuState& state, std::int64_t index, const std::vector<std::string>& clip_ids,
                          std::uint32_t canvas_width, std::uint32_t canvas_height);

// A picture the frame loop drew, on its way into the cache: store it once its drawing was
// submitted without error.
struct DrawnFrameCopy {
  std::int64_t index = 0;
  std::shared_ptr<const CachedFrame> frame;
  std::uint64_t clears = 0;  // FrameCache::clear_count before it was made
};

// Records into `encoder`, after the drawing into the surface texture `target` (of `format`, with
// the preview's area `area` on it), a copy of that area into a frame for the cache (a spare of the
// cache of its size, or a new one unless keep.into_spare_only): the composite the frame loop drew,
// kept without drawing it again and without reading it back. None
// (nothing recorded) when the frame would not be presented as the same picture from a plain copy:
// the area is not exactly the preview rectangle at the size the frame is cached at (whole pixels,
// wholly on the surface, the canvas no smaller than the rectangle), or the formats differ; and
// none when the cache has no room for it (keep.over_earlier: once frames below its index made
// room), or when keep.into_spare_only and the cache has no spare of its size. Its GPU objects are
// made in error scopes of their own: a failure leaves the drawing alone.
// Call under the render lock. Locks: the leaf locks of the placement, then the frame cache.
std::optional<DrawnFrameCopy> record_drawn_frame_copy(GpuState& state, WGPUCommandEncoder encoder, WGPUTexture target,
                                                      WGPUTextureFormat format, const std::optional<ScissorRect>& area,
                                                      const DrawnFrameKeep& keep);
// Stores the copy (replacing a frame at its index) unless the cache was cleared since it was made.
void store_drawn_frame_copy(GpuState& state, DrawnFrameCopy copy);

// Waits, holding no lock, until the GPU has drawn every composite submitted so far.
// Locks: the cache-source map alone, to take the composites in flight.
void wait_for_composites(GpuState& state);

}  // namespace velto::gpu
