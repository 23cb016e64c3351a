/*
 * Runs the GPU start-up steps in a fixed order. The first step that fails ends the run with an
 * error message, and any later step is not attempted. The optional out-parameter receives that
 * step's short name. initial_surface_config builds the first surface configuration from the
 * surface's capabilities and the window size, and rejects empty capability lists. On success the
 * device, surface, configuration and quad pipeline are moved into a new GpuState, whose shared
 * pointer is the result.
 */
#include "webgpu/gpu_startup.h"

#include "webgpu/error_scopes.h"
#include "webgpu/surface_format.h"

#include <algorithm>

namespace velto::gpu {

namespace {

// Builds the message for an empty capability list; for "format" it reads "surface configuration
// failed: no format (index 0 is out of bounds of the empty format list)".
Error empty_list(const char* what) {
  return fail(std::string("surface configuration failed: no ") + what + " (index 0 is out of bounds of the empty " +
              what + " list)");
}

}  // namespace

Result<SurfaceConfig> initial_surface_config(const SurfaceCapabilities& caps, WindowSize size) {
  if (caps.formats.empty()) return empty_list("format");
  if (caps.present_modes.empty()) return empty_list("present mode");
  if (caps.alpha_modes.empty()) return empty_list("alpha mode");
  SurfaceConfig config;
  config.usage = WGPUTextureUsage_RenderAttachment;
  // A format list with no format choose_surface_format picks still yields a configuration, using
  // the first listed format.
  config.format = choose_surface_format(caps.formats).value_or(caps.formats.front());
  // A zero-sized window, such as 0x600, is configured as 1x600, because a surface cannot be
  // configured with a zero dimension.
  config.width = std::max(size.width, 1U);
  config.height = std::max(size.height, 1U);
  config.present_mode = caps.present_modes.front();
  config.desired_maximum_frame_latency = 2;
  config.alpha_mode = caps.alpha_modes.front();
  config.view_formats.clear();
  return config;
}

Result<std::shared_ptr<GpuState>> start_gpu(const StartupWindow& window, const StartupOptions& options,
                                             std::string* failed_step) {
  // Stores the step name only when the caller passed a place for it; the error itself is returned
  // unchanged.
  const auto failed = [&](const char* step, Error error) -> Error {
    if (failed_step != nullptr) *failed_step = step;
    return error;
  };
  // A StartupWindow without an inner_size callback fails this step with the reason "no window".
  auto size = window.inner_size ? window.inner_size() : Result<WindowSize>(fail("no window"));
  if (!size) return failed("window size", fail("failed to read window inner size: " + size.error()));

  auto instance = create_instance();
  if (!instance) return failed("instance", fail("failed to create the GPU instance: " + instance.error()));

  auto surface = window.make_surface ? window.make_surface()
                                     : Result<std::unique_ptr<OffscreenSurface>>(fail("no window"));
  if (!surface) return failed("surface", fail("failed to create the GPU surface from the window: " + surface.error()));

  auto adapter = request_adapter(instance->get(), options.backend);
  if (!adapter) return failed("adapter", fail("no suitable GPU adapter found: " + adapter.error()));

  auto device = request_device(instance->get(), adapter->get());
  if (!device) return failed("device", fail("failed to request the GPU device: " + device.error()));

  GpuDevice gpu;
  gpu.instance = std::move(*instance);
  gpu.device = std::move(*device);
  gpu.queue.reset(wgpuDeviceGetQueue(gpu.raw()));

  // The surface is configured before the pipeline is built, because the pipeline is built for
  // config->format.
  auto config = initial_surface_config((*surface)->capabilities(), *size);
  if (!config) return failed("surface configuration", std::move(config).take_error());
  if (auto configured = (*surface)->configure(gpu, *config); !configured) {
    return failed("surface configuration", fail("surface configuration failed: " + configured.error()));
  }

  // The build's own result is checked first. Errors the scopes caught fail the step even when the
  // build returned a pipeline.
  push_scopes(gpu.raw());
  auto quad = build_quad_pipeline(gpu.raw(), config->format);
  const ScopeResults scopes = pop_scopes(gpu);
  if (!quad) return failed("quad pipeline", fail("failed to build the quad pipeline: " + quad.error()));
  if (!scopes.clean()) {
    return failed("quad pipeline", fail("failed to build the quad pipeline: oom=" + describe_scope(scopes.oom) +
                                        " validation=" + describe_scope(scopes.validation)));
  }

  // The adapter goes here; the instance stays with the device, since waiting on wgpu's callbacks
  // (error scopes, buffer maps) goes through it.
  adapter->reset();
  // The events pointer is passed through as given; GpuState does not own it.
  GpuState::Parts parts{std::move(gpu), std::move(*surface), std::move(*config), std::move(*quad), options.events};
  return std::make_shared<GpuState>(std::move(parts));
}

}  // namespace velto::gpu
