/*
 * Builds the start-up window for a benchmark: its size callback always returns the given width and
 * height, and its surface callback makes an offscreen surface holding the sink.
 */
#include "offscreen_window.h"

#include <utility>

#include "webgpu/offscreen_surface.h"

namespace velto::bench {

gpu::StartupWindow offscreen_window(std::uint32_t width, std::uint32_t height, std::shared_ptr<FrameSink> sink) {
  gpu::StartupWindow window;
  window.inner_size = [width, height]() -> Result<gpu::WindowSize> { return gpu::WindowSize{width, height}; };
  window.make_surface = [sink = std::move(sink)]() -> Result<std::unique_ptr<gpu::OffscreenSurface>> {
    return std::make_unique<gpu::OffscreenSurface>(sink);
  };
  return window;
}

}  // namespace velto::bench
