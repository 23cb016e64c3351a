#pragma once
// Composites one timeline frame's cache sources (cache_sources.h) into a new texture of the size
// the preview shows the timeline's canvas at (cached_frame_size of the canvas and
// GpuState::shown_size, never larger than the canvas) and stores it in the GPU frame cache under
// the frame's index.

#include <cstdint>
#include <string>
#include <vector>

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

// Waits, holding no lock, until the GPU has drawn every composite submitted so far.
// Locks: the cache-source map alone, to take the composites in flight.
void wait_for_composites(GpuState& state);

}  // namespace velto::gpu
