/*
 * Builds the headless start-up callback: for each context it makes a fixed-size window whose
 * surface is an offscreen surface presenting into the context's frame sink, and spawns the backend
 * start-up with it.
 */
#include "webgpu/headless_backend.h"

#include "webgpu/backend_startup.h"

namespace velto::gpu {

headless::BackendStart headless_backend_start() {
  return [](const headless::BackendContext& context) {
    StartupWindow window;
    window.inner_size = []() -> Result<WindowSize> { return kHeadlessWindowSize; };
    window.make_surface = [frames = context.frames]() -> Result<std::unique_ptr<OffscreenSurface>> {
      return std::make_unique<OffscreenSurface>(frames);
    };
    // The host's sink lives until the runtime has shut down.
    BackendStartup startup{context.runtime, context.registry, context.ready, std::move(window), context.events};
    startup.audio_device = context.audio_device;
    (void)spawn_backend_startup(std::move(startup));
  };
}

}  // namespace velto::gpu
