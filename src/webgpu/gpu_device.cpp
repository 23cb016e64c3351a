#include "webgpu/gpu_device.h"

#include "webgpu/driver_modules.h"

#include <webgpu/wgpu.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace velto::gpu {

namespace {

// Mesa's software Vulkan (lavapipe) runs a submission's work inside vkQueueSubmit on the submitting
// thread unless its queue has a submit thread. With one, submitting returns at once as on a real
// GPU, and the render lock is free for the next frame's uploads while a frame is drawn and read
// back. Other drivers ignore the variable; a value the user set is kept. Set while the program is
// still single-threaded (static initialisation), since setenv races with getenv on other threads.
[[maybe_unused]] const bool kThreadedSubmit = setenv("MESA_VK_ENABLE_SUBMIT_THREAD", "1", 0) == 0;

}  // namespace

std::string to_string(WGPUStringView text) {
  if (text.data == nullptr) return {};
  if (text.length == WGPU_STRLEN) return std::string(text.data);
  return std::string(text.data, text.length);
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (char ch : text) {
    const bool is_blank = ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ';
    if (is_blank) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(ch);
  }
  return out;
}

namespace {

const char* error_type_name(WGPUErrorType type) {
  switch (type) {
    case WGPUErrorType_Validation: return "validation";
    case WGPUErrorType_OutOfMemory: return "out-of-memory";
    case WGPUErrorType_Internal: return "internal";
    default: return "unknown";
  }
}

void on_uncaptured_error(WGPUDevice const*, WGPUErrorType type, WGPUStringView message, void*, void*) {
  std::fprintf(stderr, "gpu: uncaptured %s error: %s\n", error_type_name(type),
               one_line(to_string(message)).c_str());
}

void on_device_lost(WGPUDevice const*, WGPUDeviceLostReason reason, WGPUStringView message, void*,
                    void*) {
  // Dropping the device at shutdown reports "destroyed"; only a real loss is worth a line.
  if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_InstanceDropped) return;
  std::fprintf(stderr, "gpu: device lost: %s\n", one_line(to_string(message)).c_str());
}

}  // namespace

void wait_for(WGPUInstance instance, WGPUDevice device, const std::atomic<bool>& done) {
  // wgpu-native fires most callbacks inside the call that starts them; the loop is for the rest
  // (buffer maps complete during a device poll).
  while (!done.load(std::memory_order_acquire)) {
    if (device != nullptr) wgpuDevicePoll(device, true, nullptr);
    if (instance != nullptr) wgpuInstanceProcessEvents(instance);
    if (!done.load(std::memory_order_acquire)) std::this_thread::yield();
  }
}

Result<Instance> create_instance() {
  const KeepDriverModulesLoaded keep;  // the loader and the drivers it finds
  WGPUInstanceExtras extras{};
  extras.chain.sType = static_cast<WGPUSType>(WGPUSType_InstanceExtras);
  extras.backends = WGPUInstanceBackend_Primary;
  extras.flags = 0;
  WGPUInstanceDescriptor desc{};
  desc.nextInChain = &extras.chain;
  Instance instance{wgpuCreateInstance(&desc)};
  if (!instance) return fail("wgpu could not create an instance");
  return instance;
}

Result<Adapter> request_adapter(WGPUInstance instance, WGPUBackendType backend) {
  const KeepDriverModulesLoaded keep;  // what a driver loads when it enumerates its devices
  struct Outcome {
    std::atomic<bool> done{false};
    WGPUAdapter adapter = nullptr;
    std::string message;
  } outcome;

  WGPURequestAdapterOptions options{};
  options.featureLevel = WGPUFeatureLevel_Core;
  options.powerPreference = WGPUPowerPreference_HighPerformance;
  options.forceFallbackAdapter = false;
  options.backendType = backend;
  options.compatibleSurface = nullptr;  // the window's surface is our offscreen layer

  WGPURequestAdapterCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message,
                     void* userdata, void*) {
    auto* out = static_cast<Outcome*>(userdata);
    if (status == WGPURequestAdapterStatus_Success) {
      out->adapter = adapter;
    } else {
      out->message = one_line(to_string(message));
    }
    out->done.store(true, std::memory_order_release);
  };
  info.userdata1 = &outcome;
  wgpuInstanceRequestAdapter(instance, &options, info);
  wait_for(instance, nullptr, outcome.done);
  if (outcome.adapter == nullptr) {
    return fail(outcome.message.empty() ? std::string("no adapter meets the options") : outcome.message);
  }
  return Adapter{outcome.adapter};
}

Result<Device> request_device(WGPUInstance instance, WGPUAdapter adapter) {
  const KeepDriverModulesLoaded keep;  // what a driver loads when it opens a device
  struct Outcome {
    std::atomic<bool> done{false};
    WGPUDevice device = nullptr;
    std::string message;
  } outcome;

  // Leaving requiredLimits null asks for the standard's default limits.
  WGPUDeviceDescriptor desc{};
  desc.label = view_of("GpuState device");
  desc.requiredFeatureCount = 0;
  desc.requiredLimits = nullptr;
  desc.defaultQueue.label = view_of("GpuState queue");
  desc.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  desc.deviceLostCallbackInfo.callback = on_device_lost;
  desc.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;

  WGPURequestDeviceCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                     void* userdata, void*) {
    auto* out = static_cast<Outcome*>(userdata);
    if (status == WGPURequestDeviceStatus_Success) {
      out->device = device;
    } else {
      out->message = one_line(to_string(message));
    }
    out->done.store(true, std::memory_order_release);
  };
  info.userdata1 = &outcome;
  wgpuAdapterRequestDevice(adapter, &desc, info);
  wait_for(instance, nullptr, outcome.done);
  if (outcome.device == nullptr) {
    return fail(outcome.message.empty() ? std::string("the device request failed") : outcome.message);
  }
  return Device{outcome.device};
}

}  // namespace velto::gpu
