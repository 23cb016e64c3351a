#pragma once
// The backend start-up task: the GPU steps (start_gpu), registration of GpuState, the initial render
// task, and last the readiness flag. Started once per process on the runtime, not waited for.
// A failed step prints its line on standard error, registers nothing after it and records the
// failure in the readiness flag ("{step}: {error}") so that a waiting page is told.
//
// Audio output, EngineState and PreviewState are registered by their own work between the GPU
// state and the initial render (steps 10 to 12); until they exist the task goes from the GPU
// steps to the initial render and readiness.

#include "runtime/backend_ready.h"
#include "runtime/runtime.h"
#include "runtime/state_registry.h"
#include "webgpu/gpu_startup.h"

#include <memory>

namespace velto::gpu {

struct BackendStartup {
  Runtime& runtime;
  StateRegistry& registry;
  std::shared_ptr<BackendReady> ready;  // registered cleared by the caller before the start
  StartupWindow window;
  StartupOptions options;
};

// Spawns init_backend on `startup.runtime` and returns its handle (callers normally drop it).
// Any thread. The references in `startup` must outlive the task (the runtime's shutdown ends it).
TaskHandle spawn_backend_startup(BackendStartup startup);

// Renders once with the registered GpuState (the black first frame); nothing when none is registered.
void initial_render(const StateRegistry& registry);

}  // namespace velto::gpu
