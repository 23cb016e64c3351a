#pragma once
// The GPU side of a window resize: reconfigure the window's surface to the new inner size, refresh
// the clip transforms for it and redraw the current frame. Called on the main thread by the
// run-event callback with both sides at least 1. GpuWindowSurface (gpu_window_surface.h) is the
// program's; tests record the calls.

#include <cstdint>

namespace velto {

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  // Physical pixels, each >= 1. Does nothing while the GPU state is not registered.
  virtual void resize_surface(std::uint32_t width, std::uint32_t height) = 0;
};

}  // namespace velto
