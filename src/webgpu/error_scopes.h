#pragma once
// The pair of error scopes around each group of GPU calls: validation pushed first, out-of-memory
// second, popped in reverse and waited for. The device's scope stack is shared by all threads, so
// callers push and pop only while they hold GpuState's render lock.

#include "webgpu/gpu_device.h"

#include <optional>
#include <string>

namespace velto::gpu {

struct ScopeResults {
  std::optional<std::string> oom;         // the error's debug form, absent when the scope caught none
  std::optional<std::string> validation;  // likewise
  // The implementation's own message of each caught error, as it displays it.
  std::optional<std::string> oom_text;
  std::optional<std::string> validation_text;

  bool clean() const noexcept { return !oom && !validation; }
  // The out-of-memory error's message if there is one, else the validation error's; empty when clean.
  std::string first_error_text() const;
};

void push_scopes(WGPUDevice device);
ScopeResults pop_scopes(const GpuDevice& gpu);

// "None", or "Some(" + the error's debug form + ")": how the skipped-frame lines show a scope.
std::string describe_scope(const std::optional<std::string>& result);

}  // namespace velto::gpu
