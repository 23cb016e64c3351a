/*
 * Forwards window resizes to the registered GpuState, and does nothing while none is registered.
 */
#include "main/gpu_window_surface.h"

#include <algorithm>

#include "webgpu/gpu_state.h"

namespace velto {

void GpuWindowSurface::resize_surface(std::uint32_t width, std::uint32_t height) {
  if (auto gpu = registry_.get<GpuState>()) gpu->resize_surface(width, height);
}

bool follow_window_size(const StateRegistry& registry, std::uint32_t width, std::uint32_t height) {
  auto gpu = registry.get<GpuState>();
  if (!gpu) return false;
  // Zero sizes are raised to 1 before the comparison, so a 0x0 window against a 1x1 surface causes
  // no resize.
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  const auto config = gpu->surface_config();
  if (config.width != width || config.height != height) gpu->resize_surface(width, height);
  return true;
}

}  // namespace velto
