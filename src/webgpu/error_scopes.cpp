/*
 * Pops the two error scopes that push_scopes opened and keeps, for each one that caught an error,
 * a debug form and the implementation's own message. Each pop blocks on the device until its
 * callback has reported.
 */
#include "webgpu/error_scopes.h"

#include <atomic>

namespace velto::gpu {

namespace {

// Runs of whitespace become one space and quotes and backslashes get a backslash, giving e.g.
// Validation { description: "bad \"x\"" }; any other error type is shown as Internal.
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

struct PoppedError {
  std::string debug;
  std::string text;
};

std::optional<PoppedError> pop_one(const GpuDevice& gpu) {
  struct Outcome {
    std::atomic<bool> done{false};
    std::optional<PoppedError> error;
  } outcome;
  WGPUPopErrorScopeCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowSpontaneous;
  info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                     void* userdata, void*) {
    auto* out = static_cast<Outcome*>(userdata);
    // A failed pop, or a scope that caught nothing, leaves error empty, so either case reads as no
    // error.
    if (status == WGPUPopErrorScopeStatus_Success && type != WGPUErrorType_NoError) {
      std::string text = to_string(message);
      out->error = PoppedError{debug_form(type, text), std::move(text)};
    }
    out->done.store(true, std::memory_order_release);
  };
  info.userdata1 = &outcome;
  wgpuDevicePopErrorScope(gpu.raw(), info);
  // outcome lives on this stack frame, so returning before the callback sets done would let it
  // write to a dead object.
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
  // Out-of-memory was pushed last, making it the innermost scope, so it has to be popped before
  // validation.
  if (auto oom = pop_one(gpu)) {
    results.oom = std::move(oom->debug);
    results.oom_text = std::move(oom->text);
  }
  if (auto validation = pop_one(gpu)) {
    results.validation = std::move(validation->debug);
    results.validation_text = std::move(validation->text);
  }
  return results;
}

std::string ScopeResults::first_error_text() const {
  if (oom_text) return *oom_text;
  if (validation_text) return *validation_text;
  return {};
}

std::string describe_scope(const std::optional<std::string>& result) {
  return result ? "Some(" + *result + ")" : std::string("None");
}

}  // namespace velto::gpu
