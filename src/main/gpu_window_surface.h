#pragma once
// The window's resize hook over the registered GpuState: GpuState::resize_surface reconfigures the
// surface (0 taken as 1), refreshes the clip transforms and redraws, all under the render lock.
// Before the backend start-up registered GpuState (or for good after it failed) a resize does
// nothing.
//
// Main thread only: the resize blocks the event loop while an engine frame holds the render lock.

#include <cstdint>

#include "main/window_surface.h"
#include "runtime/state_registry.h"

namespace velto {

class GpuWindowSurface final : public WindowSurface {
 public:
  explicit GpuWindowSurface(const StateRegistry& registry) : registry_(registry) {}
  void resize_surface(std::uint32_t width, std::uint32_t height) override;

 private:
  const StateRegistry& registry_;
};

// Brings the registered GpuState's surface to the window's inner size (0 taken as 1) unless it
// already has it. The start-up reads the size on the main thread before the GPU state exists, and
// resizes seen before registration are dropped, so this runs once the state is registered.
// Main thread; returns false when no GpuState is registered.
bool follow_window_size(const StateRegistry& registry, std::uint32_t width, std::uint32_t height);

}  // namespace velto
