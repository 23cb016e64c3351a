#pragma once
// The GPU steps of the backend start-up: window size, instance, surface, adapter, device, surface
// configuration, quad pipeline, and the GpuState built from them. A failing step ends start-up with
// an error that names it; nothing is built after it. Runs on a runtime worker; takes no lock of
// GpuState (nobody else can see the record before it is returned).

#include "base/result.h"
#include "webgpu/gpu_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velto::gpu {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What start-up needs of window `main`.
struct StartupWindow {
  // The inner size in physical pixels.
  std::function<Result<WindowSize>()> inner_size;
  // The window's GPU surface (our offscreen layer, wired to the window's frame sink).
  std::function<Result<std::unique_ptr<OffscreenSurface>>()> make_surface;
};

struct StartupOptions {
  // Narrows the adapter search to one back end; Undefined admits Vulkan, Metal, D3D12, browser.
  WGPUBackendType backend = WGPUBackendType_Undefined;
  // Where GpuState emits its events (node-graph-compiled); must outlive it. Null: dropped.
  EventSink* events = nullptr;
};

// Steps 1 to 9 of the backend start-up. The error's message is the standard-error line, naming
// the step: window size, surface, adapter, device, surface configuration (no format, no present
// mode, no alpha mode), quad pipeline. On failure `failed_step`, when given, receives the step's
// short name: "window size", "instance", "surface", "adapter", "device", "surface configuration"
// or "quad pipeline".
Result<std::shared_ptr<GpuState>> start_gpu(const StartupWindow& window, const StartupOptions& options = {},
                                             std::string* failed_step = nullptr);

// The configuration start-up applies: first sRGB format (else the first listed), max(1, size),
// first present mode, latency 2, first alpha mode, no view formats. Fails on an empty list.
Result<SurfaceConfig> initial_surface_config(const SurfaceCapabilities& capabilities, WindowSize size);

}  // namespace velto::gpu
