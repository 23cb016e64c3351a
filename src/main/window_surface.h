#pragma once
// The GPU side of a window resize: reconfigure the window's surface to the new inner size, refresh
// the clip transforms for it and redraw the current frame. Called on the main thread by the
// run-event callback with both sides at least 1. Until the GPU code provides its implementation,
// NoWindowSurface stands in.

#include <cstdint>

namespace velto {

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  // Physical pixels, each >= 1. Does nothing while the GPU state is not registered.
  virtual void resize_surface(std::uint32_t width, std::uint32_t height) = 0;
};

class NoWindowSurface final : public WindowSurface {
 public:
  void resize_surface(std::uint32_t, std::uint32_t) override {}
};

}  // namespace velto
