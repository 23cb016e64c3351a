#pragma once
// Presents a frame of the GPU frame cache: one quad, stretched over the preview rectangle.

#include <cstdint>

namespace velto {
class GpuState;
}  // namespace velto

namespace velto::gpu {

// False, drawing and printing nothing, when `index` is not cached. Otherwise draws the frame and
// presents it, and answers true even when the surface could not be acquired ("failed to acquire
// next swap chain texture: {}") or the GPU rejected the frame ("present_cached_frame: skipped
// presenting a frame (oom={} validation={})"), so that the caller does not draw it again. While a
// media-page source frame holds the screen (GpuState::show_media_preview) it draws nothing and
// answers true as well.
// The draw list and the visuals are neither read nor changed. The matrix is computed before the
// render lock is taken.
bool present_cached_frame(GpuState& state, std::int64_t index);

}  // namespace velto::gpu
