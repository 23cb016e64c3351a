#pragma once
// Presents a frame of the GPU frame cache: one quad, stretched over the preview rectangle.

#include <cstdint>

#include "webgpu/gpu_state.h"

namespace velto::gpu {

// False, drawing and printing nothing, when `index` is not cached at the size the preview shows
// now (FrameCache::get with GpuState::shown_size). Otherwise draws the frame and
// presents it, and answers true even when the surface could not be acquired ("failed to acquire
// next swap chain texture: {}") or the GPU rejected the frame ("present_cached_frame: skipped
// presenting a frame (oom={} validation={})"), so that the caller does not draw it again. While a
// media-page source frame holds the screen (GpuState::show_media_preview) it draws nothing and
// answers true as well.
// The draw list and the visuals are neither read nor changed; the frame is kept as the one shown
// (GpuState::keep_shown_cached_frame), so that the main thread's redraws show it again. The matrix
// is computed before the render lock is taken.
bool present_cached_frame(GpuState& state, std::int64_t index);

// The drawing itself, under the render lock: writes `matrix` into the frame's uniform block, then
// draws the frame (clipped to the preview rectangle's scissor, over black) and presents it, with
// the failures above. Neither keeps nor forgets the frame as the one shown.
void draw_cached_frame_locked(GpuState& state, const RenderGuard& guard, const CachedFrame& frame,
                              const Matrix4& matrix);

}  // namespace velto::gpu
