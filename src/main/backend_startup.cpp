#include "main/backend_startup.h"

#include <chrono>
#include <utility>

#include "main/gpu_window_surface.h"
#include "runtime/timer.h"
#include "webgpu/backend_startup.h"

namespace velto {

namespace {

// Waits (without holding a worker) for the start-up to settle; after a success, the main thread
// brings the surface to the window's current size.
void follow_window_once_ready(const BackendStartup& startup) {
  (void)startup.runtime.spawn([ready = startup.ready, &registry = startup.registry, &window = startup.window,
                               &main_thread = startup.main_thread]() -> asio::awaitable<void> {
    using namespace std::chrono_literals;
    while (ready->status() == BackendReady::Status::pending) {
      if (!co_await sleep_for(10ms)) co_return;  // the runtime is shutting down
    }
    if (ready->status() != BackendReady::Status::ready) co_return;
    main_thread.post([&registry, &window] {
      const PhysicalSize size = window.inner_size();
      (void)follow_window_size(registry, size.width, size.height);
    });
  });
}

}  // namespace

void start_backend(const BackendStartup& startup) {
  const PhysicalSize size = startup.window.inner_size();
  gpu::StartupWindow window;
  window.inner_size = [size]() -> Result<gpu::WindowSize> { return gpu::WindowSize{size.width, size.height}; };
  window.make_surface = [frames = startup.window.preview()]() -> Result<std::unique_ptr<gpu::OffscreenSurface>> {
    return std::make_unique<gpu::OffscreenSurface>(frames);
  };
  (void)gpu::spawn_backend_startup(
      gpu::BackendStartup{startup.runtime, startup.registry, startup.ready, std::move(window), startup.events});
  follow_window_once_ready(startup);
}

}  // namespace velto
