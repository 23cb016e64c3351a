#include "webgpu/error_scopes.h"

#include <atomic>

namespace velto::gpu {

namespace {

std::string debug_form(WGPUErrorType type, const std::string& message) {
  std::string escaped;
  for (char ch : one_line(message)) {
    if (ch == '"' || ch == '\\') escaped.push_back('\\');
    escaped.push_back(ch);
  }
  const char* kind = "Internal";
  if (type == WGPUErrorType_Validation) kind = "Validation";
  if (type == WGPUErrorType_OutOfMemory) kind = "OutOfMemory";
  return std::string(kind) + " { description: \"" + escaped + "\" }";
}

std::optional<std::string> pop_one(const GpuDevice& gpu) {
  struct Outcome {
    std::atomic<bool> done{false};
    std::optional<std::string> error;
  } outcome;
  WGPUPopErrorScopeCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                     void* userdata, void*) {
    auto* out = static_cast<Outcome*>(userdata);
    if (status == WGPUPopErrorScopeStatus_Success && type != WGPUErrorType_NoError) {
      out->error = debug_form(type, to_string(message));
    }
    out->done.store(true, std::memory_order_release);
  };
  info.userdata1 = &outcome;
  wgpuDevicePopErrorScope(gpu.raw(), info);
  gpu.wait(outcome.done);
  return std::move(outcome.error);
}

}  // namespace

void push_scopes(WGPUDevice device) {
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_OutOfMemory);
}

ScopeResults pop_scopes(const GpuDevice& gpu) {
  ScopeResults results;
  results.oom = pop_one(gpu);
  results.validation = pop_one(gpu);
  return results;
}

std::string describe_scope(const std::optional<std::string>& result) {
  return result ? "Some(" + *result + ")" : std::string("None");
}

}  // namespace velto::gpu
