#pragma once
// The GPU instance, adapter and device requests, and the one place that waits for wgpu callbacks.
// Any thread may call these; the handles they return are thread-safe in wgpu-native. In sanitizer
// builds the ones that load Vulkan drivers keep them loaded until the process ends
// (driver_modules.h), so the leak checker can still name what the drivers keep.

#include "base/result.h"
#include "webgpu/wgpu_handles.h"

#include <atomic>

namespace velto::gpu {

// Instance admitting the Vulkan, Metal, Direct3D 12 and browser back ends (not OpenGL), with no
// debugging or validation flags. Fails only when wgpu cannot make an instance at all.
Result<Instance> create_instance();

// High-performance adapter, no forced fallback. `backend` narrows the search (Undefined: any
// admitted back end). Fails with the implementation's message when no adapter qualifies.
Result<Adapter> request_adapter(WGPUInstance instance, WGPUBackendType backend);

// Device labelled "GpuState device", no optional features, the standard's default limits, and an
// uncaptured-error callback that prints one line on standard error instead of aborting.
Result<Device> request_device(WGPUInstance instance, WGPUAdapter adapter);

// Drives wgpu until `done` is set by a callback: polls the device and processes instance events.
// Callbacks must be registered with WGPUCallbackMode_AllowSpontaneous or AllowProcessEvents.
void wait_for(WGPUInstance instance, WGPUDevice device, const std::atomic<bool>& done);

// The instance, device and queue that GpuState keeps for its whole life.
struct GpuDevice {
  Instance instance;
  Device device;
  Queue queue;

  WGPUInstance raw_instance() const noexcept { return instance.get(); }
  WGPUDevice raw() const noexcept { return device.get(); }
  WGPUQueue raw_queue() const noexcept { return queue.get(); }
  void wait(const std::atomic<bool>& done) const { wait_for(instance.get(), device.get(), done); }
};

}  // namespace velto::gpu
